// Figures of the two drawings in the real program under Xvfb (compositing off): the project map of
// the 6,000-file benchmark tree and a 1,000-screen graph, from the command's reply to the first
// drawing and to the layered one, frame times while the layout worker runs and while panning (by keys,
// drag and wheel, and the first frames of a pan from the SVG cards), each
// beside the idle frames of the same page in the same run. Nothing here asserts a speed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "../../bench/project_tree.h"
#include "projectmap/builder.h"
#include "ui/figures.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

// Frame times from requestAnimationFrame, recorded from now on with their timestamps.
constexpr const char* kRecordFrames = R"js(
window.__frames = [];
let last = 0;
const tick = (t) => { if (last) window.__frames.push([t, t - last]); last = t; if (!window.__stopFrames) requestAnimationFrame(tick); };
window.__stopFrames = false;
requestAnimationFrame(tick);
window.__frameStats = (from, to) => {
  const s = window.__frames.filter(([t]) => t >= from && t <= to).map(([, d]) => d).sort((a, b) => a - b);
  const at = (q) => s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : 0;
  return { p50: at(0.5), p95: at(0.95), max: s.length ? s[s.length - 1] : 0, frames: s.length };
};
)js";

// Idle frames of the page for about a second: the reference.
constexpr const char* kIdleFrames = R"js(
const done = arguments[arguments.length - 1];
const from = performance.now();
setTimeout(() => done(window.__frameStats(from, performance.now())), 1000);
)js";

// Pans the drawing once a frame for 120 frames, right then down, by the way given ('keys', 'drag'
// or 'wheel'): the frames' stats and the longest of the first three (where a pan's start shows).
constexpr const char* kPan = R"js(
const how = arguments[0];
const done = arguments[arguments.length - 1];
const el = document.querySelector('.graph');
const r = el.getBoundingClientRect();
let x = r.left + r.width / 2, y = r.top + r.height / 2;
const pointer = (type) => el.dispatchEvent(new PointerEvent(type, { pointerId: 7, button: 0, clientX: x, clientY: y, bubbles: true }));
const from = performance.now();
let n = 0;
if (how === 'drag') pointer('pointerdown');
const step = () => {
  const right = n % 60 < 30;
  if (how === 'keys') el.dispatchEvent(new KeyboardEvent('keydown', { key: right ? 'ArrowRight' : 'ArrowDown', bubbles: true }));
  else if (how === 'wheel') el.dispatchEvent(new WheelEvent('wheel', { deltaX: right ? 24 : 0, deltaY: right ? 0 : 24, clientX: x, clientY: y, bubbles: true, cancelable: true }));
  else {
    if (right) x -= 24; else y -= 24;
    pointer('pointermove');
  }
  if (++n < 120) requestAnimationFrame(step);
  else requestAnimationFrame(() => {
    if (how === 'drag') pointer('pointerup');
    const stats = window.__frameStats(from, performance.now());
    stats.start = Math.max(...window.__frames.filter(([t]) => t >= from).slice(0, 3).map(([, d]) => d));
    done(stats);
  });
};
requestAnimationFrame(step);
)js";

// Zooms the screens to about half size (cards drawn in full, as SVG) and waits for the view to rest.
constexpr const char* kMiddleZoom = R"js(
const done = arguments[arguments.length - 1];
const el = document.querySelector('.graph');
const key = (k) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
key('0');
for (let i = 0; i < 40 && parseInt(document.querySelector('.zoom-level').textContent) < 50; i++) key('+');
setTimeout(() => done(null), 600);
)js";

// How the boxes are drawn: how many in view, on the canvas or as SVG.
constexpr const char* kDrawn = "const g = document.querySelector('.graph'); return `${g.dataset.shown} in view, ${g.dataset.canvas === 'true' ? 'on the canvas' : 'as SVG'}`;";

// Milliseconds from the last mark named from to the first mark named to after it.
std::string between(std::string_view from, std::string_view to) {
  return fmt::format(
      "const a = performance.getEntriesByName('{}').at(-1); const b = a && performance.getEntriesByName('{}').find((e) => e.startTime >= a.startTime);"
      "return a && b ? [a.startTime, b.startTime] : null;",
      from, to);
}

// A graph shaped like the screen-graph benchmark's app: 1,000 screens, dialogs and sheets, each
// calling five others, each with the preview its 2 KB build method gives.
Json thousand_screens() {
  static const char* kinds[] = {"Screen", "Page", "View", "Dialog", "Sheet", "Screen"};
  auto name = [&](int s) { return "Feature" + std::to_string(s) + kinds[s % 6]; };
  Json nodes = Json::array(), edges = Json::array();
  int screens = 0, dialogs = 0, sheets = 0;
  for (int s = 0; s < 1000; ++s) {
    std::vector<std::string> to;
    for (int k = 0; k < 5; ++k) to.push_back(name((s + 1 + k * 7) % 1000));
    std::sort(to.begin(), to.end());
    const std::string type = s % 6 == 3 ? "dialog" : s % 6 == 4 ? "bottom_sheet" : "screen";
    (type == "dialog" ? dialogs : type == "bottom_sheet" ? sheets : screens)++;
    Json preview = {{"has_appbar", true}, {"appbar_title", "Feature " + std::to_string(s)}, {"has_fab", true}, {"has_bottom_nav", true},
                    {"has_drawer", true}, {"body_type", "ListView"},
                    {"elements", Json::array({{{"kind", "button"}, {"label", "onPressed: () => Navigator.push(context, MaterialPageRoute(builder: (_) => "}},
                                              {{"kind", "input"}, {"label", "Search items"}}, {{"kind", "text"}, {"label", "Feature"}},
                                              {{"kind", "list"}, {"label", "Home"}}, {{"kind", "card"}, {"label", nullptr}},
                                              {{"kind", "icon"}, {"label", "search"}}})},
                    {"bg_color", nullptr}, {"widget_tree", Json::array()}};
    nodes.push_back({{"id", name(s)}, {"name", name(s)}, {"file", "lib/feature_" + std::to_string(s) + ".dart"}, {"node_type", type},
                     {"navigates_to", to}, {"preview", preview}});
    for (const auto& t : to) edges.push_back({{"from", name(s)}, {"to", t}});
  }
  return {{"generated_at", "2025-01-01T00:00:00+00:00"}, {"root_name", "big_app"}, {"total_screens", screens},
          {"total_dialogs", dialogs}, {"total_sheets", sheets}, {"nodes", nodes}, {"edges", edges}};
}

TEST(DrawingsFigures, TheMapOfSixThousandFilesAndAThousandScreens) {
  Journey j("drawings-figures");
  REQUIRE_JOURNEY(j);
  const auto tree = j.home() / "Projects" / "big_tree";
  bench::generate(tree);
  j.configure_provider();  // else the first view is the set-up
  std::filesystem::create_directories(tree / ".zorv");
  std::ofstream(tree / ".zorv" / "screen-graph.json") << thousand_screens().dump();
  j.invoke("import_project", {{"path", tree.string()}});
  // Built and stored beforehand, so the panel's project_map_get finds it.
  auto built = projectmap::build_project_map(tree.string());
  ASSERT_TRUE(built) << why(built);
  // What the page receives and parses before it can group anything: the stored map, as project_map_get sends it.
  std::ifstream stored(tree / ".zorv" / "project-map.json");
  const std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  const Json reply = Json::parse(text, nullptr, false);
  ASSERT_TRUE(reply.is_object());
  std::size_t symbols = 0;
  for (const auto& n : reply["nodes"]) symbols += n["symbols"].size();
  report("project map, the reply", fmt::format("{:.1f} MB of JSON: {} files, {} imports, {} symbols", text.size() / 1e6, reply["nodes"].size(),
                                               reply["edges"].size(), symbols));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open big_tree")));
  ASSERT_TRUE(ui.wait_for_named("link", "Project map"));
  ASSERT_TRUE(ui.script(kRecordFrames));
  auto idle = ui.async_script(kIdleFrames);
  ASSERT_TRUE(idle) << why(idle);

  // The map: from project_map_get's reply to the rows on screen, then to the layered drawing.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Project map")));
  auto laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 120s);
  ASSERT_TRUE(laid) << why(laid);
  const Json drawn = *ui.script(between("zorv:map-read", "zorv:graph-drawn"));
  const Json layered = *ui.script(between("zorv:map-read", "zorv:graph-laid-out"));
  auto arrows = ui.wait_until("performance.getEntriesByName('zorv:graph-arrows-done').length > 0", 120s);
  ASSERT_TRUE(arrows) << why(arrows);
  const Json all_arrows = *ui.script(between("zorv:map-read", "zorv:graph-arrows-done"));
  ASSERT_TRUE(drawn.is_array() && layered.is_array()) << drawn.dump() << layered.dump();
  const Json during = *ui.script("return window.__frameStats(arguments[0], arguments[1]);", Json::array({layered[0], layered[1]}));
  const auto folders = ui.script("return document.querySelectorAll('.as-table summary')[0].innerText + ', ' + document.querySelector('.graph').dataset.arrows + ' arrows';");
  const auto worker_ms = ui.script("return Number(document.querySelector('.graph').dataset.layoutMs);");
  j.screenshot("map");
  // Where the time went: the page's marks from the reply on.
  const Json marks = *ui.script(
      "const a = performance.getEntriesByName('zorv:map-read').at(-1).startTime;"
      "return performance.getEntriesByType('mark').filter((m) => m.name.startsWith('zorv:') && m.startTime >= a - 150)"
      ".slice(0, 16).map((m) => `${m.name.slice(5)} ${m.startTime < a ? '' : '+'}${Math.round(m.startTime - a)}`).join(', ');");
  report("project map, marks after the reply", marks.get<std::string>());
  // The frames over 17 ms until layered, each by when it ended after the reply: which work they held.
  const Json slow = *ui.script(
      "const [a, b] = arguments;"
      "return window.__frames.filter(([t, d]) => t >= a && t <= b && d > 17).map(([t, d]) => `+${Math.round(t - a)} ${Math.round(d)} ms`).join(', ');",
      Json::array({layered[0], layered[1]}));
  report("project map, slow frames until layered", slow.get<std::string>());
  const Json arrows_during = *ui.script("return window.__frameStats(arguments[0], arguments[1]);", Json::array({all_arrows[0], all_arrows[1]}));
  report("project map, 6,000-file tree", fmt::format("{} files in {} ; drawn {} after project_map_get replied, layered {} after "
                                                     "(layout {} in the worker), all its arrows {} after; frames until layered: {}; "
                                                     "until all arrows: {}; idle page: {}",
                                                     built->total_files, *folders, ms(drawn[1].get<double>() - drawn[0].get<double>()),
                                                     ms(layered[1].get<double>() - layered[0].get<double>()), ms(worker_ms->get<double>()),
                                                     ms(all_arrows[1].get<double>() - all_arrows[0].get<double>()), stats(during),
                                                     stats(arrows_during), stats(*idle)));
  // Panning it once all its arrows are drawn: they move with the view, only the strips it uncovers drawn again.
  const Json map_drawn = *ui.script(kDrawn);
  std::string map_pans;
  for (const char* how : {"keys", "drag", "wheel"}) {
    auto pan = ui.async_script(kPan, Json::array({how}));
    ASSERT_TRUE(pan) << why(pan);
    map_pans += fmt::format("by {}: {}, start {}; ", how, stats(*pan), ms((*pan)["start"].get<double>()));
  }
  report("panning the map", fmt::format("{}, {}: {}idle page: {}", map_drawn.get<std::string>(), *folders, map_pans, stats(*idle)));

  // The screens: from screen_graph_get's reply to cards that answer the keys, then panning.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Screens")));
  laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 300s);
  ASSERT_TRUE(laid) << why(laid);
  const Json interactive = *ui.script(between("zorv:screens-read", "zorv:graph-drawn"));
  const Json sl = *ui.script(between("zorv:screens-read", "zorv:graph-laid-out"));
  ASSERT_TRUE(interactive.is_array() && sl.is_array());
  const Json screens_during = *ui.script("return window.__frameStats(arguments[0], arguments[1]);", Json::array({sl[0], sl[1]}));
  const auto screens_worker = ui.script("return Number(document.querySelector('.graph').dataset.layoutMs);");
  const auto drawn_fit = ui.script(kDrawn);
  const auto shown_fit = ui.script("return Number(document.querySelector('.graph').dataset.shown);");
  auto pan_fit = ui.async_script(kPan, Json::array({"keys"}));
  ASSERT_TRUE(pan_fit) << why(pan_fit);
  ASSERT_TRUE(ui.script("document.querySelector('.graph').dispatchEvent(new KeyboardEvent('keydown', { key: '0', bubbles: true }));"
                        "for (let i = 0; i < 30; i++) document.querySelector('.graph').dispatchEvent(new KeyboardEvent('keydown', { key: '+', bubbles: true }));"));
  const auto shown_near = ui.script("return Number(document.querySelector('.graph').dataset.shown);");
  const auto drawn_near = ui.script(kDrawn);
  auto pan_near = ui.async_script(kPan, Json::array({"keys"}));
  ASSERT_TRUE(pan_near) << why(pan_near);
  // At about half size the cards are SVG until a pan starts: its first frames show the change to the canvas.
  ASSERT_TRUE(ui.async_script(kMiddleZoom));
  const auto drawn_middle = ui.script(kDrawn);
  std::string middle_pans;
  for (const char* how : {"keys", "drag", "wheel"}) {
    ASSERT_TRUE(ui.async_script(kMiddleZoom));
    auto pan = ui.async_script(kPan, Json::array({how}));
    ASSERT_TRUE(pan) << why(pan);
    middle_pans += fmt::format("by {}: {}, start {}; ", how, stats(*pan), ms((*pan)["start"].get<double>()));
  }
  // A pick changes the picture the canvas holds: the next pan's start shows whether it was made again beforehand.
  ASSERT_TRUE(ui.async_script(kMiddleZoom));
  ASSERT_TRUE(ui.async_script(
      "const done = arguments[arguments.length - 1]; const el = document.querySelector('.graph'); const r = el.getBoundingClientRect();"
      "for (const type of ['pointerdown', 'pointerup']) el.dispatchEvent(new PointerEvent(type, { pointerId: 8, button: 0, clientX: r.left + r.width / 2, "
      "clientY: r.top + r.height / 2, bubbles: true }));"
      "setTimeout(() => done(null), 600);"));
  auto picked_pan = ui.async_script(kPan, Json::array({"keys"}));
  ASSERT_TRUE(picked_pan) << why(picked_pan);
  middle_pans += fmt::format("by keys after a pick: {}, start {}; ", stats(*picked_pan), ms((*picked_pan)["start"].get<double>()));
  j.screenshot("screens");
  // At half size at rest (SVG cards), then while moving to and fro from there (the canvas).
  ASSERT_TRUE(ui.async_script(kMiddleZoom));
  j.screenshot("screens-half");
  ASSERT_TRUE(ui.script("let n = 0; const el = document.querySelector('.graph'); window.__toAndFro = setInterval(() => "
                        "el.dispatchEvent(new KeyboardEvent('keydown', { key: n++ % 2 ? 'ArrowLeft' : 'ArrowRight', bubbles: true })), 40);"));
  j.screenshot("screens-half-moving");
  ASSERT_TRUE(ui.script("clearInterval(window.__toAndFro);"));
  report("1,000-screen graph", fmt::format("interactive {} after screen_graph_get replied, layered {} after (layout {} in the worker); "
                                           "frames meanwhile: {}",
                                           ms(interactive[1].get<double>() - interactive[0].get<double>()),
                                           ms(sl[1].get<double>() - sl[0].get<double>()), ms(screens_worker->get<double>()), stats(screens_during)));
  report("panning it by keys", fmt::format("all cards, {}: {}; zoomed in, {}: {}; idle page: {}", drawn_fit->get<std::string>(),
                                           stats(*pan_fit), drawn_near->get<std::string>(), stats(*pan_near), stats(*idle)));
  report("panning it at about half size", fmt::format("{}, {}idle page: {}", drawn_middle->get<std::string>(), middle_pans, stats(*idle)));
  EXPECT_LT(shown_near->get<int>(), shown_fit->get<int>());  // only what is in view is drawn
}

}  // namespace
}  // namespace zorv::testing
