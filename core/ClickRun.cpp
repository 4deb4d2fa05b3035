#include "core/ClickRun.h"

#include "core/Conversions.h"
#include "core/Exceptions.h"

namespace tapmint {

namespace {
constexpr std::uint32_t kFirstClickDelayMs = 200;
}

void ClickRun::Reset() {
  Clicking = false;
  ClickCount = 0;
}

void ClickRun::HotKeyCommand(std::uint32_t hotKeyId) {
  if (hotKeyId == StartHotKeyId) {
    Start();
  } else if (hotKeyId == StopHotKeyId) {
    Stop();
  }
}

void ClickRun::Start() {
  Clicking = true;
  operations_.SetClickInterval(kFirstClickDelayMs);
}

void ClickRun::Stop() { Clicking = false; }

void ClickRun::Tick(const std::string& rateText) {
  operations_.SetClickInterval(0);
  operations_.ReadCursorPos(ClickPoint);
  operations_.SendLeftButton(LeftButton::Press, ClickPoint);
  operations_.SendLeftButton(LeftButton::Release, ClickPoint);
  if (Clicking) {
    const std::int32_t rate = StrToInt(rateText);
    if (rate == 0) throw EDivByZero();
    // A negative period reaches the timer as its unsigned 32-bit value, as the timer takes it.
    operations_.SetClickInterval(static_cast<std::uint32_t>(RatePeriod(rate)));
  } else {
    operations_.SetClickInterval(0);
  }
  ClickCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClickCount) + 1u);
  operations_.SetTitle(IntToStr(ClickCount));
}

}  // namespace tapmint
