// zorv-invoke: runs commands headless through the real dispatcher and prints replies and events as
// JSON lines. A development tool, not part of the app.
//
//   zorv-invoke [--data-dir DIR] [--wait SECONDS] COMMAND [ARGS_JSON]
//   zorv-invoke [--data-dir DIR] [--wait SECONDS] < lines of {"cmd":…,"args":…}
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/context.h"
#include "platform/dotenv.h"

using namespace zorv;

namespace {

// One JSON line; text that is not UTF-8 (a name typed on the command line) is replaced, not fatal.
std::string json_line(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Events that come before the first reply wait for it, up to this much of them: a run's endless log
// before a reply that never comes would otherwise fill the memory. Past it they go out as they come.
constexpr std::size_t kHeldBytes = 8u << 20;

// Prints events as JSON lines; holds them back until the first reply is out so the reply comes first
// (unless more than kHeldBytes of them come before it).
class PrintingSink final : public platform::EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    Json line = Json::object();
    line["event"] = std::string(name);
    line["payload"] = payload;
    print(json_line(line));
  }
  // A streamed text as the page's transport carries it: the payload's text member holds only the
  // appended piece, and "offset" says at which byte of the whole text the piece starts.
  void append(std::string_view name, const Json& payload, const platform::TextPiece& p) override {
    Json line = Json::object();
    line["event"] = std::string(name);
    line["payload"] = payload;
    line["payload"][std::string(p.member)] = std::string(p.piece);
    line["offset"] = p.offset;
    print(json_line(line));
  }
  void end_stream(std::string_view) override {}
  // {"ok":…,"value"|"error":…} with the reply's text as the body wrote it.
  void print_reply(Reply r) {
    const bool ok = r.ok;
    std::string body = std::move(r).take_wire_text();
    // A line break can only stand between a document's tokens (a graph file laid out by hand): one
    // reply stays one line.
    for (const char br : {'\n', '\r'})
      for (char* at = body.data(); (at = static_cast<char*>(std::memchr(at, br, static_cast<std::size_t>(body.data() + body.size() - at))));)
        *at = ' ';
    std::lock_guard l(mutex_);
    std::cout << (ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)");
    std::cout.write(body.data(), static_cast<std::streamsize>(body.size()));
    std::cout << '}' << std::endl;
    release();
  }

 private:
  void print(std::string text) {
    std::lock_guard l(mutex_);
    if (!released_) {
      held_bytes_ += text.size() + 1;
      held_.push_back(std::move(text));
      if (held_bytes_ > kHeldBytes) release();
      return;
    }
    std::cout << text << std::endl;
  }
  // Holds the mutex.
  void release() {
    released_ = true;
    for (auto& h : held_) std::cout << h << '\n';
    std::cout.flush();
    held_.clear();
    held_.shrink_to_fit();
    held_bytes_ = 0;
  }

  std::mutex mutex_;
  bool released_ = false;
  std::vector<std::string> held_;
  std::size_t held_bytes_ = 0;
};

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Reply> reply;
};

Reply call(Dispatcher& d, std::string name, Json args) {
  auto w = std::make_shared<Waiter>();
  Invoke inv;
  inv.name = std::move(name);
  inv.payload = std::move(args);
  inv.respond = [w](Reply r) {
    std::lock_guard l(w->m);
    w->reply = std::move(r);
    w->cv.notify_all();
  };
  d.submit(std::move(inv));
  std::unique_lock l(w->m);
  w->cv.wait(l, [&] { return w->reply.has_value(); });
  return std::move(*w->reply);
}

// Held by whichever way out comes first, and never released: the other one must not end the process
// while the first is still reaping.
std::mutex exiting;

// Ctrl-C or a kill must not leave a started Flutter run behind: the runs live in process groups of
// their own and would outlive this process.
void stop_runs_on_termination_signal(AppContext& ctx, const sigset_t& signals) {
  std::thread([&ctx, signals] {
    int sig = 0;
    if (sigwait(&signals, &sig) != 0) return;
    exiting.lock();
    ctx.stop_child_processes();
    std::cout.flush();
    _exit(128 + sig);
  }).detach();
}

int usage() {
  std::cerr << "usage: zorv-invoke [--data-dir DIR] [--wait SECONDS] COMMAND [ARGS_JSON]\n"
               "       zorv-invoke [--data-dir DIR] [--wait SECONDS] < {\"cmd\":…,\"args\":…} lines\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::chrono::milliseconds> wait;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data-dir" && i + 1 < argc) {
      data_dir = argv[++i];
    } else if (a == "--wait" && i + 1 < argc) {
      try {
        wait = std::chrono::milliseconds(static_cast<long long>(std::stod(argv[++i]) * 1000));
      } catch (...) {
        return usage();
      }
    } else if (a == "-h" || a == "--help") {
      return usage();
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() > 2) return usage();

  // Blocked in every thread (children start with nothing blocked); one thread waits for them.
  sigset_t termination;
  sigemptyset(&termination);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&termination, sig);
  pthread_sigmask(SIG_BLOCK, &termination, nullptr);

  std::error_code ec;
  platform::load_dotenv(std::filesystem::current_path(ec));
  PrintingSink sink;
  SetupOptions opts{deployment_from_env(), data_dir, &sink};
  auto ctx = setup_app(opts);
  if (!ctx) {
    std::cerr << app_error_display(ctx.error()) << "\n";
    return 101;
  }
  stop_runs_on_termination_signal(**ctx, termination);
  const CommandTable table = build_command_table();
  int status = 0;
  {
    Dispatcher dispatcher(**ctx, table);
    if (!rest.empty()) {
      Json args = Json::object();
      if (rest.size() == 2) {
        args = Json::parse(rest[1], nullptr, false);
        if (args.is_discarded()) {
          std::cerr << "ARGS_JSON is not valid JSON\n";
          return 2;
        }
      }
      Reply r = call(dispatcher, rest[0], std::move(args));
      status = r.ok ? 0 : 1;
      sink.print_reply(std::move(r));
    } else {
      std::string line;
      while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Json req = Json::parse(line, nullptr, false);
        if (req.is_discarded() || !req.is_object() || !req.contains("cmd") || !req["cmd"].is_string()) {
          sink.print_reply(Reply::reject("zorv-invoke: expected {\"cmd\":…,\"args\":…}"));
          status = 1;
          continue;
        }
        Reply r = call(dispatcher, req["cmd"].get<std::string>(), req.value("args", Json::object()));
        if (!r.ok) status = 1;
        sink.print_reply(std::move(r));
      }
    }
    (*ctx)->runtime.wait_idle(wait);
  }
  // Tasks still running after --wait are not waited for, but the Flutter runs end with this process;
  // their readers get a moment to print the last lines and "stopped".
  exiting.lock();
  (*ctx)->stop_child_processes();
  (*ctx)->runtime.wait_idle(std::chrono::seconds(2));
  std::cout.flush();
  _exit(status);
}
