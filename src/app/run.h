#pragma once

namespace zorv {

// The program's entry: loads .env, sets up the application and runs until it exits. Start-up failures
// print their message to standard error and exit with status 101.
int run();

}  // namespace zorv
