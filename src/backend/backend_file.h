#pragma once
// The project's backend file, .zorv/backend.json: whatever text the UI last saved (its endpoints,
// summary, source kind and save time as JSON), written unchanged and never validated here.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::backend {

// <project>/.zorv/backend.json
std::string backend_summary_path(std::string_view project_path);

// The file's whole text; none when it is missing, unreadable, no regular file, reached through a
// link out of the project, or not UTF-8.
std::optional<std::string> read_backend_summary(std::string_view project_path);

// Replaces the file's whole content (atomically), creating .zorv and the project folder when
// missing. The error is a Message holding the plain text the command rejects with: the system's
// text, or the refusal of a linked .zorv or file, or of a .zorv outside the project.
Status backend_save(std::string_view project_path, std::string_view data);

}  // namespace zorv::backend
