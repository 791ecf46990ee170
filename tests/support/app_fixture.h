#pragma once
// A real AppContext on a temp data folder with a recording event sink, and a synchronous way to call
// commands through the real dispatcher.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/context.h"
#include "support/temp_dir.h"

namespace zorv::testing {

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingSink final : public platform::EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override;
  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> named(std::string_view name) const;
  // Waits until pred holds over the recorded events; false on time-out.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

// Poisons the database lock as a holder that failed would: every later lock reports it.
void poison_db_lock(AppState& state);

// Deployment values used by tests: never real keys or hosts.
Deployment test_deployment();

// Submits one invoke to a dispatcher and waits for its reply; nothing when none came in time.
std::optional<Reply> submit_and_wait(Dispatcher& dispatcher, Invoke invoke,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

class AppFixture {
 public:
  explicit AppFixture(Deployment d = test_deployment());
  ~AppFixture();

  AppContext& ctx() { return *ctx_; }
  RecordingSink& sink() { return sink_; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }
  // Calls a command through the real dispatcher and waits for its reply.
  Reply call(const std::string& name, Json args = Json::object(),
             std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  TempDir dir_;
  RecordingSink sink_;
  std::unique_ptr<AppContext> ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace zorv::testing
