#include "webpreview/flutter_run.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "flutter/project.h"
#include "platform/free_port.h"
#include "platform/fs.h"
#include "toolchain/lookups.h"
#include "webpreview/run_output.h"

namespace zorv::webpreview {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kNotFlutterProject = "Not a Flutter project (no pubspec.yaml)";
constexpr std::string_view kFlutterNotFound = "flutter not found — install Flutter or check the Doctor tab";
constexpr std::string_view kLockPoisoned = "runtime lock poisoned";
constexpr std::string_view kNoRun = "no running web preview for this project";
constexpr std::string_view kExitedEarly = "Flutter exited before launching — see the run log";
constexpr std::string_view kTimedOut = "Timed out waiting for the Flutter build";
constexpr std::string_view kClosing = "the app is closing";
// After standard output ended, how long standard error may take to deliver its last lines.
constexpr milliseconds kStderrEndWait{5000};

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// The run starts in the project folder: a relative path would be read against ours.
bool is_runnable_project(std::string_view project_path) {
  return fs::path(std::string(project_path)).is_absolute() &&
         flutter::is_flutter_project(project_path, flutter::Pubspec::AnyEntry);
}

bool is_device_id(std::string_view device) { return !device.empty() && device.front() != '-' && !has_nul(device); }

// ---- ending runs ----

// The first half of a stop, done while the registry is locked: the quit key, then SIGTERM to the whole
// group at once. Neither waits: a full or closed stdin only loses the key.
void signal_end(FlutterRun& run) {
  (void)run.process.try_write_stdin("q\n");
  run.process.signal_group_terminate();
}

// The second half: SIGKILL for what is left after the grace, the reaping, and the readers' release.
void finish_end(FlutterRun& run, milliseconds grace) {
  run.process.kill_group(grace);
  run.watch->stop_reading->store(true);
}

void finish_end_in_background(platform::Runtime& runtime, FlutterRun run, milliseconds grace) {
  runtime.spawn([run = std::move(run), grace]() mutable { finish_end(run, grace); });
}

std::optional<FlutterRun> unlist_and_signal(FlutterRuns& runs, std::string_view project_path) {
  auto it = runs.by_path.find(project_path);
  if (it == runs.by_path.end()) return std::nullopt;
  std::optional<FlutterRun> run(std::move(it->second));
  runs.by_path.erase(it);
  signal_end(*run);
  return run;
}

// ---- starting ----

struct Launched {
  platform::Child process;
  std::shared_ptr<RunWatch> watch;
  platform::OneShot<bool>::Receiver ready;
  platform::OneShot<bool>::Receiver stderr_ended;
};

Result<Launched> launch(const fs::path& flutter, std::string_view project_path, std::vector<std::string> args,
                        platform::Runtime& runtime, platform::EventSink& events) {
  platform::ProcessSpec spec;
  spec.argv.reserve(args.size() + 1);
  spec.argv.push_back(flutter.string());
  for (auto& a : args) spec.argv.push_back(std::move(a));
  spec.cwd = fs::path(std::string(project_path));
  spec.stdin_mode = platform::StdinMode::Pipe;
  spec.owned = true;
  auto child = platform::Child::spawn(spec);
  if (!child) return fail("failed to start flutter: " + child.error().text);

  auto watch = std::make_shared<RunWatch>();
  auto [ready_tx, ready_rx] = platform::OneShot<bool>::make();
  auto [ended_tx, ended_rx] = platform::OneShot<bool>::make();
  runtime.spawn([out = child->take_output(platform::Stream::Stdout), tx = std::move(ready_tx), watch, &events,
                 path = std::string(project_path)]() mutable {
    watch_flutter_run_output(std::move(out), std::move(tx), std::move(watch), events, std::move(path));
  });
  runtime.spawn([err = child->take_output(platform::Stream::Stderr), tx = std::move(ended_tx), watch, &events,
                 path = std::string(project_path)]() mutable {
    watch_flutter_run_stderr(std::move(err), std::move(tx), std::move(watch), events, std::move(path));
  });
  return Launched{std::move(*child), std::move(watch), std::move(ready_rx), std::move(ended_rx)};
}

// A process that cannot be listed is ended here and now: nobody else could stop it.
AppError refuse(Launched& l, milliseconds grace, AppError why) {
  l.process.kill_group(grace);
  l.watch->stop_reading->store(true);
  return why;
}

// Why a new process cannot be listed: the registry is unusable, or the app is exiting.
template <class Locked>
std::optional<AppError> refusal(Locked& runs) {
  if (!runs) return AppError::message(std::string(kLockPoisoned));
  if ((*runs)->closed) return AppError::cancelled(std::string(kClosing));
  return std::nullopt;
}

// Lists the new run under its path. A run listed there meanwhile (a concurrent start got there
// first) is stopped as a stop would, so nothing is left that no one can end.
Result<std::uint64_t> list_run(WebPreviewRuntime& previews, platform::Runtime& runtime, std::string_view project_path,
                               Launched& l) {
  std::optional<FlutterRun> replaced;
  std::optional<AppError> refused;
  std::uint64_t id = 0;
  {
    auto runs = previews.runs.lock();
    refused = refusal(runs);
    if (!refused) {
      FlutterRuns& r = **runs;
      id = r.next_id++;
      replaced = unlist_and_signal(r, project_path);
      r.by_path.emplace(std::string(project_path), FlutterRun{id, std::move(l.process), l.watch});
    }
  }
  if (replaced) finish_end_in_background(runtime, std::move(*replaced), previews.kill_grace);
  if (refused) return fail(refuse(l, previews.kill_grace, std::move(*refused)));
  return id;
}

// Puts a second attempt into the entry of the first, which ended on its own; unless the entry was
// stopped or taken by another start meanwhile.
Status relist_run(WebPreviewRuntime& previews, platform::Runtime& runtime, std::string_view project_path,
                  std::uint64_t id, Launched& l) {
  std::optional<FlutterRun> first;
  std::optional<AppError> refused;
  {
    auto runs = previews.runs.lock();
    refused = refusal(runs);
    if (!refused) {
      auto it = (*runs)->by_path.find(project_path);
      if (it == (*runs)->by_path.end() || it->second.id != id) {
        refused = AppError::message(std::string(kExitedEarly));
      } else {
        first.emplace(std::move(it->second));
        it->second = FlutterRun{id, std::move(l.process), l.watch};
      }
    }
  }
  if (first) finish_end_in_background(runtime, std::move(*first), previews.kill_grace);
  if (refused) return fail(refuse(l, previews.kill_grace, std::move(*refused)));
  return {};
}

enum class Readiness { Ready, Ended, TimedOut };

milliseconds left_until(Clock::time_point deadline) {
  const auto now = Clock::now();
  return now >= deadline ? milliseconds(0) : std::chrono::ceil<milliseconds>(deadline - now);
}

Readiness wait_ready(platform::OneShot<bool>::Receiver& ready, Clock::time_point deadline) {
  std::optional<bool> value;
  switch (ready.recv(value, nullptr, left_until(deadline))) {
    case platform::RecvStatus::Value: return *value ? Readiness::Ready : Readiness::Ended;
    case platform::RecvStatus::TimedOut: return Readiness::TimedOut;
    default: return Readiness::Ended;  // the reader went away without a word
  }
}

// Whether a run whose output ended was refused for the renderer option. Standard error may still be
// delivering the tool's usage message when standard output ends, so its end is awaited (briefly).
bool refused_web_renderer(Launched& l) {
  std::optional<bool> ended;
  (void)l.stderr_ended.recv(ended, nullptr, kStderrEndWait);
  return l.watch->mentioned_web_renderer.load();
}

}  // namespace

void to_json(Json& j, const FlutterRunStarted& s) {
  j = Json::object();
  j["url"] = s.url ? Json(*s.url) : Json(nullptr);
}

std::vector<std::string> flutter_run_arguments(std::string_view device, std::optional<std::uint16_t> web_port,
                                               bool with_web_renderer) {
  std::vector<std::string> args{"run", "-d"};
  if (!web_port) {
    args.emplace_back(device);
    return args;
  }
  args.emplace_back("web-server");
  args.push_back(fmt::format("--web-port={}", *web_port));
  args.emplace_back("--web-hostname=127.0.0.1");
  if (with_web_renderer) args.emplace_back("--web-renderer=html");
  return args;
}

Result<FlutterRunStarted> start_flutter_run(WebPreviewRuntime& previews, platform::Runtime& runtime,
                                            platform::EventSink& events, std::string_view project_path,
                                            std::string_view device, milliseconds ready_limit) {
  if (!is_runnable_project(project_path)) return fail(std::string(kNotFlutterProject));
  if (!is_device_id(device)) return fail(fmt::format("invalid device id: {}", device));
  const auto found = toolchain::find_flutter_for_project(std::string(project_path));
  if (!found) return fail(std::string(kFlutterNotFound));
  // A relative PATH entry must not be read against the project folder the tool starts in.
  std::error_code ec;
  fs::path flutter = fs::absolute(*found, ec);
  if (ec) flutter = *found;

  stop_flutter_run(previews, runtime, project_path);

  const bool web = device == "web";
  std::optional<std::uint16_t> port;
  FlutterRunStarted started;
  if (web) {
    auto picked = platform::pick_free_tcp_port("127.0.0.1");
    if (!picked) {
      const bool bind = picked.error().step == platform::FreePortError::Step::Bind;
      return fail((bind ? "no free port: " : "port lookup failed: ") + picked.error().text);
    }
    port = *picked;
    started.url = fmt::format("http://127.0.0.1:{}", *port);
  }

  bool with_renderer = web;
  auto launched = launch(flutter, project_path, flutter_run_arguments(device, port, with_renderer), runtime, events);
  if (!launched) return fail(launched.error());
  auto id = list_run(previews, runtime, project_path, *launched);
  if (!id) return fail(id.error());

  const auto deadline = Clock::now() + ready_limit;
  for (;;) {
    switch (wait_ready(launched->ready, deadline)) {
      case Readiness::Ready: return started;
      case Readiness::TimedOut: return fail(AppError::timed_out(std::string(kTimedOut)));
      case Readiness::Ended: break;
    }
    // Flutter 3.29 removed the renderer option and refuses the whole command line for it.
    if (!with_renderer || !refused_web_renderer(*launched)) return fail(std::string(kExitedEarly));
    with_renderer = false;
    auto again = launch(flutter, project_path, flutter_run_arguments(device, port, false), runtime, events);
    if (!again) return fail(again.error());
    if (auto relisted = relist_run(previews, runtime, project_path, *id, *again); !relisted)
      return fail(relisted.error());
    launched = std::move(again);
  }
}

Status reload_flutter_run(WebPreviewRuntime& previews, std::string_view project_path) {
  auto runs = previews.runs.lock();
  if (!runs) return fail(std::string(kLockPoisoned));
  auto it = (*runs)->by_path.find(project_path);
  if (it == (*runs)->by_path.end()) return fail(std::string(kNoRun));
  if (auto written = it->second.process.write_stdin("R\n"); !written)
    return fail("reload failed: " + written.error().text);
  return {};
}

void stop_flutter_run(WebPreviewRuntime& previews, platform::Runtime& runtime, std::string_view project_path) {
  std::optional<FlutterRun> run;
  {
    auto runs = previews.runs.lock();
    if (!runs) return;
    run = unlist_and_signal(**runs, project_path);
  }
  if (run) finish_end_in_background(runtime, std::move(*run), previews.kill_grace);
}

void stop_all_flutter_runs(WebPreviewRuntime& previews) {
  std::vector<FlutterRun> ending;
  {
    auto runs = previews.runs.lock_even_if_poisoned();
    runs->closed = true;
    for (auto& [path, run] : runs->by_path) {
      signal_end(run);
      ending.push_back(std::move(run));
    }
    runs->by_path.clear();
  }
  for (auto& run : ending) finish_end(run, previews.kill_grace);
}

}  // namespace zorv::webpreview
