#pragma once
// A real AppContext on a temp data folder with a recording event sink, and a synchronous way to call
// commands through the real dispatcher.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/context.h"
#include "support/recording_sink.h"
#include "support/task_fixture.h"
#include "support/temp_dir.h"

namespace zorv::testing {

// Submits one invoke to a dispatcher and waits for its reply; nothing when none came in time. A reply
// the body wrote as text keeps it in `text` and has it read back into `value` as well.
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
  // Submits a command and returns at once; its reply comes through the future.
  std::future<Reply> submit(const std::string& name, Json args = Json::object());

 private:
  TempDir dir_;
  RecordingSink sink_;
  std::unique_ptr<AppContext> ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace zorv::testing
