#pragma once
// Every occurrence of a fixed set of phrases in one pass over a text: an Aho-Corasick automaton
// with a full transition table over the bytes the phrases use. The previews test some eighty
// phrases against each file; one pass replaces eighty searches.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv::screengraph {

class PhraseScanner {
 public:
  // At most 65,535 phrases, none empty, whose automaton's table fits 16-bit rows.
  explicit PhraseScanner(std::span<const std::string_view> phrases);

  // Calls found(phrase, start) for every occurrence, overlapping ones included, in order of where
  // they end (phrases ending at the same byte: longest first). found returns false to stop the scan.
  template <class F>
  void scan(std::string_view text, F&& found) const {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const std::uint16_t* const next = next_.data();
    const std::uint8_t* const class_of = class_of_;
    const std::uint32_t first_output_row = first_output_row_;
    const auto* p = begin;
    std::uint32_t row = 0;
    while (p != end) {
      // The tight loop: nothing but the table walk until a state that ends a phrase.
      do row = next[row + class_of[*p++]];
      while (row < first_output_row && p != end);
      if (row < first_output_row) break;
      const auto after = static_cast<std::size_t>(p - begin);
      const std::uint32_t s = row / classes_ - first_output_state_;
      for (std::uint32_t k = out_begin_[s]; k < out_begin_[s + 1]; ++k) {
        const std::uint16_t phrase = out_[k];
        if (!found(static_cast<std::size_t>(phrase), after - length_[phrase])) return;
      }
    }
  }

  // The same calls in the same order, the text walked as two halves side by side: each byte's step
  // waits on the step before it, and two such chains run in about the time of one. The second
  // half starts early enough to see whole every phrase that ends in it; its finds wait in a buffer
  // until the first half is done.
  template <class F>
  void scan_two_way(std::string_view text, F&& found) const {
    const std::size_t mid = text.size() / 2;
    if (mid < 4 * max_length_) return scan(text, found);
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const std::uint16_t* const next = next_.data();
    const std::uint8_t* const class_of = class_of_;
    const std::uint32_t first_output_row = first_output_row_;
    const auto* a = begin;
    const auto* const a_end = begin + mid;
    const auto* b = a_end - (max_length_ - 1);
    std::uint32_t ra = 0, rb = 0;
    std::vector<std::pair<std::uint16_t, std::size_t>> later;  // the second half's finds
    bool go_on = true;
    const auto outputs = [&](std::uint32_t row, std::size_t after, auto&& each) {
      const std::uint32_t s = row / classes_ - first_output_state_;
      for (std::uint32_t k = out_begin_[s]; k < out_begin_[s + 1]; ++k)
        if (!each(out_[k], after - length_[out_[k]])) return false;
      return true;
    };
    const auto keep = [&](std::uint16_t phrase, std::size_t at) {
      later.emplace_back(phrase, at);
      return true;
    };
    const auto call = [&](std::uint16_t phrase, std::size_t at) { return found(static_cast<std::size_t>(phrase), at); };
    while (a != a_end) {
      ra = next[ra + class_of[*a++]];
      rb = next[rb + class_of[*b++]];
      if (ra >= first_output_row && go_on) [[unlikely]]
        go_on = outputs(ra, static_cast<std::size_t>(a - begin), call);
      // Phrases that end within the first half are the first half's.
      if (rb >= first_output_row && b - begin > static_cast<std::ptrdiff_t>(mid)) [[unlikely]]
        outputs(rb, static_cast<std::size_t>(b - begin), keep);
      if (!go_on) return;
    }
    for (const auto& [phrase, at] : later)
      if (!found(static_cast<std::size_t>(phrase), at)) return;
    // The rest of the second half alone.
    const auto* const end = begin + text.size();
    while (b != end) {
      rb = next[rb + class_of[*b++]];
      if (rb >= first_output_row && !outputs(rb, static_cast<std::size_t>(b - begin), call)) return;
    }
  }

  std::size_t length(std::size_t phrase) const { return length_[phrase]; }

 private:
  std::uint8_t class_of_[256] = {};
  std::uint32_t classes_ = 1;
  // A state is known by its row, state * classes_; row + class is the next state's row. States
  // that end a phrase are numbered last, from first_output_state_, so one comparison tells them.
  std::vector<std::uint16_t> next_;
  std::uint32_t first_output_state_ = 0;
  std::uint32_t first_output_row_ = 0;
  std::vector<std::uint32_t> out_begin_;  // per output state (and one past the last) into out_
  std::vector<std::uint16_t> out_;        // the phrases ending at each output state
  std::vector<std::uint32_t> length_;
  std::size_t max_length_ = 1;
};

}  // namespace zorv::screengraph
