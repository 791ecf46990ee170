#include "screengraph/phrase_scan.h"

#include <algorithm>
#include <queue>

namespace zorv::screengraph {

PhraseScanner::PhraseScanner(std::span<const std::string_view> phrases) {
  // Bytes that occur in no phrase share class 0.
  for (std::string_view p : phrases)
    for (const char c : p) {
      auto& cls = class_of_[static_cast<unsigned char>(c)];
      if (cls == 0) cls = static_cast<std::uint8_t>(classes_++);
    }

  // The trie.
  std::vector<std::vector<std::uint32_t>> go(1, std::vector<std::uint32_t>(classes_, 0));
  std::vector<std::vector<std::uint16_t>> ends(1);
  for (std::size_t id = 0; id < phrases.size(); ++id) {
    std::uint32_t s = 0;
    for (const char c : phrases[id]) {
      const auto cls = class_of_[static_cast<unsigned char>(c)];
      if (go[s][cls] == 0) {
        go[s][cls] = static_cast<std::uint32_t>(go.size());
        go.emplace_back(classes_, 0);
        ends.emplace_back();
      }
      s = go[s][cls];
    }
    ends[s].push_back(static_cast<std::uint16_t>(id));
    length_.push_back(static_cast<std::uint32_t>(phrases[id].size()));
  }

  // Failure links in breadth-first order turn the trie into the full automaton; each state also
  // reports what its failure state reports (shorter phrases ending at the same byte, after it).
  std::vector<std::uint32_t> fail(go.size(), 0);
  std::queue<std::uint32_t> queue;
  for (std::uint32_t c = 0; c < classes_; ++c)
    if (go[0][c]) queue.push(go[0][c]);
  while (!queue.empty()) {
    const std::uint32_t s = queue.front();
    queue.pop();
    ends[s].insert(ends[s].end(), ends[fail[s]].begin(), ends[fail[s]].end());
    for (std::uint32_t c = 0; c < classes_; ++c) {
      const std::uint32_t t = go[s][c];
      if (t) {
        fail[t] = go[fail[s]][c];
        queue.push(t);
      } else {
        go[s][c] = go[fail[s]][c];
      }
    }
  }

  next_.reserve(go.size() * classes_);
  out_begin_.reserve(go.size() + 1);
  for (std::size_t s = 0; s < go.size(); ++s) {
    next_.insert(next_.end(), go[s].begin(), go[s].end());
    out_begin_.push_back(static_cast<std::uint32_t>(out_.size()));
    out_.insert(out_.end(), ends[s].begin(), ends[s].end());
  }
  out_begin_.push_back(static_cast<std::uint32_t>(out_.size()));
}

}  // namespace zorv::screengraph
