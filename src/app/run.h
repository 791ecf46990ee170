#pragma once

namespace zorv {

// The program's entry: loads .env, builds the window with its plugins, the setup hook and the command
// handler, and runs the event loop until the application exits. Start-up failures print their message
// to standard error and exit with status 101. Needs a shell (platform/shell.h) and the packed UI linked
// into the executable.
int run();

}  // namespace zorv
