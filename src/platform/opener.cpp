#include "platform/opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"

namespace zorv::platform {

void open_in_browser(std::string_view url) {
  auto opener = find_in_path("xdg-open");
  if (!opener) return;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  ProcessSpec spec;
  spec.argv = {opener->string(), std::string(url)};
  // The watcher of a detached child reaps it; nobody waits for the browser.
  (void)spawn_detached(spec, null_fd);
  ::close(null_fd);
}

bool is_openable_url(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"})
    if (url.starts_with(scheme)) return true;
  return false;
}

}  // namespace zorv::platform
