#include "desktop/linux/x11/X11Title.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tapmint::linux_desktop {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
          nullptr),
      &std::free);
  return reply ? reply->atom : XCB_NONE;
}

}  // namespace

X11Title::X11Title(xcb_connection_t* qtConnection, xcb_connection_t* clickConnection)
    : connection_(qtConnection),
      clickConnection_(clickConnection),
      netWmName_(InternAtom(qtConnection, "_NET_WM_NAME")),
      utf8String_(InternAtom(qtConnection, "UTF8_STRING")) {}

// The count, as Qt would set it but in one batch. Qt sets _NET_WM_NAME through XCB and WM_NAME
// through Xlib, whose request goes out only with a later one, so the server takes the two apart;
// Qt also converts the text through the locale's multibyte functions first. A printable ASCII
// text is the same bytes as UTF-8 and as ICCCM's Latin-1 STRING, so both properties take it as it
// is, in one write. Qt's own record of the title keeps the last one set through it; nothing reads
// it.
bool X11Title::SetPlain(xcb_window_t window, const std::string& text, bool withNextClick) {
  if (netWmName_ == XCB_NONE || utf8String_ == XCB_NONE) return false;
  if (!std::all_of(text.begin(), text.end(),
                   [](unsigned char c) { return c >= 0x20 && c < 0x7f; })) {
    return false;
  }
  // Atoms are the server's, the same on every connection.
  xcb_connection_t* const connection = clickConnection_ ? clickConnection_ : connection_;
  const auto length = static_cast<std::uint32_t>(text.size());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmName_, utf8String_, 8, length,
                      text.data());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, length, text.data());
  titleWaits_ = withNextClick && clickConnection_;
  if (!titleWaits_) xcb_flush(connection);
  return true;
}

void X11Title::SendWaiting() {
  if (!titleWaits_) return;
  titleWaits_ = false;
  xcb_flush(clickConnection_);
}

}  // namespace tapmint::linux_desktop
