/*
 * Condenses a command's output for the model: clean_command_output reads the exit code, strips
 * escape codes, keeps each line's last carriage-return state and collapses runs of equal lines in
 * one pass, then hands anything over 60 lines to compress_command_output. That step keeps a head
 * and tail, larger after a non-zero exit, plus middle lines where KeywordMatcher finds a key word.
 * Lines travel as views into the stripped text, so that text, the collapsed-line store and the
 * marker must outlive every view until the final join.
 */
#include "worker/output_cleaner.h"

#include <string.h>

#include <array>
#include <charconv>
#include <deque>
#include <memory>

#include <fmt/format.h>

#include "base/utf8.h"
#include "base/text.h"

namespace zorv::worker {

// Each entry needs at least two bytes and no upper-case ASCII, since only the line is folded, and
// there can be at most 32, one mask bit each.
const std::vector<std::string_view> kTokenSaverKeywords = {
    "error",   "err:",      "fail",   "failed",           "failure", "exception", "panic",   "fatal",
    "warning", "warn:",     "✗",      "✘",                "✖",       "missing",   "not found", "cannot",
    "unable",  "build successful",    "built ",           "✓ built", "passed",    "0 failures", "exit code"};

namespace {

constexpr std::size_t kCompressAbove = 60;

// Bytes from 128 up stay unchanged, so UTF-8 key words like "✗" match byte for byte.
inline unsigned char fold(unsigned char b) { return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b; }

// Finds key words by their first two bytes (case folded through the table), then compares the rest.
// Lower-casing only ASCII is exact here: no other character lower-cases into a key word's bytes.
class KeywordMatcher {
 public:
  // Bit k is set for each byte pair folding to key word k's first two bytes; "Er" and "eR" both
  // carry the bits of "error" and "err:".
  KeywordMatcher() : masks_(std::make_unique<std::array<std::uint32_t, 65536>>()) {
    masks_->fill(0);
    first_.fill(false);
    for (std::size_t k = 0; k < kTokenSaverKeywords.size(); ++k) {
      const auto kw = kTokenSaverKeywords[k];
      for (int x = 0; x < 256; ++x) {
        if (fold(static_cast<unsigned char>(x)) != static_cast<unsigned char>(kw[0])) continue;
        first_[static_cast<std::size_t>(x)] = true;
        for (int y = 0; y < 256; ++y) {
          if (fold(static_cast<unsigned char>(y)) != static_cast<unsigned char>(kw[1])) continue;
          (*masks_)[static_cast<std::size_t>(x << 8 | y)] |= 1u << k;
        }
      }
    }
  }

  // Each set bit names a candidate; the length check keeps the comparison inside the line, and the
  // first full match ends the search.
  bool matches(std::string_view line) const {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (!first_[p[i]]) continue;
      std::uint32_t m = (*masks_)[static_cast<std::size_t>(p[i] << 8 | p[i + 1])];
      while (m) {
        const int k = __builtin_ctz(m);
        m &= m - 1;
        const auto kw = kTokenSaverKeywords[static_cast<std::size_t>(k)];
        if (n - i < kw.size()) continue;
        std::size_t j = 2;
        while (j < kw.size() && fold(p[i + j]) == static_cast<unsigned char>(kw[j])) ++j;
        if (j == kw.size()) return true;
      }
    }
    return false;
  }

 private:
  std::unique_ptr<std::array<std::uint32_t, 65536>> masks_;
  std::array<bool, 256> first_{};
};

const KeywordMatcher& keyword_matcher() {
  static const KeywordMatcher m;
  return m;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::size_t total = 0;
  for (auto l : lines) total += l.size() + 1;
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

}  // namespace

void push_collapsed_line(std::vector<std::string>& out, std::string_view line, std::size_t run) {
  if (run <= 1) {
    out.emplace_back(line);
  } else {
    out.push_back(fmt::format("{}  (×{})", line, run));
  }
}

std::string compress_command_output(const std::vector<std::string_view>& lines, std::size_t head, std::size_t tail) {
  const std::size_t n = lines.size();
  head = std::min(head, n);
  const std::size_t tail_start = std::max(n > tail ? n - tail : 0, head);
  std::vector<std::string_view> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head));
  std::size_t shown = 0, hidden = 0;
  const auto& matcher = keyword_matcher();
  for (std::size_t i = head; i < tail_start; ++i) {
    if (matcher.matches(lines[i])) {
      kept.push_back(lines[i]);
      ++shown;
    } else {
      ++hidden;
    }
  }
  // Declared outside the if so the view pushed into kept stays valid until the join.
  std::string marker;
  if (hidden > 0) {
    marker = fmt::format("… [Token Saver: {} routine lines hidden, {} key lines kept] …", hidden, shown);
    kept.push_back(marker);
  }
  kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(tail_start), lines.end());
  return join_lines(kept);
}

std::string clean_command_output(std::string_view text) {
  const auto code = read_exit_code(text);
  const bool failed = code && *code != 0;
  // A non-zero exit keeps 12 head and 40 tail lines instead of 8 and 24; no readable code counts
  // as success.
  const std::size_t head = failed ? 12 : 8;
  const std::size_t tail = failed ? 40 : 24;

  const std::string stripped = strip_escape_codes(text);
  const std::string_view s(stripped);

  // One pass: each line keeps only its last carriage-return state (a view into `stripped`), and runs
  // of equal lines are collapsed as they go by.
  std::deque<std::string> collapsed_texts;  // stable storage for "line  (×n)"
  std::vector<std::string_view> collapsed;
  collapsed.reserve(s.size() / 64 + 1);
  std::vector<std::string> one;
  std::string_view run_line;
  std::size_t run = 0;
  // A run is emitted only when a different line arrives or input ends; its "(×n)" text goes into
  // collapsed_texts, whose elements stay put as it grows, unlike a vector's.
  auto flush = [&] {
    if (run == 0) return;
    if (run == 1) {
      collapsed.push_back(run_line);
      return;
    }
    one.clear();
    push_collapsed_line(one, run_line, run);
    collapsed_texts.push_back(std::move(one.front()));
    collapsed.push_back(collapsed_texts.back());
  };
  bool last_empty = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const void* hit = ::memchr(s.data() + pos, '\n', s.size() - pos);
    const std::size_t nl = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
    const std::string_view raw = s.substr(pos, nl - pos);
    // A bare carriage return ending the whole output left an empty state, not a CRLF line.
    const std::string_view line = !hit && raw.ends_with('\r') ? raw.substr(raw.size()) : terminal_line_state(raw);
    // "ok\nok\nok\n" becomes the single line "ok  (×3)".
    if (run > 0 && line == run_line) {
      ++run;
    } else {
      flush();
      run_line = line;
      run = 1;
    }
    last_empty = line.empty();
    pos = hit ? nl + 1 : s.size();
  }
  // Each step joins its lines and the next splits them again, where a final empty line vanishes:
  // once before collapsing, and once after.
  if (last_empty) --run;
  flush();
  if (!collapsed.empty() && collapsed.back().empty()) collapsed.pop_back();

  // Counted after collapsing, so 200 identical lines become one and skip compression.
  if (collapsed.size() > kCompressAbove) return compress_command_output(collapsed, head, tail);
  return join_lines(collapsed);
}

std::string cut_with_truncated_note(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // With limit 5, "héllo" (6 bytes) becomes "héll…\n[truncated]".
  std::string out(cut_at_char_boundary(text, limit));
  out += "…\n[truncated]";
  return out;
}

std::string cut_command_output(std::string_view text, std::size_t limit) {
  return cut_keeping_last_line(text, exit_line_start(text), limit, cut_with_truncated_note);
}

}  // namespace zorv::worker
