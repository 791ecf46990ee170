// Longest-first replacement against a plain reading of its rule: at each place the longest pattern
// that starts there (the first listed among equals), then on past what it covered. Texts from a few
// letters, so patterns recur and overlap; patterns cut from the text itself (as masking lists what it
// found), copies of its parts, and strings of their own; enough long ones that the hashed search is
// taken, and few or short ones that the automaton is.
#include <fuzzer/FuzzedDataProvider.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz_check.h"
#include "support/plain_replace.h"

using namespace zorv;
using zorv::fuzz::check;
using zorv::fuzz::shown;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The shape from the input, the bytes from a generator it seeds: a few input bytes make a text of
  // a thousand bytes and its hundred patterns.
  FuzzedDataProvider in(data, size);
  const std::string letters = in.PickValueInArray<std::string>({"ab", "abc", "abcd", "ab\n-", "a0b1c2d3e4f5g6h7"});
  const std::size_t text_size = in.ConsumeIntegralInRange<std::size_t>(0, 1024);
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 160);
  const std::size_t shortest = in.ConsumeIntegralInRange<std::size_t>(1, 24);
  const std::size_t spread = in.ConsumeIntegralInRange<std::size_t>(0, 40);
  const unsigned kinds = in.ConsumeIntegral<std::uint8_t>();  // which kinds of pattern may be drawn
  std::mt19937_64 random(in.ConsumeIntegral<std::uint64_t>());
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };

  std::string text(text_size, 'a');
  for (char& c : text) c = letters[below(letters.size())];
  std::vector<std::string> own;
  own.reserve(count);  // the patterns point into these: never moved
  std::vector<Replacement> replacements;
  static constexpr std::string_view kTo[] = {"[redacted]", "", "X", "ab"};
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t length = shortest + below(spread + 1);
    const int kind = static_cast<int>(below(5));
    if (!(kinds >> kind & 1)) continue;
    std::string_view from;
    if (kind <= 2) {
      if (text.size() < length) continue;
      const std::string_view cut = std::string_view(text).substr(below(text.size() - length + 1), length);
      from = kind == 2 ? std::string_view(own.emplace_back(cut)) : cut;  // held elsewhere, or where it stands
    } else if (kind == 3) {
      std::string s(length, 'a');
      for (char& c : s) c = letters[below(letters.size())];
      from = own.emplace_back(std::move(s));
    }  // else empty: ignored
    replacements.push_back({from, kTo[below(std::size(kTo))]});
  }

  const std::string got = replace_longest_first(text, replacements);
  const std::string want = zorv::testing::plain_replace(text, replacements);
  check(got == want, "the longest pattern at each place, from the left",
        "text: " + shown(text) + "\npatterns: " + std::to_string(replacements.size()) + "\ngot:  " + shown(got) +
            "\nwant: " + shown(want));
  return 0;
}
