#include "screengraph/phrase_scan.h"

#include <algorithm>
#include <queue>
#include <cstdlib>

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
    max_length_ = std::max(max_length_, phrases[id].size());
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

  // Renumber: states that report nothing first (the root stays 0), then the others.
  std::vector<std::uint32_t> order;
  for (std::uint32_t st = 0; st < go.size(); ++st)
    if (ends[st].empty()) order.push_back(st);
  first_output_state_ = static_cast<std::uint32_t>(order.size());
  for (std::uint32_t st = 0; st < go.size(); ++st)
    if (!ends[st].empty()) order.push_back(st);
  std::vector<std::uint32_t> number(go.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) number[order[i]] = i;
  if (go.size() * classes_ > 0x10000) std::abort();  // a programming error: the phrase tables are fixed

  first_output_row_ = first_output_state_ * classes_;
  next_.reserve(go.size() * classes_);
  for (const std::uint32_t st : order)
    for (std::uint32_t c = 0; c < classes_; ++c) next_.push_back(static_cast<std::uint16_t>(number[go[st][c]] * classes_));
  for (std::uint32_t i = first_output_state_; i < order.size(); ++i) {
    out_begin_.push_back(static_cast<std::uint32_t>(out_.size()));
    out_.insert(out_.end(), ends[order[i]].begin(), ends[order[i]].end());
  }
  out_begin_.push_back(static_cast<std::uint32_t>(out_.size()));
}

}  // namespace zorv::screengraph
