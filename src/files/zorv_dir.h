#pragma once
// The program's own files inside a project: everything in its .zorv folder (the project map, the
// screen graph, the blueprint, the backend file) is written and read here, and nowhere else.
//
// A project is outside input: a cloned repository can hold a linked .zorv, or a
// ".zorv/blueprint.md -> ~/.ssh/id_rsa". Writes refuse links; reads never follow one out of the
// project.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::files {

inline constexpr std::string_view kZorvDir = ".zorv";

// Whether a project path can name a project folder: an absolute path. "" and relative paths would
// name the program's working folder or one below it.
bool names_project_folder(std::string_view project_path);

// <project>/.zorv/<name>
std::string zorv_file_path(std::string_view project_path, std::string_view name);

// Writes .zorv/<name> atomically, creating .zorv when missing. Refused, with `what` naming the file
// in the text ("refusing to write {what}: {path} is a link" / "… is outside the project"): a linked
// .zorv or target, or a .zorv that resolves outside the project. A project path holding a NUL:
// "path contains a NUL byte: {path}"; one that is not absolute: the system's text for a missing
// folder. Other failures: the system's text.
Status write_zorv_file(std::string_view project_path, std::string_view name, std::string_view bytes,
                       std::string_view what);

// The same for content handed over in pieces as it is made: `produce` passes each piece to the sink
// it is given. Nothing is written when the file is refused.
using ZorvFileSink = std::function<void(std::string_view)>;
Status write_zorv_file_streamed(std::string_view project_path, std::string_view name, std::string_view what,
                                const std::function<void(const ZorvFileSink&)>& produce);

// How a .zorv/<name> that exists but is no regular file (a folder, a pipe, a device) reads.
enum class NotRegular { Error, NoFile };

// The bytes of .zorv/<name>, links inside the project followed. None when it is absent, when the
// project path holds a NUL or is not absolute, or when a link leads out of the project. An error with the system's text
// when it cannot be read, and when it exists but is no regular file unless `not_regular` says NoFile
// (nothing is opened then: reading a pipe could wait forever).
Result<std::optional<std::string>> read_zorv_file(std::string_view project_path, std::string_view name,
                                                  NotRegular not_regular = NotRegular::Error);

}  // namespace zorv::files
