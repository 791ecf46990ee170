// Figures of the UI measured in the real program under Xvfb (compositing off), printed beside a
// reference measured in the same run. Nothing here asserts a speed: the checks only make sure each
// figure measured what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "platform/ui_files.h"
#include "screengraph/model.h"
#include "support/temp_dir.h"
#include "ui/figures.h"
#include "ui/journey.h"
#include "test_paths.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;


// Appends plain paragraphs, about 4 KB a frame, to a plain box kept at its end, for arguments[0] frames.
constexpr const char* kPlainStream = R"js(
const done = arguments[arguments.length - 1];
const frames = Math.max(2, arguments[0]);
let para = '';
while (para.length < 400) para += 'The screen shows a list of orders with a filter bar on top. ';
const box = document.createElement('div');
box.style.cssText = 'position:fixed;inset:80px 40px 40px 40px;overflow:auto;background:#000;color:#fff;z-index:50';
document.body.append(box);
const deltas = [];
let last = 0, n = 0, i = 0;
function frame(t) {
  if (last) deltas.push(t - last);
  last = t;
  for (let k = 0; k < 10; k++) { const p = document.createElement('p'); p.textContent = `${++n} ${para}`; box.append(p); }
  box.scrollTop = box.scrollHeight;
  if (++i < frames) requestAnimationFrame(frame);
  else { box.remove(); done(frameStats(deltas)); }
}
requestAnimationFrame(frame);
)js";

// Three figures come from one program run, each beside a reference from the same run: the shipped
// bundle's size, first contentful paint against a small page and a static page, and opening and
// scrolling a 5,000-message chat against plain rows. A fourth is the frames while a 1 MB reply
// streams in, against plain paragraphs added at the same rate.
TEST(UiFigures, StartUpBundleLongChatAndLongReply) {
  Journey j("figures");
  REQUIRE_JOURNEY(j);

  // The shipped files.
  const auto dist = std::filesystem::path(ZORV_SOURCE_DIR) / "ui" / "dist";
  // Every file of ui/dist counts toward the total, but only app.js is deflated; if no file has
  // that path, both main-chunk figures stay 0.
  auto files = platform::read_ui_folder(dist);
  ASSERT_TRUE(files);
  std::size_t total = 0, main_raw = 0, main_packed = 0;
  for (const auto& f : *files) {
    total += f.bytes.size();
    if (f.path == "app.js") {
      main_raw = f.bytes.size();
      main_packed = platform::deflate_bytes(f.bytes)->size();
    }
  }
  // Integer division truncates, so 1,500 bytes prints as 1 KB.
  report("main chunk", fmt::format("{} KB, {} KB compressed (zlib)", main_raw / 1024, main_packed / 1024));
  // 1048576 is 2^20, so this MB is binary, printed with two decimals.
  report("ui/dist", fmt::format("{:.2f} MB in {} files", total / 1048576.0, files->size()));

  // A saved chat of 5,000 messages and the project it belongs to.
  const auto project = j.make_project("demo_app");
  // The provider is set before the program starts, so the first view it shows does not depend on
  // set-up.
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  // Even i gives a user question keyed u<i>, odd i a finished answer of task t keyed t|text|<i>:
  // 2,500 of each. The last block, i = 4999, is an answer, which is what the check after opening
  // looks for.
  Json blocks = Json::array();
  for (int i = 0; i < 5000; ++i) {
    if (i % 2 == 0)
      blocks.push_back({{"key", fmt::format("u{}", i)}, {"kind", "user"}, {"text", fmt::format("Question {}", i)}, {"planMode", false}});
    else
      blocks.push_back({{"key", fmt::format("t|text|{}", i)}, {"kind", "text"}, {"taskId", "t"}, {"id", i},
                        {"content", fmt::format("Answer **{}**: the widget tree of this screen is fine; see `lib/main.dart`.", i)},
                        {"partial", false}});
  }
  // The blocks go as a JSON string wrapping {v: 1, blocks}; the id long-chat is what the hash
  // route below opens.
  j.invoke("chat_save", {{"id", "long-chat"}, {"projectPath", project.string()}, {"title", "Long chat"},
                         {"blocks", Json{{"v", 1}, {"blocks", blocks}}.dump()}});

  // A 1 MB reply in 4 KB pieces, then the completion.
  std::vector<std::string> chunks;
  // The sentence is 60 characters, so the loop stops at 7 copies: a 420-character paragraph.
  std::string paragraph;
  while (paragraph.size() < 400) paragraph += "The screen shows a list of orders with a filter bar on top. ";
  std::string piece;
  std::size_t sent = 0;
  int n = 0;
  // sent only grows when a piece is flushed, so the loop always ends right after a flush with
  // piece empty, after at least 1,048,576 bytes. Each numbered paragraph is about 427 characters,
  // so about 10 fit a 4 KB piece: about 246 pieces and 2,460 paragraphs, which is why the stream
  // is waited on until 2,400 paragraphs show.
  while (sent < (1u << 20)) {
    piece += fmt::format("{} {}\n\n", ++n, paragraph);
    if (piece.size() >= 4096) {
      sent += piece.size();
      chunks.push_back(openai_text(piece));
      piece.clear();
    }
  }
  // After every text piece comes the completion, then the SSE end marker that closes the stream.
  chunks.push_back(openai_text("<attempt_completion>\n<result>Long reply done</result>\n</attempt_completion>"));
  chunks.emplace_back(kSseDone);
  FakeReply longReply = FakeReply::sse(chunks);
  // With about 248 chunks, a 4 ms gap makes the reply last at least about a second.
  longReply.chunk_delay = 4ms;
  j.provider().push(std::move(longReply));

#ifdef ZORV_E2E_BIN
  // Reference: the first paint of the small page the bridge test's build opens, in a fresh program.
  std::optional<double> small_cold;
  // Only in builds with ZORV_E2E_BIN: that program starts, its first paint is read if it appears,
  // and it stops, so the next start is fresh. If no paint appears, small_cold stays empty and the
  // report says "not measured".
  j.start(ZORV_E2E_BIN);
  if (auto painted = j.ui().wait_until("performance.getEntriesByName('first-contentful-paint').length > 0"))
    small_cold = j.ui().script("return performance.getEntriesByName('first-contentful-paint')[0].startTime;")->get<double>();
  j.stop();
#endif

  // Without an argument the real program starts.
  j.start();
  auto& ui = j.ui();

  // First contentful paint after navigation start: the app, then a one-line static page.
  const char* fcp = "const e = performance.getEntriesByName('first-contentful-paint')[0]; return e ? e.startTime : null;";
  // This first paint is the app's in a fresh program; each later navigation gives its own entry,
  // so [0] always reads the current page's.
  auto app_fcp = ui.wait_until("performance.getEntriesByName('first-contentful-paint').length > 0");
  ASSERT_TRUE(app_fcp) << why(app_fcp);
  const double app_paint = ui.script(fcp)->get<double>();
  // The static page is loaded after the app, so it shows a warm load of a trivial page.
  ASSERT_TRUE(ui.navigate("zorv://app/__e2e__/static.html"));
  ASSERT_TRUE(ui.wait_until("performance.getEntriesByName('first-contentful-paint').length > 0"));
  const double static_paint = ui.script(fcp)->get<double>();
  // Loading the app again gives its warm figure beside the cold one.
  ASSERT_TRUE(ui.navigate("zorv://app/index.html"));
  ASSERT_TRUE(ui.wait_until("performance.getEntriesByName('first-contentful-paint').length > 0"));
  const double app_again = ui.script(fcp)->get<double>();
  std::string cold_reference = "not measured";
#ifdef ZORV_E2E_BIN
  if (small_cold) cold_reference = ms(*small_cold);
#endif
  report("first contentful paint", fmt::format("app in a fresh program {} (loaded again: {}); references: the bridge "
                                               "test's small page in a fresh program {}, a one-line static page loaded "
                                               "after the app {}",
                                               ms(app_paint), ms(app_again), cold_reference, ms(static_paint)));

  // The long chat: from chat_get's answer to its end on screen, then scrolling it.
  auto open = ui.wait_for_named("button", "Open demo_app");
  ASSERT_TRUE(open) << why(open);
  ASSERT_TRUE(ui.click(*open));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Message the agent"));
  // Any /chat… tail of the hash route is swapped for /chat/long-chat, which opens the saved chat
  // directly.
  ASSERT_TRUE(ui.script("location.hash = location.hash.replace(/\\/chat.*$/, '/chat/long-chat');"));
  auto shown = ui.wait_until("performance.getEntriesByName('zorv:chat-end-shown').length > 0");
  ASSERT_TRUE(shown) << why(shown);
  // The latest chat-read mark is taken so that earlier reads are not counted; the figure runs from
  // the last answer to the end shown.
  const double open_ms = ui.script(
      "return performance.getEntriesByName('zorv:chat-end-shown')[0].startTime - "
      "performance.getEntriesByName('zorv:chat-read').at(-1).startTime;")->get<double>();
  // Proves the whole chat, down to its final answer, was on screen when the figure was taken.
  EXPECT_TRUE(*ui.script("return document.querySelector('.messages').innerText.includes('Answer 4999');"));
  j.screenshot("long-chat");
  // kScroll calls frameStats, so kFrameStats goes first; an error key means the selector matched
  // nothing.
  auto chat_scroll = ui.async_script(std::string(kFrameStats) + kScroll, Json::array({".messages .vlist"}));
  ASSERT_TRUE(chat_scroll && !chat_scroll->contains("error")) << why(chat_scroll) << chat_scroll->dump();
  // Reference: 5,000 plain rows in a plain scrolling box, in the same page.
  ASSERT_TRUE(ui.script(R"js(
    const box = document.createElement('div');
    box.id = 'plain-rows';
    box.style.cssText = 'position:fixed;inset:80px 40px 40px 40px;overflow:auto;background:#000;z-index:50';
    for (let i = 0; i < 5000; i++) { const r = document.createElement('div'); r.textContent = 'Row ' + i; box.append(r); }
    document.body.append(box);
  )js"));
  // The same scroll runs over the plain box, which is removed afterwards so it does not cover the
  // page during the stream.
  auto plain_scroll = ui.async_script(std::string(kFrameStats) + kScroll, Json::array({"#plain-rows"}));
  ASSERT_TRUE(plain_scroll) << why(plain_scroll);
  ASSERT_TRUE(ui.script("document.getElementById('plain-rows').remove();"));
  report("5,000-message chat", fmt::format("end shown {} after chat_get answered", ms(open_ms)));
  report("scrolling it", stats(*chat_scroll) + "; 5,000 plain rows: " + stats(*plain_scroll));

  // The long reply, streamed through the real worker: frame times while it arrives.
  auto new_chat = ui.wait_for_named("link", "New chat");
  ASSERT_TRUE(new_chat) << why(new_chat);
  ASSERT_TRUE(ui.click(*new_chat));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt);
  // Unlike the pan recorder, this one keeps bare deltas, and window.__frameStats takes the whole
  // array.
  ASSERT_TRUE(ui.script(std::string(kFrameStats) + R"js(
    window.__frames = [];
    let last = 0;
    const tick = (t) => { if (last) window.__frames.push(t - last); last = t; if (!window.__stopFrames) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    window.__frameStats = frameStats;
  )js"));
  // The clock starts before typing, so both times below include typing and sending.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(ui.type(*prompt, "Describe the order screens at length"));
  auto send = ui.wait_for_named("button", "Send");
  ASSERT_TRUE(send) << why(send);
  ASSERT_TRUE(ui.click(*send));
  auto complete = ui.wait_for_named("heading", "Task complete", 120s);
  ASSERT_TRUE(complete) << why(complete);
  // Time to the completion heading; the paragraphs can still be arriving on screen after it.
  const auto completed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  auto all_shown = ui.wait_until("document.querySelectorAll('.block[data-kind=text] .md p').length >= 2400", 120s);
  ASSERT_TRUE(all_shown) << why(all_shown);
  // Time until at least 2,400 paragraphs are on screen.
  const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // Stops the frame loop, then takes stats over every recorded delta.
  auto stream = ui.script("window.__stopFrames = true; return window.__frameStats(window.__frames);");
  ASSERT_TRUE(stream);
  auto paragraphs = ui.script("return document.querySelectorAll('.block[data-kind=text] .md p').length;");
  // Over 2,000 paragraphs means most of the reply reached the page, so the frames measured the
  // stream.
  EXPECT_GT(paragraphs->get<int>(), 2000);
  // Reference: as many frames of plain paragraphs put into a plain box, 4 KB a frame, in the same page.
  auto plain_stream = ui.async_script(std::string(kFrameStats) + kPlainStream, Json::array({stream->value("frames", 0)}));
  ASSERT_TRUE(plain_stream) << why(plain_stream);
  report("1 MB reply in 4 KB pieces", fmt::format("{}; completion shown {} after sending, all {} paragraphs {} after; "
                                                  "plain paragraphs 4 KB a frame: {}",
                                                  stats(*stream), ms(completed), paragraphs->get<int>(), ms(took),
                                                  stats(*plain_stream)));
  j.screenshot("long-reply");
}

// A graph file of 1,000 screens with 400 widgets each, about 40 MB, as screen_graph_build writes it.
std::string thousand_screen_graph() {
  screengraph::ScreenGraph g;
  g.generated_at = "2024-01-01T00:00:00+00:00";
  g.root_name = "demo_app";
  // Each screen navigates to the next, with 999 wrapping to 0, giving one edge per screen.
  for (int s = 0; s < 1000; ++s) {
    screengraph::ScreenNode n;
    n.name = n.id = fmt::format("Screen{}", s);
    n.file = fmt::format("lib/features/screen_{}.dart", s);
    n.node_type = "screen";
    n.navigates_to = {fmt::format("Screen{}", (s + 1) % 1000)};
    screengraph::ScreenPreview p;
    p.has_appbar = true;
    p.appbar_title = n.name;
    // The root Column has no text, no style and no properties; its 400 Text children give the tree
    // its size.
    screengraph::WidgetNode root{"Column", std::nullopt, std::nullopt, {}, {}};
    for (int w = 0; w < 400; ++w)
      root.children.push_back({"Text", fmt::format("Order line {} of screen {}", w, s), std::nullopt,
                               {{"style", "Theme.of(context).textTheme.bodyMedium"}}, {}});
    p.widget_tree.push_back(std::move(root));
    n.preview = std::move(p);
    g.edges.push_back({n.name, n.navigates_to[0]});
    g.nodes.push_back(std::move(n));
  }
  // Set after the loop: 1,000.
  g.total_screens = g.nodes.size();
  return screengraph::write_screen_graph_json(g);
}

// From invoke to the page's promise settling with the parsed graph, as the screens panel reads it
// (no widget trees) and then one screen's tree; the whole graph, whose text comes by the program's
// own scheme once, is the reference.
constexpr const char* kGetGraph = R"js(
const done = arguments[arguments.length - 1];
const projectPath = arguments[0];
const invoke = window.__ZORV__.invoke;
const timed = async (work) => { const t0 = performance.now(); const v = await work(); return [v, performance.now() - t0]; };
(async () => {
  const [lean, reached] = await timed(() => invoke('screen_graph_get', { projectPath, widgetTrees: false }));
  const [tree, treeRead] = await timed(() => invoke('screen_widget_tree', { projectPath, name: 'Screen500' }));
  const [full, fullReached] = await timed(() => invoke('screen_graph_get', { projectPath }));
  const text = JSON.stringify(lean);
  const [, parse] = await timed(async () => JSON.parse(text));
  const replies = performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.includes('/.reply/'));
  let again = null;
  if (replies.length) again = await fetch(replies[0]).then((r) => r.status, () => 'refused');
  done({ reached, parse, bytes: text.length, nodes: lean.nodes.length, treeRead, treeWidgets: tree[0].children.length,
         leanHasTrees: lean.nodes.some((n) => n.preview && 'widget_tree' in n.preview), fullReached,
         fullBytes: JSON.stringify(full).length, fullNodes: full.nodes.length, replies: replies.length, again });
})().catch((e) => done({ error: String(e) }));
)js";

TEST(UiFigures, AThousandScreenGraphReachesThePage) {
  Journey j("figures-graph");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("graph_app");
  // The file is written before start, so screen_graph_get reads it from the project.
  write_file(project / ".zorv/screen-graph.json", thousand_screen_graph());
  j.start();
  auto& ui = j.ui();
  auto got = ui.async_script(kGetGraph, Json::array({project.string()}));
  ASSERT_TRUE(got && !got->contains("error")) << why(got) << (got ? got->dump() : "");
  // Both reads carry all 1,000 screens, the lean one has no widget trees, and one screen's tree
  // brings back its 400 Text children as built.
  EXPECT_EQ(got->value("nodes", 0), 1000);
  EXPECT_EQ(got->value("fullNodes", 0), 1000);
  EXPECT_FALSE(got->value("leanHasTrees", true));
  EXPECT_EQ(got->value("treeWidgets", 0), 400);
  // The whole graph comes by its one-time name, which cannot be fetched again.
  if (got->value("replies", 0) > 0) {
    EXPECT_NE(got->value("again", Json(200)), Json(200));
  }
  // These MB are decimal (1e6), unlike the bundle figure's.
  report("1,000-screen graph (screen_graph_get)",
         fmt::format("without widget trees {:.2f} MB reached the page's listener {} after invoke, one screen's tree {} "
                     "after its invoke; reference: the whole {:.1f} MB graph {} after invoke, JSON.parse of the "
                     "tree-less text in the page {}",
                     got->value("bytes", 0) / 1e6, ms(got->value("reached", 0.0)), ms(got->value("treeRead", 0.0)),
                     got->value("fullBytes", 0) / 1e6, ms(got->value("fullReached", 0.0)), ms(got->value("parse", 0.0))));
}

}  // namespace
}  // namespace zorv::testing
