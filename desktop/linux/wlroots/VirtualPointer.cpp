#include "desktop/linux/wlroots/VirtualPointer.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "desktop/linux/KeyNames.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace tapmint::linux_desktop {

namespace {

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  static_cast<VirtualPointer*>(data)->OnGlobal(registry, name, interface, version);
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};

// The event times that the protocol asks for: milliseconds of the monotonic clock, as the
// compositor's own input events carry them.
std::uint32_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

VirtualPointer::VirtualPointer() {
  display_.reset(wl_display_connect(nullptr));
  if (!display_) return;
  registry_.reset(wl_display_get_registry(display_.get()));
  wl_registry_add_listener(registry_.get(), &kRegistryListener, this);
  wl_display_roundtrip(display_.get());
  if (!manager_) return;
  pointer_.reset(
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_.get(), seat_.get()));
  // The round trip makes sure that the device exists before the first click can come.
  wl_display_roundtrip(display_.get());
  // The compositor still sends a few events (the seat's capabilities, errors); reading them as
  // they come keeps the socket from filling up over a long run and notices a compositor that ends.
  reader_ =
      std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()), QSocketNotifier::Read);
  QObject::connect(reader_.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

VirtualPointer::~VirtualPointer() = default;

void VirtualPointer::Destroy::operator()(wl_display* display) const {
  wl_display_disconnect(display);
}
void VirtualPointer::Destroy::operator()(wl_registry* registry) const {
  wl_registry_destroy(registry);
}
void VirtualPointer::Destroy::operator()(wl_seat* seat) const {
  wl_seat_destroy(seat);
}
void VirtualPointer::Destroy::operator()(zwlr_virtual_pointer_manager_v1* manager) const {
  zwlr_virtual_pointer_manager_v1_destroy(manager);
}
void VirtualPointer::Destroy::operator()(zwlr_virtual_pointer_v1* pointer) const {
  zwlr_virtual_pointer_v1_destroy(pointer);
}
void VirtualPointer::Destroy::operator()(zwp_virtual_keyboard_manager_v1* manager) const {
  // Version 1 of the manager has no destructor request: the proxy goes, the global stays.
  wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
}
void VirtualPointer::Destroy::operator()(zwp_virtual_keyboard_v1* keyboard) const {
  zwp_virtual_keyboard_v1_destroy(keyboard);
}

void VirtualPointer::OnGlobal(wl_registry* registry, unsigned name, const char* interface,
                              unsigned) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
    seat_.reset(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboardManager_.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1)));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager_.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1)));
  }
}

void VirtualPointer::ReadEvents() {
  if (wl_display_dispatch(display_.get()) < 0) reader_->setEnabled(false);
}

bool VirtualPointer::ReadPosition(TPoint&) {
  return false;
}

namespace {

// The keymap of the virtual keyboard: the kernel's key codes read as a US keyboard reads them,
// which every evdev code that Tapmint sends names. The compositor compiles it, includes and all,
// from its own keyboard data, and hands the compiled map to the programs that get the keys; so
// no keyboard library is needed here.
constexpr char kKeymap[] =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
    "};\n";

}  // namespace

bool VirtualPointer::MakeKeyboard() {
  if (keyboard_) return true;
  if (!keyboardManager_) return false;
  const int fd = memfd_create("tapmint-keymap", MFD_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, kKeymap, sizeof kKeymap) == static_cast<ssize_t>(sizeof kKeymap);
  if (written) {
    keyboard_.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager_.get(),
                                                                            seat_.get()));
    zwp_virtual_keyboard_v1_keymap(keyboard_.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   sizeof kKeymap);
  }
  close(fd);
  // As for the pointer: the device exists before its first key, which would reach no program if
  // it came with the keyboard's creation.
  return written && wl_display_roundtrip(display_.get()) >= 0;
}

void VirtualPointer::SendKey(const ClickStep& step, std::uint32_t code, std::uint32_t time) {
  const bool down = step.GoesDown();
  zwp_virtual_keyboard_v1_key(
      keyboard_.get(), time, code,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  // A virtual keyboard's keys do not change its modifier state: the state goes with them.
  if (step.IsModifier()) {
    const std::uint16_t mask = XModifierMask(step.key);
    modifiers_ = down ? modifiers_ | mask : modifiers_ & ~mask;
    zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), modifiers_, 0, 0, 0);
  }
}

ClickOutcome VirtualPointer::SendSteps(const ClickStretch& stretch) {
  if (!pointer_ || wl_display_get_error(display_.get()) != 0) return ClickOutcome::Refused;
  // A key without a code refuses the whole stretch before any of it goes.
  const auto codes = EvdevCodesOf(stretch);
  if (!codes) return ClickOutcome::Refused;
  if (stretch.OnKeyboard() && !keyboard_) {
    // sway drops a key that comes right after its keyboard was made, though the keyboard is
    // there by the round trip: the first key goes at the next tick, on a keyboard the
    // compositor has taken in, and this one counts as not sent.
    MakeKeyboard();
    return ClickOutcome::Refused;
  }
  const std::uint32_t time = NowMilliseconds();
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    const ClickStep& step = stretch[i];
    // The compositor tells no program where the pointer is: moves are not for this backend.
    if (!step.IsPressOrRelease()) continue;
    if (step.OnKeyboard()) {
      SendKey(step, (*codes)[i], time);
      continue;
    }
    zwlr_virtual_pointer_v1_button(
        pointer_.get(), time, (*codes)[i],
        step.GoesDown() ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_.get());
  }
  // A full socket keeps the rest in the client's buffer for the next flush: still sent.
  const bool sent = wl_display_flush(display_.get()) >= 0 || errno == EAGAIN;
  return sent ? ClickOutcome::Taken : ClickOutcome::Refused;
}

}  // namespace tapmint::linux_desktop
