#pragma once
// A controlling terminal for a test, as the program has when it is started from a terminal window.
#include <functional>
#include <string>

namespace zorv::testing {

// Runs `body` in a forked copy of this process that leads a session of its own with a fresh
// pseudo-terminal as its controlling terminal, and answers the text `body` returned, or a note
// starting "terminal session: " when the copy could not run it. Keep `body` to this thread's work:
// other threads do not exist in the copy.
std::string in_terminal_session(const std::function<std::string()>& body);

}  // namespace zorv::testing
