#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "core/ClickSteps.h"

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
  // Whether a keyboard device is resumed, so that a key can go out now.
  bool KeyboardReady() const { return keyboard_ != nullptr && keyboardResumed_; }
  // Whether the compositor ended the connection.
  bool Disconnected() const { return disconnected_; }
  // The stretch's presses and releases, each in a frame of its own, with one answer for them all;
  // false when not Ready() (KeyboardReady() for a key's steps), for a key without a kernel code,
  // of which nothing is sent, or when sending them ended the connection, which the next turn of
  // the event loop then reads.
  bool SendButtons(const ClickStretch& stretch);
  // Whether each click is confirmed later through the answer handler: where libei has pings, a
  // ping follows every click, and the compositor's pong says it has handled everything before
  // it. A closed connection answers the clicks still waiting as not taken.
  bool ConfirmsClicks() const;
  void SetAnswerHandler(std::function<void(bool taken)> handler) { answered_ = std::move(handler); }
  // Whether clicks wait for their answer.
  bool Unanswered() const { return !pings_.empty(); }
  // Answers every click still waiting as not taken.
  void GiveUp() { AnswerUpTo(nullptr, false); }

 private:
  EisPointer(const LibEi& library, void* context);
  void Dispatch();
  // Whether a write of the last click failed and libei ended the connection.
  bool EndedBySending() const;
  void AnswerUpTo(void* ping, bool taken);

  const LibEi& library_;
  void* context_;
  void* device_ = nullptr;
  bool resumed_ = false;
  void* keyboard_ = nullptr;  // the device with keys, where the compositor gave one
  bool keyboardResumed_ = false;
  bool disconnected_ = false;
  unsigned sequence_ = 0;
  std::deque<void*> pings_;  // one per click not yet confirmed, oldest first
  std::function<void(bool taken)> answered_;
  std::unique_ptr<QSocketNotifier> reader_;
};

}  // namespace tapmint::linux_desktop
