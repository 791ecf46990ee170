#pragma once
// Running the developer's app from its project folder with the Flutter tool: as a web preview served
// on this machine (device "web") or on a device or emulator the tool knows by its id. At most one run
// per project; everything the tool prints reaches the UI as `flutter_run_log` events, and no process
// of a run outlives its stop, its replacement by a new start, or the app.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "webpreview/runtime_state.h"

namespace zorv::webpreview {

// How long a start waits for the app to be served or launched.
inline constexpr std::chrono::seconds kReadyLimit{300};

// The reply of a start: the preview's address for a web run, nothing for a device run.
struct FlutterRunStarted {
  std::optional<std::string> url;
};
void to_json(Json& j, const FlutterRunStarted& s);  // {"url": "http://127.0.0.1:P"} or {"url": null}

// "run", "-d", then for the web "web-server", "--web-port=P", "--web-hostname=127.0.0.1" and, unless
// left out, "--web-renderer=html"; for a device its id, as one argument.
std::vector<std::string> flutter_run_arguments(std::string_view device, std::optional<std::uint16_t> web_port,
                                               bool with_web_renderer);

// Refuses a path that is not an absolute folder holding pubspec.yaml, a device id that is empty, starts
// with "-" or holds a NUL, and a machine without Flutter, all before the project's current run is
// touched. Then stops that run, starts the tool in a process group of its own and waits up to
// `ready_limit` for the app to be ready. A run that fails after it was listed stays listed and keeps
// streaming. A web run refused by a Flutter that no longer knows the renderer option is started once
// more without it, on the same port.
Result<FlutterRunStarted> start_flutter_run(WebPreviewRuntime& previews, platform::Runtime& runtime,
                                            platform::EventSink& events, std::string_view project_path,
                                            std::string_view device,
                                            std::chrono::milliseconds ready_limit = kReadyLimit);

// Writes the hot-restart key to the project's run; a run whose process ended gives "reload failed: …".
Status reload_flutter_run(WebPreviewRuntime& previews, std::string_view project_path);

// Unlists the project's run, writes the quit key and SIGTERMs its whole group at once; SIGKILL after
// the grace and the reaping happen on a runtime task. Nothing listed is fine; an unusable registry
// leaves everything as it is.
void stop_flutter_run(WebPreviewRuntime& previews, platform::Runtime& runtime, std::string_view project_path);

// At app exit: nothing is listed from now on, and every listed run is stopped as above and reaped
// before this returns; its readers end once their pipes close or fall idle.
void stop_all_flutter_runs(WebPreviewRuntime& previews);

}  // namespace zorv::webpreview
