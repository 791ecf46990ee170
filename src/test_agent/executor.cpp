#include "test_agent/executor.h"

#include <algorithm>
#include <map>
#include <thread>

#include "base/text.h"
#include "base/utf8.h"
#include "devices/adb.h"
#include "devices/emulator.h"
#include "devices/ios.h"
#include "files/containment.h"
#include "flutter/diagnosis.h"
#include "platform/child_env.h"
#include "platform/fs.h"
#include "platform/ids.h"
#include "platform/new_file.h"
#include "platform/process.h"
#include "platform/unicode.h"
#include "test_agent/project_files.h"
#include "toolchain/lookups.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string_view failure_type_name(FailureType t) {
  switch (t) {
    case FailureType::TestBug: return "test_bug";
    case FailureType::CodeBug: return "code_bug";
    case FailureType::EnvironmentBug: return "environment_bug";
    case FailureType::Flaky: return "flaky";
  }
  return "code_bug";
}

void to_json(Json& j, FailureType t) { j = failure_type_name(t); }

void to_json(Json& j, const TestFailure& f) {
  j = Json::object();
  j["test_name"] = f.test_name;
  j["file_path"] = f.file_path;
  j["line"] = f.line ? Json(*f.line) : Json(nullptr);
  j["error_message"] = f.error_message;
  j["failure_type"] = f.failure_type;
}

void to_json(Json& j, const TestRunResult& r) {
  j = Json::object();
  j["total"] = r.total;
  j["passed"] = r.passed;
  j["failed"] = r.failed;
  j["skipped"] = r.skipped;
  j["duration_ms"] = r.duration_ms;
  j["failures"] = r.failures;
  j["coverage_before"] = static_cast<double>(r.coverage_before);
  j["coverage_after"] = static_cast<double>(r.coverage_after);
}

bool has_repairable_failure(const TestRunResult& r) {
  return std::any_of(r.failures.begin(), r.failures.end(),
                     [](const TestFailure& f) { return f.failure_type != FailureType::EnvironmentBug; });
}

std::string flutter_program(const fs::path& project) {
  if (auto p = toolchain::find_flutter_for_project(project)) return p->string();
  return "flutter";
}

bool cancellable_sleep(milliseconds total, const platform::CancelFlag& cancel, milliseconds poll) {
  const auto end = Clock::now() + total;
  for (;;) {
    if (platform::is_cancelled(cancel)) return false;
    const auto now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, poll));
  }
}

namespace {

AppError cancelled() { return AppError::cancelled("Cancelled"); }

void progress(const RunEvents& events, std::uint8_t pct, std::string message) {
  events.emit(TestPhase::Execute, TestStatus::Progress, pct, std::move(message));
}

// The device tools' runs end early on a cancel too: an adb starting its server can take seconds.
devices::ToolTimeouts tool_limits(const platform::CancelFlag& cancel) {
  devices::ToolTimeouts t;
  t.cancel = cancel;
  return t;
}

std::optional<std::string> online_adb_device(const platform::CancelFlag& cancel) {
  auto devices = devices::query_adb_devices(tool_limits(cancel));
  if (!devices) return std::nullopt;
  for (const auto& d : *devices)
    if (d.state == "device") return d.serial;
  return std::nullopt;
}

bool is_booted(const devices::IosSimulator& s) {
  std::string state = s.state;
  std::transform(state.begin(), state.end(), state.begin(), ascii_lower);
  return state == "booted";
}

std::vector<devices::IosSimulator> ios_simulators() {
  auto sims = devices::list_ios_simulators();
  return sims ? std::move(*sims) : std::vector<devices::IosSimulator>{};
}

// The generated tests on disk for one `flutter test`: of tests sharing a path the last one, each
// created only where nothing exists yet, so a developer's own file is never written; removed again
// when destroyed, and only what this execution created, the folders it made for them included (once
// empty: the tests may have written files of their own there). What it will create is recorded in
// the record folder first, so that a start after a kill removes what the dead program left.
class WrittenTests {
 public:
  WrittenTests(const fs::path& project, const std::vector<GeneratedTest>& tests, const fs::path& record_folder) {
    std::map<std::string_view, const GeneratedTest*> last;
    std::vector<std::string_view> order;
    for (const auto& t : tests) {
      auto [it, inserted] = last.try_emplace(t.file_path, &t);
      if (inserted)
        order.push_back(t.file_path);
      else
        it->second = &t;
    }
    struct Planned {
      fs::path target;
      std::vector<fs::path> missing;  // the folders to make for it
      const GeneratedTest* test;
    };
    std::vector<Planned> planned;
    for (auto path : order) {
      auto target = files::resolve_project_path(project, path);
      if (!target || entry_exists(*target)) continue;
      // Folders only along the resolved path, so nothing is made outside the project.
      std::vector<fs::path> missing;
      std::error_code ec;
      for (fs::path dir = target->parent_path(); dir != project && dir.has_relative_path() && !fs::exists(dir, ec);
           dir = dir.parent_path())
        missing.push_back(dir);
      planned.push_back({std::move(*target), std::move(missing), last[path]});
    }
    if (planned.empty()) return;
    if (!record_folder.empty()) {
      Json files = Json::array(), folders = Json::array();
      for (const auto& p : planned) {
        // Absolute, for a start in another working folder.
        std::error_code ec;
        files.push_back({{"path", fs::absolute(p.target, ec).string()}, {"content", p.test->content}});
        for (const auto& dir : p.missing) folders.push_back(fs::absolute(dir, ec).string());
      }
      const Json record = {{"owner", platform::own_owner_mark()}, {"files", files}, {"folders", folders}};
      std::error_code ec;
      fs::create_directories(record_folder, ec);
      const fs::path at = record_folder / (platform::new_uuid_v4() + ".json");
      // Without the record (a data folder that takes no file) the tests still run: only a kill in
      // the middle of this run would leave them behind then, where no tests would be a false pass.
      if (platform::write_atomic(at, record.dump(-1, ' ', false, Json::error_handler_t::replace))) record_ = at;
    }
    for (const auto& p : planned) {
      if (!files::create_parent_folders(project, p.target)) continue;
      folders_.insert(folders_.end(), p.missing.begin(), p.missing.end());
      auto file = platform::NewFile::create(p.target);
      if (!file) continue;
      created_.push_back(p.target);
      (void)file->write(p.test->content);
    }
  }
  ~WrittenTests() { remove(); }
  WrittenTests(const WrittenTests&) = delete;
  WrittenTests& operator=(const WrittenTests&) = delete;

  void remove() {
    for (const auto& p : created_) remove_entry(p);
    created_.clear();
    // Deepest first: a folder's path is longer than the path of any folder holding it.
    std::ranges::sort(folders_, std::greater{}, [](const fs::path& p) { return p.native().size(); });
    std::error_code ec;
    for (const auto& dir : folders_) fs::remove(dir, ec);  // only when empty
    folders_.clear();
    if (!record_.empty()) remove_entry(record_);
    record_.clear();
  }

 private:
  std::vector<fs::path> created_;
  std::vector<fs::path> folders_;
  fs::path record_;
};

// Runs `flutter test` and turns its end into counts and failures.
Status run_flutter_test(const fs::path& project, const platform::CancelFlag& cancel, const TestAgentOptions& options,
                        TestRunResult& r) {
  platform::ProcessSpec spec;
  spec.argv = {flutter_program(project), "test"};
  spec.cwd = project;
  // The tests may be the model's own code from a repair round, and their output goes back to it.
  spec.env = platform::without_program_secrets();
  spec.owned = true;
  platform::RunOptions run;
  run.timeout = options.test_timeout;
  run.cancel = cancel;
  auto out = platform::run_process(spec, run);
  if (!out) {
    r.skipped = r.total;
    r.failures.push_back({"test_suite", "test/", std::nullopt, "Flutter not available: " + out.error().text,
                          FailureType::EnvironmentBug});
    return {};
  }
  if (out->ending == platform::Ending::Cancelled) return std::unexpected(cancelled());
  if (out->ending == platform::Ending::TimedOut) {
    r.failed = r.total > 0 ? 1 : 0;
    r.failures.push_back(
        {"test_suite", "test/", std::nullopt, std::string(kTestTimeoutMessage), FailureType::EnvironmentBug});
    return {};
  }
  const std::string combined = out->stdout_text + "\n" + out->stderr_text;
  if (out->status.success()) {
    r.passed = r.total;
  } else {
    r.failed = r.total > 0 ? 1 : 0;
    r.failures.push_back(
        {"test_suite", "test/", std::nullopt, std::string(first_chars(combined, 500)), FailureType::CodeBug});
  }
  if (auto diagnosis = flutter::diagnose_flutter_error(combined))
    r.failures.push_back({"ui_layout", "lib/", std::nullopt, std::move(*diagnosis), FailureType::CodeBug});
  return {};
}

struct LaunchLog {
  std::string text;          // what `flutter run` wrote, or why it could not run
  bool environment = false;  // the log or Flutter itself was not available
};

}  // namespace

void remove_abandoned_tests(const fs::path& record_folder) {
  for (const auto& name : list_folder_names(record_folder)) {
    const fs::path at = record_folder / name;
    if (!name.ends_with(".json")) continue;
    auto text = platform::read_utf8_file(at);
    if (!text) continue;
    const Json record = Json::parse(*text, nullptr, false);
    if (!record.is_object() || platform::owner_running(record.value("owner", ""))) continue;
    for (const auto& f : record.value("files", Json::array())) {
      if (!f.is_object() || !f.value("path", Json()).is_string() || !f.value("content", Json()).is_string()) continue;
      const fs::path path = f["path"].get<std::string>();
      auto info = platform::file_info(path, platform::Links::DontFollow);
      if (!info || info->kind != platform::FileKind::Regular) continue;
      auto bytes = platform::read_regular_file(path);
      if (bytes && *bytes == f["content"].get<std::string>()) remove_entry(path);
    }
    std::vector<fs::path> folders;
    for (const auto& d : record.value("folders", Json::array()))
      if (d.is_string()) folders.emplace_back(d.get<std::string>());
    std::ranges::sort(folders, std::greater{}, [](const fs::path& p) { return p.native().size(); });
    std::error_code ec;
    for (const auto& dir : folders) fs::remove(dir, ec);  // only when empty
    remove_entry(at);
  }
}

Result<fs::path> run_log_path(std::string_view task_id) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(AppError::io(ec));
  return temp / ("zorv_run_" + std::to_string(platform::current_process_id()) + "_" + std::string(task_id) + ".log");
}

void remove_run_log(std::string_view task_id) {
  if (auto path = run_log_path(task_id)) remove_entry(*path);
}

namespace {

// Runs `flutter run -d D --no-pub` with its output in the run log, for up to the launch wait.
Result<LaunchLog> run_on_device(const fs::path& project, const std::string& device, const std::string& task_id,
                                const platform::CancelFlag& cancel, const TestAgentOptions& options) {
  // A name of this process and run only, created anew: a file or link planted under it is removed,
  // and the creation refuses to follow one that appears meanwhile.
  auto where = run_log_path(task_id);
  if (!where) return LaunchLog{"could not create run log: " + where.error().text, true};
  const fs::path& log_path = *where;
  remove_entry(log_path);
  auto log = platform::NewFile::create(log_path, 0600);
  if (!log) return LaunchLog{"could not create run log: " + log.error().text, true};

  platform::ProcessSpec spec;
  spec.argv = {flutter_program(project), "run", "-d", device, "--no-pub"};
  spec.cwd = project;
  spec.env = platform::without_program_secrets();  // runs the project's code, as the tests do
  spec.owned = true;
  spec.merge_stderr = true;  // one log receives both streams, in order
  auto child = platform::Child::spawn(spec);
  if (!child) return LaunchLog{"flutter run failed to start: " + child.error().text, true};

  auto to_log = [&](platform::Stream, std::string_view chunk) { (void)log->write(chunk); };
  const auto deadline = Clock::now() + options.launch_wait;
  for (;;) {
    if (child->try_wait()) {
      // Output still on its way from the ended tool: read while it flows, briefly.
      const auto until = Clock::now() + milliseconds(1000);
      while (child->output_open() && Clock::now() < until) {
        bool got = false;
        child->pump(milliseconds(50), [&](platform::Stream s, std::string_view c) {
          got = true;
          to_log(s, c);
        });
        if (!got) break;
      }
      break;
    }
    if (platform::is_cancelled(cancel)) {
      child->kill_group(platform::kKillGrace, to_log);
      return std::unexpected(cancelled());
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      // An app that launched keeps running under `flutter run`: the log is examined once it is ended.
      child->kill_group(platform::kKillGrace, to_log);
      break;
    }
    const auto wait = std::min(std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1),
                               options.cancel_poll);
    if (child->output_open())
      child->pump(wait, to_log);
    else
      child->wait(wait);
  }
  log->close();
  // The tool's and the app's output as any child's is read: a stray byte that is not UTF-8 (a log line
  // in Latin-1) must not blank the whole log and turn a launch into "no output".
  auto bytes = platform::read_regular_file(log_path);
  return LaunchLog{bytes ? decode_utf8_lossy(*bytes) : std::string(), false};
}

Status launch_check(const RunEvents& events, const fs::path& project, const std::string& device,
                    const platform::CancelFlag& cancel, const TestAgentOptions& options, TestRunResult& r) {
  progress(events, 63, "Launching the app on " + device + " (flutter run)…");
  auto log = run_on_device(project, device, events.task_id(), cancel, options);
  if (!log) return std::unexpected(log.error());
  if (!log->environment && app_launched(log->text)) {
    progress(events, 64, "App launched successfully — checking layout & responsiveness…");
    if (auto diagnosis = flutter::diagnose_flutter_error(log->text))
      r.failures.push_back({"runtime_ui", "lib/", std::nullopt, std::move(*diagnosis), FailureType::CodeBug});
    return {};
  }
  std::string message =
      is_blank(log->text)
          ? std::string("The app produced no output from `flutter run` — it did not start.")
          : "The app failed to launch (never reached a running state). Last output:\n" +
                std::string(last_chars(log->text, 1000));
  progress(events, 64, "App did NOT launch — handing the error to the Worker to fix.");
  r.failures.push_back({"app_launch", "lib/main.dart", std::nullopt, std::move(message),
                        log->environment ? FailureType::EnvironmentBug : FailureType::CodeBug});
  return {};
}

}  // namespace

bool app_launched(std::string_view log_text) {
  static constexpr std::string_view kMarkers[] = {"syncing files to device", "flutter run key commands",
                                                  "is being served at",      "to hot reload",
                                                  "\u2713 built",            "application finished"};
  return contains_any(platform::to_lower(log_text), kMarkers);
}

Result<std::optional<std::string>> acquire_device(const RunEvents& events, const platform::CancelFlag& cancel,
                                                  const TestAgentOptions& options) {
  progress(events, 50, "Looking for a device / emulator…");
  std::string note;
  if (auto serial = online_adb_device(cancel)) {
    note = "Using running Android device " + *serial;
  } else {
    const auto sims = ios_simulators();
    const auto booted = std::find_if(sims.begin(), sims.end(), is_booted);
    if (booted != sims.end()) {
      note = "Using booted iOS simulator " + booted->name;
    } else if (auto avds = devices::list_avds_with_state(tool_limits(cancel));
               avds && !avds->empty() && !platform::is_cancelled(cancel)) {
      (void)devices::launch_emulator(avds->front().name);
      note = "Booting Android emulator '" + avds->front().name + "' (warming up…)";
    } else if (!sims.empty()) {
      note = "Booting iOS simulator '" + sims.front().name + "'";
    } else {
      note = "No emulator or simulator available — running headless unit/widget tests only";
    }
  }
  if (platform::is_cancelled(cancel)) return std::unexpected(cancelled());
  progress(events, 53, std::move(note));
  progress(events, 55, "Waiting for the device to come online…");

  std::optional<std::string> device;
  const auto start = Clock::now();
  for (;;) {
    if (platform::is_cancelled(cancel)) return std::unexpected(cancelled());
    if ((device = online_adb_device(cancel))) break;
    const auto sims = ios_simulators();
    if (auto booted = std::find_if(sims.begin(), sims.end(), is_booted); booted != sims.end()) {
      device = booted->udid;
      break;
    }
    if (Clock::now() - start >= options.device_wait) break;
    if (!cancellable_sleep(options.device_poll, cancel, options.cancel_poll)) return std::unexpected(cancelled());
  }
  progress(events, 57,
           device ? "Device " + *device + " is ready." : "No device became ready — running headless tests only.");
  return device;
}

Result<TestRunResult> run_test_execution(const RunEvents& events, const fs::path& project,
                                         const std::vector<GeneratedTest>& tests,
                                         const std::optional<std::string>& device,
                                         const platform::CancelFlag& cancel, const TestAgentOptions& options,
                                         const fs::path& record_folder) {
  progress(events, 61, "Running unit & widget tests…");
  const auto start = Clock::now();
  TestRunResult r;
  r.total = tests.size();
  {
    WrittenTests written(project, tests, record_folder);
    if (auto ran = run_flutter_test(project, cancel, options, r); !ran) return std::unexpected(ran.error());
    written.remove();
  }
  r.duration_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
  if (device) {
    if (auto checked = launch_check(events, project, *device, cancel, options, r); !checked)
      return std::unexpected(checked.error());
  }
  return r;
}

}  // namespace zorv::test_agent
