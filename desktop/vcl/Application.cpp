#include "desktop/vcl/Application.h"

#include "desktop/vcl/Vcl.h"

namespace tapmint {

TApplication* Application = nullptr;

std::string DefaultTitle(const std::filesystem::path& executable) {
  const std::u8string name = executable.filename().u8string();
  std::string title(name.begin(), name.end());
  if (const auto dot = title.find('.'); dot != std::string::npos) title.resize(dot);
  // The first character may take several bytes in UTF-8; it keeps its case, the rest is lowered.
  std::size_t first = title.empty() ? 0 : 1;
  while (first < title.size() && (static_cast<unsigned char>(title[first]) & 0xC0) == 0x80) ++first;
  for (std::size_t i = first; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] + ('a' - 'A'));
  }
  return title;
}

std::string WithFullStop(std::string text) {
  if (text.empty()) return text;
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  if (static_cast<unsigned char>(text[last]) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

TApplication::TApplication(DesktopPlatform& platform)
    : Title(DefaultTitle(platform.ExecutablePath())), platform_(platform) {
  Application = this;
}

TApplication::~TApplication() {
  // The forms go in the reverse order of their making, as the platform's finalisation does.
  while (!forms_.empty()) forms_.pop_back();
  MainForm = nullptr;
  if (Application == this) Application = nullptr;
}

void TApplication::Adopt(TForm* form) {
  forms_.emplace_back(form);
  if (MainForm == nullptr) MainForm = form;
}

void TApplication::Run() { platform_.RunMessageLoop(); }

void TApplication::Terminate() { platform_.PostQuit(); }

void TApplication::HandleException(TObject*) noexcept {
  try {
    throw;
  } catch (const Exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(Exception(""));
  }
}

void TApplication::ShowException(const Exception& error) noexcept {
  try {
    // A failure that the desktop reports from inside a click opens its box within that tick: no
    // tick of the run comes while the box is open, so a count held back for the next frame would
    // stay off the screen until the box is closed. It is shown first.
    if (MainForm) MainForm->ShowHeldCaption(false);
    platform_.ShowMessageBox(WithFullStop(error.Message), Title, BoxIcon::Error);
  } catch (...) {
    // A box that cannot be shown leaves nothing else to tell the user with.
  }
}

}  // namespace tapmint
