#pragma once
// Opening a URL with the user's default handler.
#include <string_view>

namespace zorv::platform {

// Hands the URL, as one argument, to the desktop's URL opener (xdg-open found on PATH); no command
// interpreter reads it. Neither waits for the handler nor reports a failure.
void open_in_browser(std::string_view url);

// Addresses the program hands to the system: http, https, mailto and tel. Anything else (file:,
// a .desktop entry, a custom scheme) could launch a program.
bool is_openable_url(std::string_view url);

}  // namespace zorv::platform
