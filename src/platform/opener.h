#pragma once
// Opening an address with the desktop's handler (the default browser, mail or phone program).
#include <string_view>

#include "app/error.h"

namespace zorv::platform {

// Starts the desktop's URL opener (xdg-open, found on PATH) with the address as its one argument,
// never through a command interpreter, and returns without waiting for it; the opener is reaped by
// the system. Fails when no opener is on PATH or it cannot be started.
Status open_in_browser(std::string_view url);

}  // namespace zorv::platform
