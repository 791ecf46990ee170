#pragma once
// The dialog plugin's native side: message, confirmation, open-file and save-file dialogs. Each shows
// without blocking the event loop and answers once, when the user closes it.
#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "base/json.h"

namespace zorv::platform {

using DialogAnswer = std::function<void(bool ok, Json value)>;

// command is the part after "plugin:dialog|": message, confirm, open or save. Unknown commands and
// ill-formed options are rejected with a plain text.
void run_dialog_command(GtkWindow* parent, std::string_view command, const Json& args, const std::string& app_name,
                        DialogAnswer answer);

}  // namespace zorv::platform
