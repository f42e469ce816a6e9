#pragma once
// The one report of a window's action that failed, in the main window's Messages: a lost or
// unreachable server in the program's words with the offer to reconnect, any other error as
// the general text with the engine's (or the exception's) own text.
#include <exception>

namespace desktopui {

void reportError(const std::exception &error);

} // namespace desktopui
