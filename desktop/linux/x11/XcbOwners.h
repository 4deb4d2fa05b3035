#pragma once

#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace tapmint::linux_desktop {

// Owners of what xcb hands over. Replies, errors, events and keycode lists are the caller's to
// free() once read; a key symbol table has a function of its own.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct FreeKeySymbols {
  void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, FreeKeySymbols>;

}  // namespace tapmint::linux_desktop
