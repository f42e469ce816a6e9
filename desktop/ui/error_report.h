#pragma once
// The one message of a window's database action that failed: a lost or unreachable server in
// the program's words with the way back, any other error as the general text with the
// engine's (or the exception's) own text.
#include <exception>

namespace desktopui {

void reportError(const std::exception &error);

} // namespace desktopui
