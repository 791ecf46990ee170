#pragma once
// Opening a URL with the user's default handler.
#include <array>
#include <string_view>

#include "base/error.h"

namespace zorv::platform {

// Hands the URL, as one argument, to the desktop's URL opener (xdg-open found on PATH); no command
// interpreter reads it. Its output is discarded and it is not waited for (a watcher reaps it). Fails
// only when the opener is missing or cannot be started.
Status open_in_browser(std::string_view url);

// Addresses the program hands to the system: http, https, mailto and tel, the scheme in any case.
// Anything else (file:, a .desktop entry, a custom scheme) could launch a program.
inline constexpr std::array<std::string_view, 4> kOpenableUrlPrefixes{"http://", "https://", "mailto:", "tel:"};
bool is_openable_url(std::string_view url);

}  // namespace zorv::platform
