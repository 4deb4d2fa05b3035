#pragma once

#include <string>
#include <string_view>

namespace tapmint::win32 {

// The window logic speaks UTF-8; the system's wide-character API takes UTF-16.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace tapmint::win32
