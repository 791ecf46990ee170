#pragma once
// The script put into every page of our own origin at document start: the invoke channel, event
// listeners, and the page side of the dialog and opener plugins.
#include <string>
#include <vector>

#include "platform/shell.h"

namespace zorv::platform {

// invoke_key is a per-process secret the page sends with every invoke; own_origins are the origins
// allowed to install the bridge.
std::string bridge_script(const std::string& invoke_key, const ShellIdentity& identity,
                          const std::vector<ShellPlugin>& plugins, const std::vector<std::string>& own_origins);

}  // namespace zorv::platform
