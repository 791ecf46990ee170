#pragma once
// The longest-first rule read plainly, to hold the fast replacer to: from the left, the longest
// `from` starting at each place (the first listed among equals), text put in never looked at again.
// Header only: the fuzz targets use it too.
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace zorv::testing {

inline std::string plain_replace(std::string_view text, const std::vector<Replacement>& rs) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Replacement* best = nullptr;
    for (const auto& r : rs)
      if (!r.from.empty() && text.substr(i).starts_with(r.from) && (!best || r.from.size() > best->from.size()))
        best = &r;
    if (!best) {
      out += text[i++];
      continue;
    }
    out += best->to;
    i += best->from.size();
  }
  return out;
}

}  // namespace zorv::testing
