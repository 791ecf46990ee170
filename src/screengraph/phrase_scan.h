#pragma once
// Every occurrence of a fixed set of phrases in one pass over a text: an Aho-Corasick automaton
// with a full transition table over the bytes the phrases use. The previews test some eighty
// phrases against each file; one pass replaces eighty searches.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zorv::screengraph {

class PhraseScanner {
 public:
  // At most 65,535 phrases, none empty.
  explicit PhraseScanner(std::span<const std::string_view> phrases);

  // Calls found(phrase, start) for every occurrence, overlapping ones included, in order of where
  // they end (phrases ending at the same byte: longest first). found returns false to stop the scan.
  template <class F>
  void scan(std::string_view text, F&& found) const {
    std::uint32_t state = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
      state = next_[state * classes_ + class_of_[bytes[i]]];
      if (out_begin_[state] == out_begin_[state + 1]) continue;
      for (std::uint32_t k = out_begin_[state]; k < out_begin_[state + 1]; ++k) {
        const std::uint16_t p = out_[k];
        if (!found(static_cast<std::size_t>(p), i + 1 - length_[p])) return;
      }
    }
  }

  std::size_t length(std::size_t phrase) const { return length_[phrase]; }

 private:
  std::uint8_t class_of_[256] = {};
  std::uint32_t classes_ = 1;
  std::vector<std::uint32_t> next_;       // state * classes_ + class → state
  std::vector<std::uint32_t> out_begin_;  // per state (and one past the last) into out_
  std::vector<std::uint16_t> out_;        // the phrases ending at each state
  std::vector<std::uint32_t> length_;
};

}  // namespace zorv::screengraph
