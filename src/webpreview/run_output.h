#pragma once
// The two output readers of a `flutter run`: every line goes to the UI as a `flutter_run_log` event;
// standard output also tells when the app is served (or launched on its device).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/events.h"
#include "platform/output_pipe.h"
#include "platform/runtime.h"
#include "webpreview/runtime_state.h"

namespace zorv::webpreview {

inline constexpr std::string_view kFlutterRunLogEvent = "flutter_run_log";
// Longer lines reach the UI in pieces of this many bytes.
inline constexpr std::size_t kLogPieceBytes = std::size_t{1} << 20;

// {"project_path", "line", "phase"} in this order; phase "log" or "stopped".
Json flutter_run_log(std::string_view project_path, std::string_view line, std::string_view phase);

// What a terminal would show of a line: the colour and cursor codes removed (an app's logger colours
// its lines) and, of text overwritten after carriage returns, only the last state.
std::string terminal_line(std::string_view line);

// Whether the lower-cased line holds one of the tool's "served" or "running" announcements.
bool is_readiness_line(std::string_view line);

// Whether the line names the option that Flutter 3.29 removed.
bool mentions_web_renderer(std::string_view line);

// Standard output: each line is sent as a terminal shows it, then tested; readiness goes out once, true
// on the first line that announces it, false when the stream ends before that. Ends with one "stopped"
// event.
void watch_flutter_run_output(std::optional<platform::OutputPipe> out, platform::OneShot<bool>::Sender ready,
                              std::shared_ptr<RunWatch> watch, platform::EventSink& events,
                              std::string project_path);

// Standard error: each line is sent as a terminal shows it, nothing is tested for readiness, no event at its end; `ended` hears
// of the end.
void watch_flutter_run_stderr(std::optional<platform::OutputPipe> err, platform::OneShot<bool>::Sender ended,
                              std::shared_ptr<RunWatch> watch, platform::EventSink& events,
                              std::string project_path);

}  // namespace zorv::webpreview
