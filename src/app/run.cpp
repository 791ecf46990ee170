#include "app/run.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include "app/commands.h"
#include "app/context.h"
#include "app/dispatch.h"
#include "platform/dotenv.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/window_claim.h"

namespace zorv {

namespace {

constexpr int kStartupFailure = 101;
// How long a second start waits for the running window to answer (it may still be starting, or
// closing) before it says that the window does not answer.
constexpr std::chrono::seconds kWindowAnswerWait{20};

Result<platform::ShellContext> generate_context(const Deployment& deployment) {
  platform::ShellContext c;
  c.identity = {"Zorv", ZORV_VERSION, "Zorv — Mobile Development Agent Platform", deployment.app_identifier};
  c.window.label = "main";
  c.window.title = "Zorv";
  c.window.content = "index.html";
  c.window.width = 1440;
  c.window.height = 900;
  c.window.min_width = 960;
  c.window.min_height = 640;
  c.window.centered = true;
  c.window.dark_theme = true;
  c.window.overlay_title_bar = true;
  c.window.hidden_title = true;
  c.ui = &platform::embedded_ui();
  // A test build opens its own test page instead of the start page.
  if (c.ui->test_build) c.window.content = std::string(c.ui->entry);
  if (!platform::find_ui_file(*c.ui, c.window.content))
    return fail("the embedded UI has no " + c.window.content);
#ifdef ZORV_UI_DEV_SERVER_URL
  c.dev_server_url = ZORV_UI_DEV_SERVER_URL;
#endif
  // Granted to the page: the dialogs (the confirmation too, which the replaced confirm needs) and
  // opening with the system's handler.
  c.permissions = {"plugin:dialog|message", "plugin:dialog|confirm", "plugin:dialog|open", "plugin:dialog|save",
                   "plugin:shell|open"};
  return c;
}

struct ContextJob {
  const Deployment* deployment;
  Result<platform::ShellContext> result = fail("not built");
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result = generate_context(*job->deployment);
  return nullptr;
}

// The context is built on a thread of its own with an 8 MiB stack, joined at once.
Result<platform::ShellContext> build_context(const Deployment& deployment) {
  ContextJob job{&deployment};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail("unable to create thread with 8MiB stack: " + os_error_text(rc));
  pthread_setname_np(thread, "zorv-context");
  pthread_join(thread, nullptr);
  if (!job.result) return fail("failed to create the generated shell context: " + job.result.error().text);
  return job.result;
}

[[noreturn]] void exit_startup(const std::string& message) {
  std::cerr << message << std::endl;
  platform::show_startup_failure("Zorv", message);
  std::exit(kStartupFailure);
}

// One window per data folder: two would each save their chats whole over the other's. A second start
// brings the running window forward and ends. Without a folder, or one that cannot be made, set-up
// reports the failure itself.
std::optional<platform::WindowClaim> claim_data_folder(const Deployment& deployment) {
  const auto dir = platform::app_data_dir(deployment.app_identifier);
  if (!dir) return std::nullopt;
  // Made private from the start, as set-up makes it: it will hold the database.
  std::error_code ec;
  if (dir->has_parent_path() && (std::filesystem::create_directories(dir->parent_path(), ec), ec)) return std::nullopt;
  if (!platform::create_dir(*dir, 0700) || !std::filesystem::is_directory(*dir, ec)) return std::nullopt;
  auto claim = platform::claim_window(*dir, kWindowAnswerWait);
  if (!claim) exit_startup("cannot take the data folder: " + app_error_display(claim.error()));
  if (auto* other = std::get_if<platform::OtherWindow>(&*claim)) {
    if (*other == platform::OtherWindow::Presented) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
    exit_startup("Zorv is already open on " + dir->string() + ", but its window does not answer.");
  }
  return std::move(std::get<platform::WindowClaim>(*claim));
}

}  // namespace

int run() {
  std::error_code ec;
  platform::load_dotenv(std::filesystem::current_path(ec));
  const Deployment deployment = deployment_from_env();
  auto claim = claim_data_folder(deployment);

  platform::ShellBuilder builder;
  builder.plugins = {platform::ShellPlugin::Dialog, platform::ShellPlugin::Opener};
  if (claim) builder.window_requests = claim->listener();

  // Built by the setup hook and alive until the process ends.
  std::unique_ptr<AppContext> app;
  CommandTable table = build_command_table();
  std::unique_ptr<Dispatcher> dispatcher;

  builder.setup = [&](platform::EventSink& events) -> Status {
    auto ctx = setup_app(SetupOptions{deployment, std::nullopt, &events});
    if (!ctx) return fail(std::move(ctx.error()));
    app = std::move(*ctx);
    dispatcher = std::make_unique<Dispatcher>(*app, table);
    return {};
  };
  builder.command_handler = [&](platform::ShellInvoke inv) {
    Invoke invoke;
    invoke.name = std::move(inv.name);
    invoke.payload = std::move(inv.payload);
    invoke.respond = [respond = std::move(inv.respond)](Reply r) {
      const bool ok = r.ok;
      respond(ok, std::move(r).take_wire_text());
    };
    dispatcher->submit(std::move(invoke));
  };

  auto context = build_context(deployment);
  if (!context) exit_startup(app_error_display(context.error()));

  auto shell = platform::build_shell(std::move(builder), std::move(*context));
  if (!shell) {
    if (shell.error().where == platform::ShellBuildError::Where::Setup) exit_startup(shell.error().text);
    exit_startup("error while running Zorv: " + shell.error().text);
  }
  const int status = (*shell)->run();
  // The window is gone: a start from now on waits for the folder's lock, which ends with this process.
  if (claim) claim->stop_listening();
  // The application has exited: end the process now rather than wait for commands or background tasks
  // still running (a push, an agent turn); what they wrote is already committed or renamed into place.
  // The commands agent tasks run, Flutter runs and SDK set-up tools would run on without anyone reading
  // them: they are stopped first (the agents' within a few seconds: a command gets its grace to end).
  if (app) app->stop_for_exit(std::chrono::seconds(5));
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace zorv
