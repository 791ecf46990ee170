/*
 * Turns each output line of a `flutter run` into a `flutter_run_log` event, one reader per stream,
 * both ending when `read_line` stops returning a line. The two readers share a `RunWatch`: its
 * `stop_reading` flag ends their reads and its `mentioned_web_renderer` flag is set from either
 * stream. The standard-output reader alone decides readiness and sends it once on its sender; the
 * standard-error reader only reports its end.
 */
#include "webpreview/run_output.h"

#include <array>

#include "base/text.h"
#include "platform/unicode.h"

namespace zorv::webpreview {

namespace {

// Tested in this order on the lower-cased line.
constexpr std::array<std::string_view, 5> kReadinessMarkers{
    "is being served at", "serving at", "flutter run key commands", "to hot restart", "syncing files to device"};

void emit_line(platform::EventSink& events, std::string_view project_path, std::string_view line) {
  events.emit(kFlutterRunLogEvent, flutter_run_log(project_path, line, "log"));
}

}  // namespace

Json flutter_run_log(std::string_view project_path, std::string_view line, std::string_view phase) {
  Json j = Json::object();
  j["project_path"] = project_path;
  j["line"] = line;
  j["phase"] = phase;
  return j;
}

std::string terminal_line(std::string_view line) {
  const std::string shown = strip_escape_codes(line);
  return std::string(terminal_line_state(shown));
}

bool is_readiness_line(std::string_view line) {
  return contains_any(platform::to_lower(line), kReadinessMarkers);
}

bool mentions_web_renderer(std::string_view line) { return contains(line, "--web-renderer"); }

void watch_flutter_run_output(std::optional<platform::OutputPipe> out, platform::OneShot<bool>::Sender ready,
                              std::shared_ptr<RunWatch> watch, platform::EventSink& events,
                              std::string project_path) {
  bool signalled = false;
  if (out) {
    std::string line;
    // Any status but a line ends the loop, including a read cut short by `stop_reading` once the
    // process group is gone.
    while (out->read_line(line, kLogPieceBytes, watch->stop_reading) == platform::ReadStatus::Line) {
      line = terminal_line(line);
      emit_line(events, project_path, line);
      // Once ready, no later line can change anything: skip the tests.
      if (signalled) continue;
      // Tested before readiness only, so a renderer complaint printed after the app is served is
      // not recorded from standard output.
      if (mentions_web_renderer(line)) watch->mentioned_web_renderer = true;
      // For example, "Flutter run key commands." lower-cases to hold the marker "flutter run key
      // commands".
      if (is_readiness_line(line)) {
        ready.send(true);
        signalled = true;
      }
    }
    out.reset();  // the pipe closes before anyone hears that the stream ended
  }
  // Readiness goes out exactly once: false here only when no line announced it.
  if (!signalled) ready.send(false);
  events.emit(kFlutterRunLogEvent, flutter_run_log(project_path, "", "stopped"));
}

void watch_flutter_run_stderr(std::optional<platform::OutputPipe> err, platform::OneShot<bool>::Sender ended,
                              std::shared_ptr<RunWatch> watch, platform::EventSink& events,
                              std::string project_path) {
  if (err) {
    std::string line;
    while (err->read_line(line, kLogPieceBytes, watch->stop_reading) == platform::ReadStatus::Line) {
      line = terminal_line(line);
      emit_line(events, project_path, line);
      if (mentions_web_renderer(line)) watch->mentioned_web_renderer = true;
    }
  }
  ended.send(true);
}

}  // namespace zorv::webpreview
