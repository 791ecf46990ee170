#include "devices/setup.h"

#include <fmt/format.h>

#include "base/line_splitter.h"
#include "base/utf8.h"
#include "devices/names.h"
#include "devices/records.h"
#include "devices/tools.h"
#include "platform/process.h"

namespace zorv::devices {

namespace fs = std::filesystem;
using platform::Stream;

namespace {

// One output stream of a set-up tool, cut into lines and sent as "log" events.
class StreamLines {
 public:
  explicit StreamLines(platform::EventSink& events) : events_(events), splitter_(kSetupLinePiece) {}

  void feed(std::string_view chunk) {
    splitter_.feed(chunk, [this](std::string_view line) { send(line, splitter_.handing_piece()); });
  }
  void finish() {
    splitter_.finish([this](std::string_view line) { send(line, false); });
  }

 private:
  // Redraws repeat the same line many times over; the UI needs it once. Only whole lines are compared:
  // the pieces of one long line are no repeats of each other, and a line sent in pieces repeats nothing.
  void send(std::string_view raw, bool piece) {
    std::string line = decode_utf8_lossy(raw);
    const bool ends_pieces = !piece && in_pieces_;
    in_pieces_ = piece;
    if (piece || ends_pieces) {
      previous_.reset();
    } else {
      if (previous_ && *previous_ == line) return;
      previous_ = line;
    }
    events_.emit(kSetupProgressEvent, Json(SetupProgress{"log", std::move(line), std::nullopt}));
  }

  platform::EventSink& events_;
  LineSplitter splitter_;
  std::optional<std::string> previous_;
  bool in_pieces_ = false;  // the last text sent was a piece: the next one ends that line
};

// How long after the tool's exit its stdout may stay open before "done" goes out anyway: something the
// tool left running that holds the pipe would otherwise keep the set-up (and every later one) waiting.
constexpr std::chrono::milliseconds kStdoutAfterExit{2000};

void read_setup_output(platform::Child child, platform::EventSink& events, const platform::CancelFlag& stop) {
  StreamLines out(events), err(events);
  auto sink = [&](Stream s, std::string_view chunk) { (s == Stream::Stdout ? out : err).feed(chunk); };
  auto send_done = [&](bool ok) { events.emit(kSetupProgressEvent, Json(SetupProgress{"done", "", ok})); };
  bool stdout_ended = false;
  bool done_sent = false;
  std::optional<std::chrono::steady_clock::time_point> exited_at;
  for (;;) {
    if (platform::is_cancelled(stop)) {
      // The application is ending: the tool and whatever it started go with it.
      const auto status = child.kill_group(platform::kKillGrace, sink);
      out.finish();
      err.finish();
      if (!done_sent) send_done(status.success());
      return;
    }
    const bool open = child.pump(platform::kPollInterval, sink);
    if (!stdout_ended && !child.stream_open(Stream::Stdout)) {
      stdout_ended = true;
      out.finish();
    }
    if (!done_sent) {
      if (const auto status = child.try_wait()) {
        const auto now = std::chrono::steady_clock::now();
        if (!exited_at) exited_at = now;
        if (stdout_ended || now - *exited_at >= kStdoutAfterExit) {
          send_done(status->success());
          done_sent = true;
        }
      }
    }
    if (!open && !child.stream_open(Stream::Stderr)) {
      err.finish();
      if (done_sent) return;
    }
  }
}

}  // namespace

Status run_with_progress_events(const SetupDeps& deps, const fs::path& tool, std::vector<std::string> args,
                                std::string input) {
  platform::ProcessSpec spec;
  spec.argv.reserve(args.size() + 1);
  spec.argv.push_back(tool.string());
  spec.argv.insert(spec.argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  // Written while the output is read, so a tool that never reads its stdin cannot stall the task.
  spec.stdin_mode = platform::StdinMode::Data;
  spec.stdin_data = std::move(input);
  spec.owned = true;
  auto child = platform::Child::spawn(spec);
  if (!child) return fail(fmt::format("failed to spawn {}: {}", tool.string(), child.error().text));
  deps.tasks.reader_started();
  deps.runtime.spawn([child = std::move(*child), &events = deps.events, &tasks = deps.tasks]() mutable {
    struct Ended {
      SetupTasks& tasks;
      ~Ended() { tasks.reader_ended(); }
    } ended{tasks};
    read_setup_output(std::move(child), events, tasks.stop);
  });
  return {};
}

Status install_system_image(const SetupDeps& deps, std::string_view package) {
  if (auto ok = check_system_image_package(package); !ok) return ok;
  auto sdkmanager = locate_sdk_cmdline_tool("sdkmanager");
  if (!sdkmanager) return fail("sdkmanager not found — install Android command-line tools");
  std::string answers;
  for (int i = 0; i < 20; ++i) answers += "y\n";
  return run_with_progress_events(deps, *sdkmanager, {std::string(package)}, std::move(answers));
}

Status create_avd(const SetupDeps& deps, std::string_view name, std::string_view package,
                  const std::optional<std::string>& device) {
  if (auto ok = check_avd_name(name); !ok) return ok;
  if (auto ok = check_system_image_package(package); !ok) return ok;
  const std::string profile = device && !is_blank(*device) ? *device : "pixel_6";
  if (auto ok = check_device_profile(profile); !ok) return ok;
  auto avdmanager = locate_sdk_cmdline_tool("avdmanager");
  if (!avdmanager) return fail("avdmanager not found");
  return run_with_progress_events(
      deps, *avdmanager,
      {"create", "avd", "-n", std::string(name), "-k", std::string(package), "-d", profile, "--force"}, "no\n");
}

}  // namespace zorv::devices
