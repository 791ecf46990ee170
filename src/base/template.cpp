/*
 * One scanner serves both entry points: it walks the text's "{}" slots from left to right and asks
 * a callback for each slot's value. A null value stops the scan, leaving that slot and the rest as
 * written.
 */
#include "base/template.h"

namespace zorv {

namespace {

template <class NextValue>
std::string fill(std::string_view text, NextValue next) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t pos = 0;
  for (;;) {
    const auto slot = text.find("{}", pos);
    if (slot == std::string_view::npos) break;
    const auto* value = next();
    if (!value) break;
    out.append(text.substr(pos, slot - pos));
    out.append(*value);
    // The scan resumes in the text past the slot, so a "{}" inside a value is never filled.
    pos = slot + 2;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string fill_template(std::string_view text, std::initializer_list<std::string_view> values) {
  auto it = values.begin();
  return fill(text, [&]() -> const std::string_view* { return it == values.end() ? nullptr : &*it++; });
}

std::string fill_every_slot(std::string_view text, std::string_view value) {
  return fill(text, [&]() -> const std::string_view* { return &value; });
}

}  // namespace zorv
