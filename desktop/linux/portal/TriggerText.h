#pragma once

#include <string>
#include <string_view>

namespace tapmint::linux_desktop {

// A shortcut's trigger as a desktop's GlobalShortcuts portal describes it, in the words of the
// window's legend ("Ctrl+F11"). KDE already says "Ctrl+F11"; GNOME says "Press <Control>F11", in
// GTK's accelerator syntax after a verb. Text of any other form is kept as it is.
std::string LegendTrigger(std::string_view description);

}  // namespace tapmint::linux_desktop
