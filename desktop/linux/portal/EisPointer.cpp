#include "desktop/linux/portal/EisPointer.h"

#include <dlfcn.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "desktop/linux/InputBackends.h"
#include "desktop/linux/KeyNames.h"

namespace tapmint::linux_desktop {

// The part of libei's interface that Tapmint uses, looked up in libei.so.1 at run time. The
// numbers are those of libei 1.x's public header.
struct LibEi {
  enum EventType {
    kConnect = 1,
    kDisconnect = 2,
    kSeatAdded = 3,
    kDeviceAdded = 5,
    kDeviceRemoved = 6,
    kDevicePaused = 7,
    kDeviceResumed = 8,
    kPong = 90
  };
  enum Capability { kPointer = 1 << 0, kKeyboard = 1 << 2, kButton = 1 << 5 };

  void* (*newSender)(void* userData);
  void (*configureName)(void* ei, const char* name);
  int (*setupBackendFd)(void* ei, int fd);
  int (*getFd)(void* ei);
  void (*dispatch)(void* ei);
  void* (*getEvent)(void* ei);
  void* (*peekEvent)(void* ei);
  void* (*unref)(void* ei);
  int (*eventType)(void* event);
  void* (*eventSeat)(void* event);
  void* (*eventDevice)(void* event);
  void* (*eventUnref)(void* event);
  void (*bindCapabilities)(void* seat, ...);
  bool (*hasCapability)(void* device, int capability);
  void* (*deviceRef)(void* device);
  void* (*deviceUnref)(void* device);
  void (*startEmulating)(void* device, std::uint32_t sequence);
  void (*button)(void* device, std::uint32_t button, bool pressed);
  void (*key)(void* device, std::uint32_t keycode, bool pressed);
  void (*frame)(void* device, std::uint64_t time);
  std::uint64_t (*now)(void* ei);
  // Pings (libei 1.1 and later); all null where the library has none.
  void* (*newPing)(void* ei);
  void (*ping)(void* ping);
  void* (*pingUnref)(void* ping);
  void* (*pongPing)(void* event);

  // Loads the library once; nothing when it or one of its functions is missing.
  static const LibEi* Load() {
    static const LibEi* loaded = []() -> const LibEi* {
      void* handle = dlopen("libei.so.1", RTLD_NOW | RTLD_LOCAL);
      if (!handle) return nullptr;
      static LibEi library{};
      bool complete = true;
      const auto find = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        complete = complete && function != nullptr;
      };
      find(library.newSender, "ei_new_sender");
      find(library.configureName, "ei_configure_name");
      find(library.setupBackendFd, "ei_setup_backend_fd");
      find(library.getFd, "ei_get_fd");
      find(library.dispatch, "ei_dispatch");
      find(library.getEvent, "ei_get_event");
      find(library.peekEvent, "ei_peek_event");
      find(library.unref, "ei_unref");
      find(library.eventType, "ei_event_get_type");
      find(library.eventSeat, "ei_event_get_seat");
      find(library.eventDevice, "ei_event_get_device");
      find(library.eventUnref, "ei_event_unref");
      find(library.bindCapabilities, "ei_seat_bind_capabilities");
      find(library.hasCapability, "ei_device_has_capability");
      find(library.deviceRef, "ei_device_ref");
      find(library.deviceUnref, "ei_device_unref");
      find(library.startEmulating, "ei_device_start_emulating");
      find(library.button, "ei_device_button_button");
      find(library.key, "ei_device_keyboard_key");
      find(library.frame, "ei_device_frame");
      find(library.now, "ei_now");
      if (!complete) return nullptr;
      find(library.newPing, "ei_new_ping");
      find(library.ping, "ei_ping");
      find(library.pingUnref, "ei_ping_unref");
      find(library.pongPing, "ei_event_pong_get_ping");
      if (!complete) library.newPing = nullptr;
      return &library;
    }();
    return loaded;
  }
};

bool EisPointer::Available() {
  return LibEi::Load() != nullptr;
}

std::unique_ptr<EisPointer> EisPointer::Connect(int fd) {
  const LibEi* library = LibEi::Load();
  if (!library) {
    ::close(fd);
    return nullptr;
  }
  void* context = library->newSender(nullptr);
  library->configureName(context, "Tapmint");
  if (library->setupBackendFd(context, fd) != 0) {
    library->unref(context);
    return nullptr;
  }
  std::unique_ptr<EisPointer> pointer(new EisPointer(*library, context));
  pointer->Dispatch();
  return pointer;
}

EisPointer::EisPointer(const LibEi& library, void* context) : library_(library), context_(context) {
  reader_ = std::make_unique<QSocketNotifier>(library_.getFd(context_), QSocketNotifier::Read);
  QObject::connect(reader_.get(), &QSocketNotifier::activated, [this] { Dispatch(); });
}

EisPointer::~EisPointer() {
  reader_.reset();
  for (void* ping : pings_) library_.pingUnref(ping);
  if (device_) library_.deviceUnref(device_);
  if (keyboard_) library_.deviceUnref(keyboard_);
  library_.unref(context_);
}

void EisPointer::Dispatch() {
  library_.dispatch(context_);
  std::vector<void*> events;
  while (void* event = library_.getEvent(context_)) events.push_back(event);
  // libei answers the pings still waiting when the connection ends with pongs of its own, queued
  // before the disconnection, and they look like the compositor's: pongs that come together with
  // the end say nothing of what the compositor handled, so their clicks count as not taken.
  bool ending = false;
  for (void* event : events) ending = ending || library_.eventType(event) == LibEi::kDisconnect;
  for (void* event : events) {
    switch (library_.eventType(event)) {
      case LibEi::kSeatAdded:
        library_.bindCapabilities(library_.eventSeat(event), LibEi::kPointer, LibEi::kButton,
                                  LibEi::kKeyboard, nullptr);
        break;
      case LibEi::kDeviceAdded: {
        void* device = library_.eventDevice(event);
        if (!device_ && library_.hasCapability(device, LibEi::kButton)) {
          device_ = library_.deviceRef(device);
        } else if (!keyboard_ && library_.hasCapability(device, LibEi::kKeyboard)) {
          keyboard_ = library_.deviceRef(device);
        }
        break;
      }
      case LibEi::kDeviceResumed:
        if (library_.eventDevice(event) == device_) {
          resumed_ = true;
          library_.startEmulating(device_, ++sequence_);
        } else if (library_.eventDevice(event) == keyboard_) {
          keyboardResumed_ = true;
          library_.startEmulating(keyboard_, ++sequence_);
        }
        break;
      case LibEi::kDevicePaused:
        if (library_.eventDevice(event) == device_) resumed_ = false;
        if (library_.eventDevice(event) == keyboard_) keyboardResumed_ = false;
        break;
      case LibEi::kDeviceRemoved:
        if (library_.eventDevice(event) == device_) {
          library_.deviceUnref(device_);
          device_ = nullptr;
          resumed_ = false;
        } else if (library_.eventDevice(event) == keyboard_) {
          library_.deviceUnref(keyboard_);
          keyboard_ = nullptr;
          keyboardResumed_ = false;
        }
        break;
      case LibEi::kPong:
        AnswerUpTo(library_.pongPing(event), !ending);
        break;
      case LibEi::kDisconnect:
        disconnected_ = true;
        resumed_ = false;
        keyboardResumed_ = false;
        reader_->setEnabled(false);
        AnswerUpTo(nullptr, false);
        break;
      default:
        break;
    }
    library_.eventUnref(event);
  }
}

bool EisPointer::SendButtons(const ClickStretch& stretch) {
  const bool keys = stretch.OnKeyboard();
  if (keys ? !KeyboardReady() : !Ready()) return false;
  // A key without a code refuses the whole stretch before any of it goes.
  const auto codes = EvdevCodesOf(stretch);
  if (!codes) return false;
  const std::uint64_t now = library_.now(context_);
  bool first = true;
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    const ClickStep& step = stretch[i];
    if (!step.IsPressOrRelease()) continue;
    if (!first && EndedBySending()) break;
    first = false;
    if (keys) {
      library_.key(keyboard_, (*codes)[i], step.GoesDown());
      library_.frame(keyboard_, now);
    } else {
      library_.button(device_, (*codes)[i], step.GoesDown());
      library_.frame(device_, now);
    }
  }
  // libei writes each frame to the socket as it is made; a full socket keeps the rest queued. A
  // write that fails ends the connection there and then: libei queues the events of the end at
  // once, where otherwise events come only from reading the socket, which Dispatch has emptied.
  // Such a click may not have gone out whole, and libei must not be asked for a ping any more
  // (libei 1.3 crashes in ei_ping on a connection that it has ended).
  if (EndedBySending()) {
    // No more clicks on it; the end is read on the next turn of the event loop, since answers
    // never come from inside a click.
    resumed_ = false;
    QTimer::singleShot(0, reader_.get(), [this] { Dispatch(); });
    return false;
  }
  if (ConfirmsClicks()) {
    void* ping = library_.newPing(context_);
    library_.ping(ping);
    pings_.push_back(ping);
  }
  return true;
}

bool EisPointer::EndedBySending() const {
  void* event = library_.peekEvent(context_);
  if (!event) return false;
  library_.eventUnref(event);
  return true;
}

bool EisPointer::ConfirmsClicks() const {
  return library_.newPing != nullptr;
}

// Pongs come in the order of their pings; `ping` null answers every click still waiting.
void EisPointer::AnswerUpTo(void* ping, bool taken) {
  while (!pings_.empty()) {
    void* oldest = pings_.front();
    pings_.pop_front();
    library_.pingUnref(oldest);
    if (answered_) answered_(taken);
    if (oldest == ping) break;
  }
}

}  // namespace tapmint::linux_desktop
