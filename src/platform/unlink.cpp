/*
 * Wraps the unlink system call and turns a failure into an Io error with errno's text.
 */
#include "platform/unlink.h"

#include <unistd.h>

#include <cerrno>

namespace zorv::platform {

Status unlink_entry(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail(AppError::io(os_error_text(errno)));
  return {};
}

}  // namespace zorv::platform
