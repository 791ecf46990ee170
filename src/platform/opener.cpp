#include "platform/opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/process.h"

namespace zorv::platform {

Status open_in_browser(std::string_view url) {
  auto opener = find_in_path("xdg-open");
  if (!opener) return fail("xdg-open not found on PATH");
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return fail(AppError::io(os_error_text(errno)));
  ProcessSpec spec;
  spec.argv = {opener->string(), std::string(url)};
  auto child = spawn_detached(spec, null_fd);
  ::close(null_fd);
  if (!child) return fail(child.error());
  return {};
}

bool is_openable_url(std::string_view url) {
  for (std::string_view scheme : kOpenableUrlPrefixes)
    if (url.starts_with(scheme)) return true;
  return false;
}

}  // namespace zorv::platform
