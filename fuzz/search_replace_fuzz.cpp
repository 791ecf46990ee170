// SEARCH/REPLACE patching against a plain reading of its rules, written for clarity rather than speed:
// the same new text, or the same error. A failed patch gives only its error, never a text.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <vector>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "worker/file_tools.h"

using namespace zorv;
using zorv::fuzz::check;
using zorv::fuzz::shown;

namespace {

struct Outcome {
  bool ok;
  std::string text;  // the new text or the error
  bool operator==(const Outcome&) const = default;
};

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0;;) {
    const std::size_t nl = s.find('\n', pos);
    out.push_back(s.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (nl == std::string_view::npos) return out;
    pos = nl + 1;
  }
}

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

struct Span {
  std::size_t start, end;
};

constexpr std::string_view kMark = "\xEF\xBB\xBF";

// Whole lines equal after trimming, tried at every candidate line from the cursor on; a byte-order
// mark opening the text is no part of its first line.
std::optional<Span> line_match(std::string_view old_text, std::string_view search, std::size_t cursor) {
  std::vector<std::string_view> want = split(search);
  if (!want.empty() && want.back().empty()) want.pop_back();
  if (want.empty()) return std::nullopt;
  // Nor of the block's first line: read_file shows it there, so a block may copy it.
  if (want[0].starts_with(kMark)) want[0].remove_prefix(kMark.size());
  std::vector<std::string_view> lines = split(old_text);
  const std::size_t mark = old_text.starts_with(kMark) ? kMark.size() : 0;
  lines[0].remove_prefix(mark);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0, at = mark; i < lines.size(); at += lines[i].size() + 1, ++i) starts.push_back(at);
  for (std::size_t c = 0; c + want.size() <= lines.size(); ++c) {
    if (starts[c] - (c == 0 ? mark : 0) < cursor) continue;
    bool all = true;
    for (std::size_t k = 0; k < want.size() && all; ++k)
      all = trim_white_space(lines[c + k]) == trim_white_space(want[k]);
    if (!all) continue;
    const std::size_t last = c + want.size() - 1;
    return Span{starts[c], std::min(starts[last] + lines[last].size() + 1, old_text.size())};
  }
  return std::nullopt;
}

Outcome reference(std::string_view old_text, std::string_view diff, bool expand) {
  const auto content = [&](std::string_view line) {
    std::string s(line);
    if (expand)
      for (std::size_t at = 0; (at = s.find("$$", at)) != std::string::npos;) s.replace(at, 2, "<filled>");
    return s;
  };
  enum { Outside, Search, Replace } state = Outside;
  std::string out, search, shown_search;
  std::size_t cursor = 0;
  Span match{0, 0};
  bool closed = true;
  // Only CR LF breaks in the old text: replacement lines without their CR get one.
  const std::vector<std::string_view> old_lines = split(old_text);
  bool crlf = old_lines.size() > 1;
  for (std::size_t i = 0; i + 1 < old_lines.size(); ++i) crlf = crlf && old_lines[i].ends_with('\r');
  for (const std::string_view line : split(diff)) {
    const std::string_view t = trim_end_white_space(line);
    if ((t.starts_with("---") && t.ends_with("SEARCH")) || (t.starts_with("<<<") && contains(t, "SEARCH"))) {
      // A new block inside an open REPLACE part is refused as a block not closed.
      if (state == Replace) return {false, "Malformed diff — SEARCH/REPLACE block not closed."};
      search.clear();
      shown_search.clear();
      state = Search;
      closed = false;
      continue;
    }
    if (state == Search && t.size() >= 3 && t.find_first_not_of('=') == std::string_view::npos) {
      std::optional<Span> found;
      if (search.empty()) {
        if (cursor != 0) return {false, "SEARCH blocks must be ordered as they appear in the file."};
        found = Span{0, old_text.size()};
      } else if (const std::size_t at = old_text.find(search, cursor); at != std::string_view::npos) {
        found = Span{at, at + search.size()};
      } else {
        found = line_match(old_text, search, cursor);
      }
      if (!found)
        return {false, "The SEARCH block:\n" + std::string(trim_end_white_space(shown_search)) +
                           "\n...does not match anything in the file."};
      if (found->start < cursor) return {false, "SEARCH blocks must be ordered as they appear in the file."};
      out.append(old_text.substr(cursor, found->start - cursor));
      match = *found;
      state = Replace;
      continue;
    }
    if (state == Replace && ((t.starts_with("+++") && t.ends_with("REPLACE")) ||
                             (t.starts_with(">>>") && contains(t, "REPLACE")))) {
      cursor = match.end;
      state = Outside;
      closed = true;
      continue;
    }
    if (state == Search) {
      search += content(line) + "\n";
      shown_search += std::string(line) + "\n";
    } else if (state == Replace) {
      const std::string put = content(line);
      out += put + (crlf && !put.ends_with('\r') ? "\r\n" : "\n");
    }
  }
  if (!closed) return {false, "Malformed diff — SEARCH/REPLACE block not closed."};
  out += old_text.substr(cursor);
  // A text opening with one mark keeps exactly one, whatever the blocks did to its first line.
  const std::string twice = std::string(kMark) + std::string(kMark);
  if (old_text.starts_with(kMark) && !old_text.starts_with(twice)) {
    if (!out.starts_with(kMark)) out.insert(0, kMark);
    else if (out.starts_with(twice)) out.erase(0, kMark.size());
  }
  return {true, out};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool expand = in.ConsumeBool();
  // File contents and replies are both decoded text.
  const std::string old_text = decode_utf8_lossy(in.ConsumeRandomLengthString());
  const std::string diff = decode_utf8_lossy(in.ConsumeRemainingBytesAsString());

  worker::DiffLineExpander expander;
  if (expand)
    expander = [](std::string_view line) {
      std::string s(line);
      for (std::size_t at = 0; (at = s.find("$$", at)) != std::string::npos;) s.replace(at, 2, "<filled>");
      return s;
    };
  const auto patched = worker::apply_search_replace(old_text, diff, expander);
  const Outcome got = patched ? Outcome{true, *patched} : Outcome{false, patched.error().text};
  const Outcome want = reference(old_text, diff, expand);
  check(got == want, "the patch equals the plain reading of the rules",
        "old: " + shown(old_text) + "\ndiff: " + shown(diff) + "\ngot " + (got.ok ? "text: " : "error: ") +
            shown(got.text) + "\nwant " + (want.ok ? "text: " : "error: ") + shown(want.text));
  return 0;
}
