#pragma once

#include <memory>

class QSocketNotifier;

namespace tapmint::linux_desktop {

struct LibEi;

// Clicks through libei, on the connection to the compositor's EIS server that the RemoteDesktop
// portal hands out (ConnectToEIS, portal version 2): a click is a few bytes on a socket, about 30
// to 60 µs, against a millisecond for the portal's NotifyPointerButton. libei is loaded at run
// time, since Debian 12 has none and Tapmint must start without it. The compositor offers a seat;
// the device with buttons that it adds for it can click once the compositor resumes it.
class EisPointer {
 public:
  // Whether libei.so.1 and every function that Tapmint needs of it could be loaded.
  static bool Available();
  // Nothing when libei.so.1 cannot be loaded or the connection is unusable. Takes `fd`.
  static std::unique_ptr<EisPointer> Connect(int fd);
  ~EisPointer();
  EisPointer(const EisPointer&) = delete;
  EisPointer& operator=(const EisPointer&) = delete;

  // Whether a device with buttons is resumed, so that a click can go out now.
  bool Ready() const { return device_ != nullptr && resumed_; }
  // Whether the compositor ended the connection.
  bool Disconnected() const { return disconnected_; }
  // A press and a release of the left button, each in a frame of its own; false when not Ready().
  bool Click();

 private:
  EisPointer(const LibEi& library, void* context);
  void Dispatch();

  const LibEi& library_;
  void* context_;
  void* device_ = nullptr;
  bool resumed_ = false;
  bool disconnected_ = false;
  unsigned sequence_ = 0;
  std::unique_ptr<QSocketNotifier> reader_;
};

}  // namespace tapmint::linux_desktop
