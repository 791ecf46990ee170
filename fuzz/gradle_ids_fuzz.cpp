// The application ids of a Gradle file against a plain reading of the rule, line by line: a trimmed
// line that starts with `applicationId` followed by white space or "=", the "="s, white space and
// quotes around the value stripped, each id once, in line order. Lines from a few pieces the rule
// turns on, so ids recur, near misses abound and line ends vary.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "brain/rules.h"
#include "fuzz_check.h"
#include "platform/unicode.h"

using zorv::fuzz::check;
using zorv::fuzz::shown;

namespace {

std::vector<std::string> plain_ids(std::string_view text) {
  constexpr std::string_view kKey = "applicationId";
  std::vector<std::string> ids;
  for (const std::string_view line : zorv::split_lines(text)) {
    const std::string_view t = zorv::trim_white_space(line);
    if (!t.starts_with(kKey) || t.size() == kKey.size()) continue;
    std::string_view rest = t.substr(kKey.size());
    std::size_t i = 0;
    if (rest.front() != '=' && !zorv::is_white_space(zorv::platform::next_char(rest, i))) continue;
    rest = zorv::trim_white_space(rest);
    while (rest.starts_with('=')) rest.remove_prefix(1);
    rest = zorv::trim_white_space(rest);
    while (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '"' || rest.back() == '\'')) rest.remove_suffix(1);
    if (!rest.empty() && std::ranges::find(ids, rest) == ids.end()) ids.emplace_back(rest);
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static constexpr std::string_view kPieces[] = {
      "applicationId", "applicationIdSuffix", " ", "\t", "=", "\"", "'", "com.example.app", "com.example.app2",
      "dev.zorv", "\n", "\r\n", "\r", "    ", "\xc2\xa0", "\xe2\x80\x83", "// ", "x", "\xff", "a\xcc\x81"};
  std::string text;
  while (in.remaining_bytes() > 0 && text.size() < 4096)
    text += kPieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
  const std::vector<std::string_view> got = zorv::brain::gradle_application_ids(text);
  const std::vector<std::string> want = plain_ids(text);
  std::string shown_got, shown_want;
  for (const auto id : got) shown_got += "[" + shown(id) + "]";
  for (const auto& id : want) shown_want += "[" + shown(id) + "]";
  check(std::ranges::equal(got, want), "the ids of a plain reading, each once, in line order",
        "text: " + shown(text) + "\ngot:  " + shown_got + "\nwant: " + shown_want);
  return 0;
}
