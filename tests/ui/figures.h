#pragma once
// What the UI figure tests share: printing a figure beside its reference, and frame statistics
// taken in the page.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <fmt/format.h>

#include "base/json.h"

namespace zorv::testing {

inline void report(const std::string& what, const std::string& figure) {
  std::cout << "[ figure ] " << what << ": " << figure << std::endl;
  ::testing::Test::RecordProperty(what, figure);
}

inline std::string ms(double v) { return fmt::format("{:.1f} ms", v); }

// {p50, p95, max, frames} as the page's frameStats answers them.
inline std::string stats(const Json& s) {
  return fmt::format("p50 {}, p95 {}, max {} over {} frames", ms(s.value("p50", 0.0)), ms(s.value("p95", 0.0)),
                     ms(s.value("max", 0.0)), s.value("frames", 0));
}

// Page script defining frameStats(deltas): {p50, p95, max, frames} of frame times.
inline constexpr const char* kFrameStats = R"js(
function frameStats(deltas) {
  const s = [...deltas].sort((a, b) => a - b);
  const at = (q) => s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : 0;
  return { p50: at(0.5), p95: at(0.95), max: s.length ? s[s.length - 1] : 0, frames: s.length };
}
)js";

// Page script (after kFrameStats): scrolls the element arguments[0] to its top by 120 px a frame;
// answers its frame statistics, or {error} when there is no such element.
inline constexpr const char* kScroll = R"js(
const done = arguments[arguments.length - 1];
const el = document.querySelector(arguments[0]);
if (!el) { done({ error: 'no scroller' }); return; }
el.scrollTop = el.scrollHeight;
const deltas = [];
let last = 0, steps = 0;
function frame(t) {
  if (last) deltas.push(t - last);
  last = t;
  el.scrollTop = Math.max(0, el.scrollTop - 120);
  if (++steps < 300 && el.scrollTop > 0) requestAnimationFrame(frame);
  else done(frameStats(deltas));
}
requestAnimationFrame(() => requestAnimationFrame(frame));
)js";

}  // namespace zorv::testing
