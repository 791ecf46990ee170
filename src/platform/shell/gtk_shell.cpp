// The Linux window: GTK 3 with a WebKitGTK web view showing the embedded UI from our own URI scheme,
// the invoke channel, events, and the dialog and opener plugins.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <atomic>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/growing_text.h"
#include "platform/http.h"
#include "platform/opener.h"
#include "platform/page_queue.h"
#include "platform/shell.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/dialogs.h"
#include "platform/shell/present.h"
#include "platform/shell_rules.h"
#include "platform/window_claim.h"

namespace zorv::platform {

namespace {

// Pages of our own scheme run only our own scripts and styles and reach nothing outside the program.
// Inline styles stay allowed because diagram and formula renderers set them at run time. Frames may
// show only this machine's loopback servers (a Flutter web preview).
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; media-src 'self' blob:; object-src 'none'; frame-src http://127.0.0.1:*; "
    "worker-src 'self' blob:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr const char* kMessageChannel = "zorv";
// Events that make a batch go at once, and how long a smaller batch waits for more.
constexpr std::size_t kMaxBatchEvents = 512;
constexpr guint kBatchWaitMs = 8;
// The longest the main thread runs posted work before the window gets a turn.
constexpr gint64 kDrainSliceUs = 4000;
// The page's answer comes once it has drawn a frame after the batch (see the bridge's emitAll).
constexpr const char* kEmitBatch = "if (window.__ZORV_BRIDGE__) return window.__ZORV_BRIDGE__.emitAll(names, jsons);";

std::string json_text(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Runs functions on the GTK main thread, in the order they were posted, from any thread.
class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
 public:
  // key names a growing text block: a function still waiting with the same key is dropped, since
  // the later one carries all it had.
  void post(std::function<void()> fn, std::string key = {}) {
    {
      std::lock_guard l(mutex_);
      if (closed_) return;
      auto dropped = std::make_shared<bool>(false);
      if (!key.empty()) {
        auto [it, fresh] = pending_blocks_.try_emplace(key, dropped);
        if (!fresh) {
          *it->second = true;
          it->second = dropped;
        }
      }
      items_.push_back({std::move(fn), std::move(key), std::move(dropped), nullptr});
      if (scheduled_) return;
      scheduled_ = true;
    }
    schedule();
  }
  // A line of a run's log joins the lines of its run posted last, while nothing was posted after them,
  // so a tool that prints faster than this thread drains holds no more lines than the page keeps.
  void post_log_line(std::string run, std::string json, std::function<void(WaitingLines&)> deliver) {
    {
      std::lock_guard l(mutex_);
      if (closed_) return;
      if (!items_.empty() && items_.back().lines && items_.back().lines->run == run) {
        items_.back().lines->add(std::move(json));
        return;
      }
      auto lines = std::make_shared<WaitingLines>(WaitingLines{std::move(run), {}, 0});
      lines->add(std::move(json));
      items_.push_back({[lines, deliver = std::move(deliver)] { deliver(*lines); }, {},
                        std::make_shared<bool>(false), lines});
      if (scheduled_) return;
      scheduled_ = true;
    }
    schedule();
  }
  void schedule() {
    // Always through an idle source, even on the main thread, so answers never run inside the caller.
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainThreadQueue::drain_cb, new std::shared_ptr<MainThreadQueue>(shared_from_this()),
                    [](gpointer p) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(p); });
  }
  void close() {
    std::lock_guard l(mutex_);
    closed_ = true;
    items_.clear();
    drained_ = nullptr;
  }
  // Runs on the main thread after each drain, once its functions have run.
  void on_drained(std::function<void()> fn) {
    std::lock_guard l(mutex_);
    drained_ = std::move(fn);
  }

 private:
  static gboolean drain_cb(gpointer p) {
    (*static_cast<std::shared_ptr<MainThreadQueue>*>(p))->drain();
    return G_SOURCE_REMOVE;
  }
  struct Item {
    std::function<void()> fn;
    std::string key;
    std::shared_ptr<bool> dropped;
    std::shared_ptr<WaitingLines> lines;  // set for a run's log lines, which later lines may join
  };
  void drain() {
    std::deque<Item> items;
    std::function<void()> drained;
    {
      std::lock_guard l(mutex_);
      items.swap(items_);
      pending_blocks_.clear();
      drained = drained_;
      // Still scheduled: what is posted while this drain runs waits for the one after it.
    }
    // A flood posted from other threads is worked off in slices, so the window (and the page's
    // frames, which wait for it) still get their turn.
    const gint64 until = g_get_monotonic_time() + kDrainSliceUs;
    while (!items.empty()) {
      Item item = std::move(items.front());
      items.pop_front();
      if (!*item.dropped) item.fn();
      if (!items.empty() && g_get_monotonic_time() >= until) break;
    }
    if (drained) drained();
    {
      std::lock_guard l(mutex_);
      if (closed_) return;
      std::move(items_.begin(), items_.end(), std::back_inserter(items));
      items_.swap(items);
      if (items_.empty()) {
        scheduled_ = false;
        return;
      }
    }
    // The rest, and whatever came meanwhile, runs once the window has had its turn: below GTK's
    // redraw and the web view's messages, which a source of default priority always ready starves.
    // A post that finds nothing scheduled goes at default priority again.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &MainThreadQueue::drain_cb, new std::shared_ptr<MainThreadQueue>(shared_from_this()),
                    [](gpointer p) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(p); });
  }

  std::mutex mutex_;
  std::deque<Item> items_;
  std::unordered_map<std::string, std::shared_ptr<bool>> pending_blocks_;
  bool scheduled_ = false;
  bool closed_ = false;
  std::function<void()> drained_;
};

class GtkShell;

// Events from commands and tasks, on any thread, delivered to the page on the main thread in order.
class ShellEventSink final : public EventSink {
 public:
  ShellEventSink(std::shared_ptr<MainThreadQueue> q, GtkShell* s) : queue_(std::move(q)), shell_(s) {}
  void emit(std::string_view name, const Json& payload) override;
  void append(std::string_view name, const Json& payload, const TextPiece& piece) override;
  void end_stream(std::string_view block) override;

 private:
  // Pieces of one stream posted to the window and not yet delivered. A later piece joins them
  // instead of being posted too, so a page that falls behind gets fewer, larger pieces.
  struct WaitingPieces {
    std::string name;
    std::string key;  // the block, as the page's bridge names it
    Json payload;
    std::string text;
    std::size_t offset = 0;
  };
  std::shared_ptr<MainThreadQueue> queue_;
  GtkShell* shell_;
  std::mutex waiting_mutex_;
  std::unordered_map<std::string, std::shared_ptr<WaitingPieces>> waiting_;
};

class GtkShell final : public Shell {
 public:
  GtkShell(ShellBuilder b, ShellContext c) : builder_(std::move(b)), context_(std::move(c)) {
    sink_ = std::make_unique<ShellEventSink>(queue_, this);
    queue_->on_drained([this] { schedule_flush(); });
    unsigned char key[24];
    randombytes_buf(key, sizeof key);
    invoke_key_.resize(sizeof key * 2 + 1);
    sodium_bin2hex(invoke_key_.data(), invoke_key_.size(), key, sizeof key);
    invoke_key_.pop_back();
  }
  ~GtkShell() override {
    queue_->close();
    batch_gate_->shell = nullptr;
    if (flush_source_ != 0) g_source_remove(flush_source_);
  }

  std::expected<void, ShellBuildError> build();
  int run() override {
    gtk_main();
    queue_->close();
    return 0;
  }

  // Plain events wait in batches of at most kMaxBatchEvents. One batch at a time goes to the page,
  // the next once the page has drawn a frame after it, so a flood (a build's log) never keeps the
  // page from drawing; anything else bound for the page queues behind the waiting events, so the
  // page sees everything in the order it was posted.
  void deliver_event(const std::string& name, const std::string& json);
  void deliver_log_lines(const std::string& name, WaitingLines& lines);
  void send_batch();
  // Events that arrive one at a time (a tool's log) still go over together: the batch waits a few
  // milliseconds for more before it is handed to the page.
  void schedule_flush();
  guint flush_source_ = 0;
  // An event of a growing text block: only the part the page lacks goes; its bridge rebuilds the rest.
  void deliver_growing(const std::string& name, const std::string& key, Json payload);
  void forget_task(const std::string& task_id) { sent_texts_.forget_task(task_id); }
  // Pieces of a streamed text: only they travel, and the bridge rebuilds the whole text.
  void deliver_pieces(const std::string& block, const std::string& name, const std::string& key, Json payload,
                      std::string_view pieces, std::size_t offset);
  void end_page_stream(const std::string& block) { page_streams_.erase(block); }

 private:
  static ShellBuildError shell_error(std::string text) { return {ShellBuildError::Where::Shell, std::move(text)}; }
  bool dev_server() const { return context_.dev_server_url.has_value(); }
  // Only the test build, and only when WebKitWebDriver started it (it names its inspector server),
  // lets WebDriver drive the window; the program users run never does.
  bool automated() const {
    return context_.ui && context_.ui->test_build && g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  }
  bool page_is_own() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && is_own_page(uri, dev_server());
  }
  bool has_plugin(ShellPlugin p) const {
    return std::find(builder_.plugins.begin(), builder_.plugins.end(), p) != builder_.plugins.end();
  }
  bool permitted(const std::string& cmd) const {
    return std::find(context_.permissions.begin(), context_.permissions.end(), cmd) != context_.permissions.end();
  }

  void create_window();
  // Later starts on the same data folder ask, on this socket, that the window come forward.
  void listen_for_window_requests(int listener);
  void bring_forward();
  void create_web_view();
  void allow_automation(WebKitWebContext* web);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  void set_window_icons();
  // Closes the window, after a confirmation when the page says something is unsaved.
  void ask_page_to_close();
  void on_script_message(JSCValue* value);
  void handle_plugin(const std::string& cmd, const Json& args, const std::function<void(bool, Json)>& respond);
  // packed: the text gzip-compressed, for a large reply (empty when it is not compressed).
  void settle(std::uint64_t generation, double id, bool ok, std::string json, std::string packed);
  void serve_reply(WebKitURISchemeRequest* request, std::string_view name);
  void call_page(const char* body, GVariant* args);
  void send_call(const char* body, GVariant* args);
  void serve(WebKitURISchemeRequest* request);

  ShellBuilder builder_;
  ShellContext context_;
  std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
  std::unique_ptr<ShellEventSink> sink_;
  std::string invoke_key_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // When the window was asked to close and the question is not settled yet (monotonic µs), or 0.
  gint64 close_asked_at_ = 0;
  // The user is being asked whether to close without saving.
  bool close_confirming_ = false;
  // Bumped each time a new page commits; answers meant for an earlier page are dropped.
  std::uint64_t page_generation_ = 0;
  // What the current page has of each growing text block (main thread only).
  SentTexts sent_texts_;
  std::uint64_t sent_texts_generation_ = 0;
  // Texts streamed in pieces, whole so far: a page that missed the start (it loaded while the text
  // streamed) is sent the whole text once (main thread only).
  struct PageStream {
    std::string text;
    std::optional<std::uint64_t> page;  // the page generation that has it so far
  };
  std::unordered_map<std::string, PageStream> page_streams_;
  // Large replies waiting for the page to fetch them, by one-time name (main thread only); a new page
  // drops them.
  struct LargeReply {
    std::uint64_t page = 0;
    std::string body;
    bool gzipped = false;
  };
  std::unordered_map<std::string, LargeReply> large_replies_;
  // Events waiting for the page, and the calls that came while they waited.
  PageQueue page_queue_;
  // Batches sent to the current page and not yet answered; outlives the shell for late answers.
  struct BatchGate {
    GtkShell* shell = nullptr;
    std::uint64_t page = 0;
    int in_flight = 0;
  };
  std::shared_ptr<BatchGate> batch_gate_ = std::make_shared<BatchGate>(BatchGate{this});
};

void ShellEventSink::emit(std::string_view name, const Json& payload) {
  if (auto key = growing_block_key(name, payload)) {
    queue_->post([shell = shell_, name = std::string(name), key = *key, payload]() mutable {
                   shell->deliver_growing(name, key, std::move(payload));
                 },
                 *key);
    return;
  }
  if (auto run = log_line_run(name, payload)) {
    queue_->post_log_line(std::move(*run), json_text(payload), [shell = shell_, name = std::string(name)](WaitingLines& lines) {
      shell->deliver_log_lines(name, lines);
    });
    return;
  }
  auto ended = ended_task(name, payload);
  queue_->post([shell = shell_, name = std::string(name), json = json_text(payload), ended = std::move(ended)] {
    shell->deliver_event(name, json);
    if (ended) shell->forget_task(*ended);
  });
}

void ShellEventSink::append(std::string_view name, const Json& payload, const TextPiece& p) {
  auto key = growing_block_key(name, payload);
  if (!key || p.member != "content") {
    EventSink::append(name, payload, p);  // not a block the bridge grows: the whole text goes
    return;
  }
  std::lock_guard l(waiting_mutex_);
  const std::string block(p.block);
  if (auto it = waiting_.find(block); it != waiting_.end() && it->second->offset + it->second->text.size() == p.offset) {
    it->second->text.append(p.piece);
    return;
  }
  auto waiting = std::make_shared<WaitingPieces>(
      WaitingPieces{std::string(name), std::move(*key), payload, std::string(p.piece), p.offset});
  waiting_[block] = waiting;
  queue_->post([this, block, waiting] {
    {
      std::lock_guard taken(waiting_mutex_);
      if (auto it = waiting_.find(block); it != waiting_.end() && it->second == waiting) waiting_.erase(it);
    }
    shell_->deliver_pieces(block, waiting->name, waiting->key, std::move(waiting->payload), waiting->text,
                           waiting->offset);
  });
}

void ShellEventSink::end_stream(std::string_view block) {
  queue_->post([shell = shell_, block = std::string(block)] { shell->end_page_stream(block); });
}

std::expected<void, ShellBuildError> GtkShell::build() {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(shell_error(fmt::format("failed to initialise GTK: cannot open display {}", display ? display : "")));
  }
  g_set_application_name(context_.identity.product_name.c_str());
  if (context_.window.dark_theme)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  create_window();
  if (builder_.window_requests >= 0) listen_for_window_requests(builder_.window_requests);

  // The setup hook runs once, on the main thread, before any event is processed.
  if (builder_.setup) {
    auto ok = builder_.setup(*sink_);
    if (!ok) return std::unexpected(ShellBuildError{ShellBuildError::Where::Setup, app_error_display(ok.error())});
  }

  create_web_view();
  const std::string start = context_.dev_server_url
                                ? *context_.dev_server_url
                                : fmt::format("{}/{}", kUiOrigin, context_.window.content);
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  return {};
}

void GtkShell::listen_for_window_requests(int listener) {
  g_unix_fd_add(listener, G_IO_IN, +[](gint fd, GIOCondition, gpointer self) -> gboolean {
    auto connection = accept_window_request(fd);
    if (!connection) return G_SOURCE_CONTINUE;
    // The request's few bytes may follow the connection a little later; each is read as it comes.
    struct Pending {
      GtkShell* shell;
      UniqueFd connection;
      std::string so_far;
    };
    auto* pending = new Pending{static_cast<GtkShell*>(self), std::move(connection), {}};
    g_unix_fd_add_full(G_PRIORITY_DEFAULT, pending->connection.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                       +[](gint conn, GIOCondition, gpointer data) -> gboolean {
                         auto* p = static_cast<Pending*>(data);
                         switch (read_window_request(conn, p->so_far)) {
                           case WindowRequest::Incomplete: return G_SOURCE_CONTINUE;
                           case WindowRequest::Present:
                             p->shell->bring_forward();
                             answer_window_request(conn);
                             return G_SOURCE_REMOVE;
                           case WindowRequest::Refused: return G_SOURCE_REMOVE;
                         }
                         return G_SOURCE_REMOVE;
                       },
                       pending, +[](gpointer data) { delete static_cast<Pending*>(data); });
    return G_SOURCE_CONTINUE;
  }, this);
}

void GtkShell::bring_forward() {
  if (window_) present_window(GTK_WINDOW(window_));
}

void GtkShell::create_window() {
  const auto& w = context_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, w.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  // On a screen smaller than the window it would open past the screen's edges, the top bar's right
  // end and the status bar out of reach where no window manager moves it: it opens as large as the
  // screen's work area allows instead, never below its minimum. The monitor is the one GTK centres on.
  int width = w.width, height = w.height;
  if (GdkDisplay* display = gdk_display_get_default(); display && gdk_display_get_n_monitors(display) > 0) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, gdk_display_get_n_monitors(display) / 2), &area);
    if (area.width > 0 && area.height > 0) {
      width = std::max(std::min(width, area.width), w.min_width);
      height = std::max(std::min(height, area.height), w.min_height);
    }
  }
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (w.centered) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  // The overlay title bar with a hidden title needs a title bar that supports it; GTK's on X does not.
  set_window_icons();
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  // Closing the window asks the page what the user has not saved; with something unsaved a
  // confirmation decides. A page that has not answered an earlier close for a few seconds (hung)
  // does not keep the window open.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* shell = static_cast<GtkShell*>(self);
                     const gint64 now = g_get_monotonic_time();
                     if (!shell->view_ || !shell->page_is_own()) return FALSE;
                     if (shell->close_confirming_) return TRUE;
                     if (shell->close_asked_at_ != 0) return now - shell->close_asked_at_ > 5 * G_USEC_PER_SEC ? FALSE : TRUE;
                     shell->close_asked_at_ = now;
                     shell->ask_page_to_close();
                     return TRUE;
                   }),
                   this);
}

void GtkShell::ask_page_to_close() {
  // Awaited: the page first writes the saves still waiting for a quiet moment (a draft, a chat).
  static constexpr const char* kUnsaved =
      "try { const s = await window.__zorvUnsaved?.(); return typeof s === 'string' ? s : ''; } catch { return ''; }";
  webkit_web_view_call_async_javascript_function(
      view_, kUnsaved, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        std::string unsaved;
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
          if (jsc_value_is_string(v)) {
            gchar* text = jsc_value_to_string(v);
            unsaved = text;
            g_free(text);
          }
          g_object_unref(v);
        }
        if (unsaved.empty()) {
          gtk_widget_destroy(shell->window_);
          return;
        }
        const Json args = {{"message", unsaved},
                           {"title", "Close " + shell->context_.identity.product_name + " without saving?"},
                           {"kind", "warning"},
                           {"okLabel", "Close without saving"},
                           {"cancelLabel", "Keep editing"}};
        shell->close_confirming_ = true;
        run_dialog_command(GTK_WINDOW(shell->window_), "confirm", args, shell->context_.identity.product_name,
                           [shell](bool ok, Json close) {
                             shell->close_asked_at_ = 0;
                             shell->close_confirming_ = false;
                             if (ok && close == true) gtk_widget_destroy(shell->window_);
                           });
      },
      this);
}

void GtkShell::set_window_icons() {
  GList* icons = nullptr;
  // The 256-pixel one is the 128 one on a screen at scale 2, where the 128 one would be blown up.
  for (const char* path : {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"}) {
    const PackedUiFile* f = context_.ui ? find_ui_file(*context_.ui, path) : nullptr;
    if (!f) continue;
    auto bytes = inflate_file(*f);
    if (!bytes) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pix));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
  g_list_free_full(icons, g_object_unref);
}

namespace {

// The web view makes the program's own proxy choice: the preview on loopback goes direct (the engine
// would send it to the environment's proxy), and what the previewed app fetches from outside goes
// through the proxy as the program's own requests do.
void use_the_programs_proxy_choice(WebKitWebContext* web) {
  const auto proxies = environment_proxies();
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(web);
  if ((proxies.http.empty() && proxies.https.empty()) || std::ranges::count(proxies.spared, "*") > 0) {
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    return;
  }
  std::vector<const char*> spared;
  for (const auto& host : proxies.spared) spared.push_back(host.c_str());
  spared.push_back(nullptr);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, spared.data());
  if (!proxies.http.empty()) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", proxies.http.c_str());
  if (!proxies.https.empty()) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", proxies.https.c_str());
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace

void GtkShell::create_web_view() {
  WebKitWebContext* web = webkit_web_context_new();
  use_the_programs_proxy_choice(web);
  webkit_web_context_register_uri_scheme(
      web, std::string(kUiScheme).c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkShell*>(self)->serve(request); }, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kUiScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kUiScheme).c_str());

  std::vector<std::string> origins{std::string(kUiOrigin)};
  std::vector<std::string> patterns{std::string(kUiOrigin) + "/*"};
  if (dev_server()) {
    // Script patterns cannot name a port: the script itself checks the whole origin.
    origins.emplace_back(kDevServerOrigin);
    patterns.emplace_back("http://localhost/*");
  }
  std::vector<const char*> allow;
  for (const auto& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = bridge_script(invoke_key_, context_.identity, builder_.plugins, origins);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);
  g_signal_connect(content, (std::string("script-message-received::") + kMessageChannel).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     static_cast<GtkShell*>(self)->on_script_message(webkit_javascript_result_get_js_value(result));
                   }),
                   this);

  if (automated()) allow_automation(web);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                       "is-controlled-by-automation", automated() ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(web);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, dev_server());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (context_.ui && context_.ui->test_build) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (!composites("/dev/dri")) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The program has one window: requests for new ones are refused.
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // The view shows only the program's page: a file dropped from a file manager, or a link without a
  // target, must not replace it (and lose what is unsaved there). Links meant for the browser go
  // there from the page's click handler.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (uri && may_load_in_view(uri, static_cast<GtkShell*>(self)->dev_server())) return FALSE;
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);
  // The page (or WebDriver ending its session) closing the one view ends the program.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     gtk_widget_destroy(static_cast<GtkShell*>(self)->window_);
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto* shell = static_cast<GtkShell*>(self);
                     ++shell->page_generation_;
                     shell->large_replies_.clear();
                   }),
                   this);
  // The page names what the window shows (the open project); without a page title the
  // configured one stands.
  g_signal_connect(view_, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     const char* title = webkit_web_view_get_title(view);
                     const bool named = title != nullptr && *title != '\0';
                     gtk_window_set_title(GTK_WINDOW(shell->window_), named ? title : shell->context_.window.title.c_str());
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

void GtkShell::allow_automation(WebKitWebContext* web) {
  webkit_web_context_set_automation_allowed(web, TRUE);
  g_signal_connect(web, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context_.identity.product_name.c_str());
  unsigned v[3] = {0, 0, 0};
  std::sscanf(shell->context_.identity.version.c_str(), "%u.%u.%u", &v[0], &v[1], &v[2]);
  webkit_application_info_set_version(info, v[0], v[1], v[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the one view the program has; it never gets another.
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) -> WebKitWebView* {
                     return static_cast<GtkShell*>(s)->view_;
                   }),
                   shell);
}

namespace {

// Answers a request of our scheme with `body`, handed over without a copy.
void finish_request(WebKitURISchemeRequest* request, bool found, std::string body, const std::string& content_type) {
  std::string* bytes = new std::string(found ? std::move(body) : std::string("Not Found"));
  GBytes* gbytes = g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_status(response, found ? 200 : 404, found ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // Headers given here replace the response's own, so the content type goes in them too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, content_type.c_str(), nullptr);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// A large reply crosses to the page gzip-compressed: the engine hands the page's thread every byte
// fetched from our scheme, by a page or by its worker (about a second for 30 MB), and the page
// inflates the reply as it streams in. The fastest level: a large project's map shrinks twentyfold.
// Empty when it cannot be compressed; the text then goes as it is.
std::string gzip_text(std::string_view text) {
  if (text.size() > UINT_MAX) return {};
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

void GtkShell::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const PackedUiFile* file = nullptr;
  if (uri && is_own_page(uri, false) && context_.ui) {
    gchar* path = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
    const std::string_view p = path ? path : "";
    if (p.starts_with(kReplyPath)) {
      const std::string name(p.substr(kReplyPath.size()));
      g_free(path);
      serve_reply(request, name);
      return;
    }
    if (path) file = find_ui_file(*context_.ui, path);
    g_free(path);
  }
  Result<std::string> body = file ? inflate_file(*file) : fail("not found");
  const bool found = body.has_value();
  finish_request(request, found, found ? std::move(*body) : std::string(),
                 found ? std::string(file->content_type) : "text/plain");
}

void GtkShell::serve_reply(WebKitURISchemeRequest* request, std::string_view name) {
  // Only the page that asked, in this window, gets the reply, and only once.
  auto it = large_replies_.find(std::string(name));
  const bool found = it != large_replies_.end() && it->second.page == page_generation_ && page_is_own() &&
                     webkit_uri_scheme_request_get_web_view(request) == view_;
  std::string body;
  bool gzipped = false;
  if (it != large_replies_.end()) {
    body = std::move(it->second.body);
    gzipped = it->second.gzipped;
    large_replies_.erase(it);
  }
  finish_request(request, found, std::move(body), !found ? "text/plain" : gzipped ? "application/gzip" : "application/json");
}

void GtkShell::on_script_message(JSCValue* value) {
  // Only our own pages, carrying this process's key, may reach native code; anything else is dropped
  // without an answer.
  if (!page_is_own() || !value || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  Json message = Json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!message.is_object()) return;
  auto key = message.find("key");
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (key == message.end() || !key->is_string() || id == message.end() || !id->is_number() || cmd == message.end() ||
      !cmd->is_string())
    return;
  const auto& sent_key = key->get_ref<const std::string&>();
  if (sent_key.size() != invoke_key_.size() || sodium_memcmp(sent_key.data(), invoke_key_.data(), invoke_key_.size()) != 0)
    return;
  Json args = message.contains("args") ? message["args"] : Json::object();
  auto raw = message.find("raw");
  const std::size_t fetched_from = raw != message.end() && raw->is_boolean() && raw->get<bool>() ? kRawReplyBytes : kLargeReplyBytes;
  const double request_id = id->get<double>();
  const std::uint64_t generation = page_generation_;
  auto answered = std::make_shared<std::atomic_bool>(false);
  std::function<void(bool, std::string)> respond = [this, queue = queue_, generation, request_id, answered,
                                                     fetched = !dev_server(), fetched_from](bool ok, std::string json) {
    if (answered->exchange(true)) return;
    // Compressed here, on the answering thread, not on the window's.
    std::string packed;
    if (fetched && json.size() > fetched_from) packed = gzip_text(json);
    if (!packed.empty()) json.clear();
    queue->post([this, generation, request_id, ok, json = std::move(json), packed = std::move(packed)]() mutable {
      settle(generation, request_id, ok, std::move(json), std::move(packed));
    });
  };
  std::string name = cmd->get<std::string>();
  if (name.starts_with("plugin:")) {
    handle_plugin(name, args, [respond](bool ok, Json v) { respond(ok, json_text(v)); });
    return;
  }
  if (!builder_.command_handler) {
    respond(false, json_text(Json(fmt::format("Command {} not found", name))));
    return;
  }
  builder_.command_handler(ShellInvoke{std::move(name), std::move(args), std::move(respond)});
}

void GtkShell::handle_plugin(const std::string& cmd, const Json& args, const std::function<void(bool, Json)>& respond) {
  const bool test_build = context_.ui && context_.ui->test_build;
  if (test_build && cmd == "plugin:e2e|append") {
    // The end-to-end test's page asks for a text streamed in pieces from another thread, as a
    // model's reply is.
    const std::string name = args.value("event", std::string("worker-event"));
    const std::string block = args.value("block", std::string("e2e/1"));
    const Json payload = args.value("payload", Json::object());
    const std::vector<std::string> pieces = args.value("pieces", std::vector<std::string>{});
    std::thread([sink = sink_.get(), name, block, payload, pieces] {
      std::size_t offset = 0;
      for (const auto& p : pieces) {
        sink->append(name, payload, {block, "content", p, offset});
        offset += p.size();
      }
      sink->end_stream(block);
    }).detach();
    respond(true, Json(nullptr));
    return;
  }
  const bool test_hook = test_build && cmd == "plugin:e2e|emit";
  if (test_hook) {
    // The end-to-end test's page asks for events sent from another thread, as a task would.
    const std::string name = args.value("event", std::string("e2e-event"));
    const Json payloads = args.value("payloads", Json::array());
    std::thread([sink = sink_.get(), name, payloads] {
      for (const auto& p : payloads) sink->emit(name, p);
    }).detach();
    respond(true, Json(nullptr));
    return;
  }
  const bool dialog = cmd.starts_with("plugin:dialog|") && has_plugin(ShellPlugin::Dialog);
  const bool opener = cmd == "plugin:shell|open" && has_plugin(ShellPlugin::Opener);
  if (!dialog && !opener) {
    respond(false, Json(fmt::format("Command {} not found", cmd)));
    return;
  }
  if (!permitted(cmd)) {
    respond(false, Json(fmt::format("{} not allowed", cmd)));
    return;
  }
  if (dialog) {
    run_dialog_command(GTK_WINDOW(window_), std::string_view(cmd).substr(std::string_view("plugin:dialog|").size()), args,
                       context_.identity.product_name, respond);
    return;
  }
  const std::string path = args.is_object() ? args.value("path", std::string()) : std::string();
  if (!is_openable_url(path)) {
    respond(false, Json("only http, https, mailto and tel addresses can be opened"));
    return;
  }
  auto opened = open_in_browser(path);
  if (opened) respond(true, Json(nullptr));
  else respond(false, Json(app_error_display(opened.error())));
}

void GtkShell::call_page(const char* body, GVariant* args) {
  if (!page_queue_.empty()) {
    // What was posted before goes first: the call waits its turn behind the waiting events.
    std::shared_ptr<GVariant> owned(g_variant_ref_sink(args), g_variant_unref);
    page_queue_.push_call([this, body, owned] {
      if (page_is_own()) send_call(body, owned.get());
    });
    return;
  }
  send_call(body, args);
}

void GtkShell::send_call(const char* body, GVariant* args) {
  // The engine only reads the arguments and never takes a floating reference: held here and let go
  // after the call, or every reply's text would stay in memory for good.
  std::unique_ptr<GVariant, decltype(&g_variant_unref)> held(g_variant_ref_sink(args), g_variant_unref);
  webkit_web_view_call_async_javascript_function(
      view_, body, -1, held.get(), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (v) g_object_unref(v);
        if (error) g_error_free(error);
      },
      nullptr);
}

void GtkShell::settle(std::uint64_t generation, double id, bool ok, std::string json, std::string packed) {
  if (generation != page_generation_ || !page_is_own()) return;
  if (!packed.empty() || (json.size() > kLargeReplyBytes && !dev_server())) {
    // WebKit reads the fetched body as JSON; the same text as a script's argument would be parsed as
    // a script first.
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    std::string name(sizeof bytes * 2 + 1, '\0');
    sodium_bin2hex(name.data(), name.size(), bytes, sizeof bytes);
    name.pop_back();
    const bool gzipped = !packed.empty();
    large_replies_[name] = LargeReply{page_generation_, gzipped ? std::move(packed) : std::move(json), gzipped};
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert_value(&dict, "id", g_variant_new_double(id));
    g_variant_dict_insert_value(&dict, "ok", g_variant_new_double(ok ? 1 : 0));
    g_variant_dict_insert_value(&dict, "name", g_variant_new_string(name.c_str()));
    call_page("if (window.__ZORV_BRIDGE__) window.__ZORV_BRIDGE__.fetchReply(id, ok, name);", g_variant_dict_end(&dict));
    return;
  }
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "id", g_variant_new_double(id));
  g_variant_dict_insert_value(&dict, "ok", g_variant_new_double(ok ? 1 : 0));  // plain numbers and strings only
  g_variant_dict_insert_value(&dict, "json", g_variant_new_string(json.c_str()));
  call_page("if (window.__ZORV_BRIDGE__) window.__ZORV_BRIDGE__.settle(id, ok, json);", g_variant_dict_end(&dict));
}

void GtkShell::deliver_growing(const std::string& name, const std::string& key, Json payload) {
  if (!page_is_own()) return;
  if (sent_texts_generation_ != page_generation_) {
    sent_texts_ = SentTexts();  // a new page has nothing yet
    sent_texts_generation_ = page_generation_;
  }
  auto& content = payload["content"].get_ref<std::string&>();
  const std::size_t kept = sent_texts_.update(key, content);
  if (kept > 0) content.erase(0, kept);
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "name", g_variant_new_string(name.c_str()));
  g_variant_dict_insert_value(&dict, "json", g_variant_new_string(json_text(payload).c_str()));
  g_variant_dict_insert_value(&dict, "key", g_variant_new_string(key.c_str()));
  g_variant_dict_insert_value(&dict, "append", g_variant_new_double(kept > 0 ? 1 : 0));
  call_page("if (window.__ZORV_BRIDGE__) window.__ZORV_BRIDGE__.grow(name, json, key, append);", g_variant_dict_end(&dict));
}

void GtkShell::deliver_pieces(const std::string& block, const std::string& name, const std::string& key, Json payload,
                              std::string_view pieces, std::size_t offset) {
  PageStream& stream = page_streams_[block];
  if (offset < stream.text.size()) stream.text.resize(offset);
  stream.text.append(pieces);
  if (!page_is_own()) {
    stream.page.reset();
    return;
  }
  const bool append = offset > 0 && stream.page == page_generation_;
  stream.page = page_generation_;
  payload["content"] = append ? std::string(pieces) : stream.text;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "name", g_variant_new_string(name.c_str()));
  g_variant_dict_insert_value(&dict, "json", g_variant_new_string(json_text(payload).c_str()));
  g_variant_dict_insert_value(&dict, "key", g_variant_new_string(key.c_str()));
  g_variant_dict_insert_value(&dict, "append", g_variant_new_double(append ? 1 : 0));
  call_page("if (window.__ZORV_BRIDGE__) window.__ZORV_BRIDGE__.grow(name, json, key, append);", g_variant_dict_end(&dict));
}

void GtkShell::deliver_event(const std::string& name, const std::string& json) {
  if (!page_is_own()) return;
  page_queue_.push_event(name, json);
  if (page_queue_.waiting_events() >= kMaxBatchEvents && batch_gate_->in_flight == 0) send_batch();
}

void GtkShell::deliver_log_lines(const std::string& name, WaitingLines& lines) {
  if (!page_is_own()) return;
  for (auto& json : lines.jsons) {
    page_queue_.push_event(name, std::move(json), lines.run, std::exchange(lines.skipped, 0));
    if (page_queue_.waiting_events() >= kMaxBatchEvents && batch_gate_->in_flight == 0) send_batch();
  }
}

void GtkShell::schedule_flush() {
  if (page_queue_.empty() || flush_source_ != 0) return;
  flush_source_ = g_timeout_add(kBatchWaitMs, G_SOURCE_FUNC(+[](gpointer self) -> gboolean {
                                  auto* shell = static_cast<GtkShell*>(self);
                                  shell->flush_source_ = 0;
                                  if (shell->batch_gate_->in_flight == 0) shell->send_batch();
                                  return G_SOURCE_REMOVE;
                                }),
                                this);
}

// Sends the calls at the front and then one batch of events, if the page is still ours.
void GtkShell::send_batch() {
  auto next = page_queue_.take();
  for (auto& call : next.calls) call();
  const PageQueue::Batch& b = next.events;
  if (b.count == 0 || !page_is_own()) return;
  if (batch_gate_->page != page_generation_) *batch_gate_ = BatchGate{this, page_generation_, 0};
  ++batch_gate_->in_flight;
  const std::string names = "[" + b.names + "]";
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "names", g_variant_new_string(names.c_str()));
  g_variant_dict_insert_value(&dict, "jsons", g_variant_new_string(b.payloads.c_str()));
  struct Sent {
    std::shared_ptr<BatchGate> gate;
    std::uint64_t page;
  };
  // Held here and let go after the call, as in send_call: the engine never takes the floating reference.
  std::unique_ptr<GVariant, decltype(&g_variant_unref)> held(g_variant_ref_sink(g_variant_dict_end(&dict)), g_variant_unref);
  webkit_web_view_call_async_javascript_function(
      view_, kEmitBatch, -1, held.get(), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Sent> sent(static_cast<Sent*>(p));
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (v) g_object_unref(v);
        if (error) g_error_free(error);
        BatchGate& gate = *sent->gate;
        if (!gate.shell || gate.page != sent->page) return;  // the shell or the page it went to is gone
        if (--gate.in_flight == 0) gate.shell->send_batch();
      },
      new Sent{batch_gate_, page_generation_});
}

}  // namespace

void show_startup_failure(const std::string& product_name, const std::string& message) {
  if (!gdk_display_get_default() && !gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s could not start",
                                             product_name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), product_name.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

std::expected<std::unique_ptr<Shell>, ShellBuildError> build_shell(ShellBuilder builder, ShellContext context) {
  if (sodium_init() < 0) return std::unexpected(ShellBuildError{ShellBuildError::Where::Shell, "no random source"});
  auto shell = std::make_unique<GtkShell>(std::move(builder), std::move(context));
  auto built = shell->build();
  if (!built) return std::unexpected(built.error());
  return shell;
}

}  // namespace zorv::platform
