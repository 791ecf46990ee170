// Figures of the workspace measured in the real program under Xvfb, each beside a reference taken
// in the same run. Nothing here asserts a speed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ui/figures.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

// Moves to a hash and answers the time until the first frame that shows the panel's heading.
constexpr const char* kSwitch = R"js(
const [hash, heading] = arguments;
const done = arguments[arguments.length - 1];
const t0 = performance.now();
location.hash = hash;
function frame() {
  const h = document.getElementById('view-title');
  if (h && h.textContent.trim() === heading) requestAnimationFrame(() => done(performance.now() - t0));
  else if (performance.now() - t0 > 30000) done(-1);
  else requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
)js";

// The same for a plain element put into the page: the reference.
constexpr const char* kPlainSwap = R"js(
const done = arguments[arguments.length - 1];
const t0 = performance.now();
const box = document.createElement('section');
box.style.cssText = 'position:fixed;inset:100px;background:#123;z-index:50';
box.innerHTML = '<h1>Plain</h1><p>A plain section put into the page.</p>';
document.body.append(box);
requestAnimationFrame(() => requestAnimationFrame(() => { box.remove(); done(performance.now() - t0); }));
)js";

// Drags the dock's handle 4 px a frame, out and back, for 240 frames; then the same frames idle.
constexpr const char* kDrag = R"js(
const done = arguments[arguments.length - 1];
const idle = arguments[0];
const handle = document.querySelector('.dock-handle');
if (!handle) { done({ error: 'no handle' }); return; }
const r = handle.getBoundingClientRect();
let x = r.left + r.width / 2;
const y = r.top + r.height / 2;
const ev = (type) => new PointerEvent(type, { pointerId: 7, button: 0, clientX: x, clientY: y, bubbles: true });
if (!idle) handle.dispatchEvent(ev('pointerdown'));
const deltas = [];
let last = 0, i = 0;
function frame(t) {
  if (last) deltas.push(t - last);
  last = t;
  if (!idle) {
    x += i < 120 ? -4 : 4;
    handle.dispatchEvent(ev('pointermove'));
  }
  if (++i < 240) requestAnimationFrame(frame);
  else {
    if (!idle) handle.dispatchEvent(ev('pointerup'));
    done(frameStats(deltas));
  }
}
requestAnimationFrame(frame);
)js";

TEST(UiFigures, PanelSwitchingAndTheDockResize) {
  Journey j("workspace-figures");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  const std::string id = j.invoke("import_project", {{"path", project.string()}})["id"];
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.script("location.hash = '#/project/" + id + "/chat';"));
  ASSERT_TRUE(ui.wait_for("#prompt"));

  // Each panel twice: the first opening fetches its chunk, the second finds it loaded.
  const std::vector<std::pair<std::string, std::string>> panels = {
      {"settings", "Settings"}, {"doctor", "Doctor"}, {"chat", "New chat"}};
  std::string first, again;
  for (int round = 0; round < 2; ++round)
    for (const auto& [panel, heading] : panels) {
      auto t = ui.async_script(kSwitch, Json::array({"#/project/" + id + "/" + panel, heading}));
      ASSERT_TRUE(t && t->is_number() && t->get<double>() >= 0) << why(t) << " switching to " << panel;
      (round == 0 ? first : again) += fmt::format("{}{} {}", (round == 0 ? first : again).empty() ? "" : ", ", panel, ms(t->get<double>()));
    }
  auto plain = ui.async_script(kPlainSwap);
  ASSERT_TRUE(plain && plain->is_number()) << why(plain);
  report("switching panels, to the panel's first frame", fmt::format("first opening: {}; again: {}; a plain section put "
                                                                     "into the page: {}",
                                                                     first, again, ms(plain->get<double>())));

  // The dock beside Settings, dragged wider and back.
  ASSERT_TRUE(ui.script("location.hash = '#/project/" + id + "/settings';"));
  ASSERT_TRUE(ui.wait_for("#dock #prompt"));
  auto before = ui.script("return document.getElementById('dock').getBoundingClientRect().width;");
  ASSERT_TRUE(before && before->is_number()) << why(before);
  auto drag = ui.async_script(std::string(kFrameStats) + kDrag, Json::array({false}));
  ASSERT_TRUE(drag && !drag->contains("error")) << why(drag) << drag->dump();
  auto idle = ui.async_script(std::string(kFrameStats) + kDrag, Json::array({true}));
  ASSERT_TRUE(idle) << why(idle);
  // The drag went out 480 px and back: the width is where it started (within the rounding).
  auto after = ui.wait_until(fmt::format("Math.abs(document.getElementById('dock').getBoundingClientRect().width - {}) < 2", before->get<double>()));
  EXPECT_TRUE(after) << why(after);
  // And a drag that ends elsewhere leaves the dock at that width.
  ASSERT_TRUE(ui.script(R"js(
    const h = document.querySelector('.dock-handle'), r = h.getBoundingClientRect();
    const at = (type, x) => h.dispatchEvent(new PointerEvent(type, { pointerId: 8, button: 0, clientX: x, clientY: r.top + 20, bubbles: true }));
    at('pointerdown', r.left); at('pointermove', r.left - 100); at('pointerup', r.left - 100);
  )js"));
  auto wider = ui.wait_until(fmt::format("Math.abs(document.getElementById('dock').getBoundingClientRect().width - {} - 100) < 2", before->get<double>()));
  EXPECT_TRUE(wider) << why(wider);
  report("resizing the dock by its handle", stats(*drag) + "; the same frames idle: " + stats(*idle));
}

}  // namespace
}  // namespace zorv::testing
