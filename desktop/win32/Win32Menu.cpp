#include <cstdint>
#include <string>
#include <vector>

#include "desktop/win32/Text.h"
#include "desktop/win32/Win32Platform.h"

namespace tapmint::win32 {
namespace {

// Menus take '&' as the mark of an access key; each is doubled so that the text shows as it is.
std::wstring MenuText(const std::string& text) {
  std::wstring shown;
  for (const wchar_t c : Widen(text)) {
    if (c == L'&') shown += L'&';
    shown += c;
  }
  return shown;
}

// The native menu of the entries; nothing when the system cannot make it.
ScopedMenu BuildMenu(const std::vector<MenuEntry>& entries) {
  ScopedMenu menu(CreatePopupMenu());
  if (!menu) return menu;
  for (const MenuEntry& entry : entries) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    std::wstring text = MenuText(entry.text);
    ScopedMenu submenu;
    if (entry.command == 0 && entry.submenu.empty()) {
      item.fMask = MIIM_FTYPE;
      item.fType = MFT_SEPARATOR;
    } else {
      item.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_ID;
      item.fType = MFT_STRING | (entry.radio ? MFT_RADIOCHECK : 0);
      item.fState = entry.checked ? MFS_CHECKED : MFS_UNCHECKED;
      item.wID = entry.command;
      item.dwTypeData = text.data();
      if (!entry.submenu.empty()) {
        submenu = BuildMenu(entry.submenu);
        if (!submenu) return ScopedMenu();
        item.fMask |= MIIM_SUBMENU;
        item.hSubMenu = submenu.get();
      }
    }
    if (!InsertMenuItemW(menu.get(), static_cast<UINT>(GetMenuItemCount(menu.get())), TRUE,
                         &item)) {
      return ScopedMenu();
    }
    submenu.release();  // the menu destroys it with itself
  }
  return menu;
}

}  // namespace

std::uint32_t Win32Platform::ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) {
  if (!window_) return 0;
  ScopedMenu menu = BuildMenu(entries);
  if (!menu) return 0;
  POINT at{};
  HWND focus = GetFocus();
  if (atPointer || !focus || (focus != window_ && !IsChild(window_, focus))) {
    if (atPointer) GetCursorPos(&at);
    if (!atPointer) ClientToScreen(window_, &at);
  } else {
    // From the keyboard the menu opens at the control that has the focus.
    RECT rect{};
    GetWindowRect(focus, &rect);
    at = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window_);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  // The menu's own loop goes on dispatching the window's timer ticks and hot keys.
  return static_cast<std::uint32_t>(
      TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | align | TPM_TOPALIGN, at.x, at.y,
                     0, window_, nullptr));
}

}  // namespace tapmint::win32
