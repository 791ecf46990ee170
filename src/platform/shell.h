#pragma once
// The seam between the program and its window: what start-up hands the shell (plugins, the setup
// hook, the command handler, the context) and what it gets back. The GTK/WebKit window implements it
// in platform/shell/; a build without the window links the headless stand-in there instead.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/events.h"
#include "platform/ui_files.h"

namespace zorv::platform {

struct ShellIdentity {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;  // names the per-user data folder; set by the deployment
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string content;  // the page of the embedded UI the window opens
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
  bool dark_theme = false;
  bool overlay_title_bar = false;  // only where the platform's title bar supports it
  bool hidden_title = false;
};

// Native helpers the page may use beside the commands, registered in this order.
enum class ShellPlugin {
  Dialog,  // message, confirmation, open-file and save-file dialogs; replaces alert and confirm
  Opener,  // opens addresses with the system's handler; the link-click rule
};

// Everything the window is built from, made once on a thread of its own at start-up.
struct ShellContext {
  ShellIdentity identity;
  WindowConfig window;
  const EmbeddedUi* ui = nullptr;
  std::optional<std::string> dev_server_url;  // development builds load the UI from here instead
  std::vector<std::string> permissions;       // plugin commands the page may call, "plugin:dialog|open"…
};

// One command the page invoked. respond, with the answer's JSON text, may be called from any thread;
// the shell answers the page exactly once, on the UI thread. A text over kLargeReplyBytes is not
// handed to a script: the page fetches it gzip-compressed from the program's own scheme, once, by a
// one-time name. So is one over kRawReplyBytes that the page asked for unparsed (for a worker):
// handed to a script, such a text is parsed as the script's source on the page's thread, tens of
// milliseconds for half a megabyte; fetched, its compressed bytes cross in a chunk or a few.
struct ShellInvoke {
  std::string name;
  Json payload;
  std::function<void(bool ok, std::string json)> respond;
};
inline constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;
inline constexpr std::size_t kRawReplyBytes = std::size_t{64} << 10;

using SetupHook = std::function<Status(EventSink& events)>;
using CommandHandler = std::function<void(ShellInvoke)>;

struct ShellBuilder {
  std::vector<ShellPlugin> plugins;
  SetupHook setup;
  CommandHandler command_handler;
  // A listening socket (non-blocking) on which later starts on the same data folder ask the window to
  // come forward (platform/window_claim.h); -1 for none.
  int window_requests = -1;
};

struct ShellBuildError {
  enum class Where { Shell, Setup } where;
  std::string text;  // Setup: the hook's own start-up message; Shell: the shell's error description
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Runs the event loop on the calling (main) thread until the application exits; the exit status.
  virtual int run() = 0;
};

// Creates the window from the context and calls the setup hook once, before any event is processed.
std::expected<std::unique_ptr<Shell>, ShellBuildError> build_shell(ShellBuilder builder, ShellContext context);

// Why start-up failed, in a dialog of its own, for a user who started the program from a desktop and
// never sees its standard error stream; returns once they close it. Nothing shows where no window can
// (no display, the build without the window).
void show_startup_failure(const std::string& product_name, const std::string& message);

}  // namespace zorv::platform
