#pragma once

#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "desktop/Platform.h"

namespace tapmint {

class TObject;
class TForm;

// The application title that a program gets when it sets none: the executable's file name without
// its folder, cut at its first ".", every character after the first in lower case. CLICKER.EXE
// gives "Clicker", my.tool.exe gives "my".
std::string DefaultTitle(const std::filesystem::path& executable);

// An error message as the error box shows it: a full stop is added when the first byte of the last
// character is above ".", so a text ending in a letter, digit, "/", ":", "?" or a multi-byte
// character gets one, and one ending in ".", "!", ")", "'", a blank or a control character does
// not. An empty text stays empty.
std::string WithFullStop(std::string text);

// The application object: owns the forms, runs the message loop and is the one error display.
class TApplication {
 public:
  explicit TApplication(DesktopPlatform& platform);
  ~TApplication();  // destroys the forms it owns
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize() {}
  // Stores the new form in `reference` before its construction begins, so that its handlers can
  // reach it while the constructor still runs, and sets it back to null when construction fails.
  // The first form made becomes MainForm.
  template <class Form>
  void CreateForm(Form*& reference);
  // Shows the main form and handles messages until Terminate's request comes up.
  void Run();
  void Terminate();

  // Shows the error being handled (to be called from a catch block) with ShowException; an
  // object outside the Exception family is shown with an empty text.
  void HandleException(TObject* sender) noexcept;
  // The error box: the message under the full-stop rule, the title as caption, the stop icon and
  // one OK button. Returns when the user has closed it.
  void ShowException(const Exception& error) noexcept;

  DesktopPlatform& Platform() { return platform_; }

  std::string Title;
  TForm* MainForm = nullptr;

 private:
  void Adopt(TForm* form);
  DesktopPlatform& platform_;
  std::vector<std::unique_ptr<TForm>> forms_;
};

// The one application object while the program runs.
extern TApplication* Application;

template <class Form>
void TApplication::CreateForm(Form*& reference) {
  void* storage = ::operator new(sizeof(Form));
  reference = static_cast<Form*>(storage);
  Form* form = nullptr;
  try {
    form = new (storage) Form(*this);
  } catch (...) {
    reference = nullptr;
    ::operator delete(storage);
    throw;
  }
  Adopt(form);
}

}  // namespace tapmint
