#pragma once

#include <exception>
#include <string>

namespace tapmint {

// The program's failures. Every error that a handler or the start-up raises ends in the one error
// display, which shows nothing but `Message`; anything thrown that is not an `Exception` is shown
// with an empty text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};

// A text that is no integer: "'<text>' is not a valid integer value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  static EConvertError InvalidInteger(const std::string& text) {
    return EConvertError("'" + text + "' is not a valid integer value");
  }
};

// A tick while the rate is 0.
class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

// The settings file could not be written; `fullPath` is shown as the user would type it.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
  static EIniFileException UnableToWrite(const std::string& fullPath) {
    return EIniFileException("Unable to write to " + fullPath);
  }
};

// The system granted no timer for the click timer.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
  static EOutOfResources NoTimers() { return EOutOfResources("Not enough timers available"); }
};

}  // namespace tapmint
