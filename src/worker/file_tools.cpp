#include "worker/file_tools.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/fs.h"
#include "platform/unicode.h"

namespace zorv::worker {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kNotClosed = "Malformed diff — SEARCH/REPLACE block not closed.";
constexpr std::string_view kOutOfOrder = "SEARCH blocks must be ordered as they appear in the file.";

// Whether every line break of the text is CR LF (and it has one). The model reads a file through
// number_lines, which drops the CRs, so its replacement lines come without them.
bool has_only_crlf_breaks(std::string_view text) {
  bool any = false;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
    any = true;
  }
  return any;
}

}  // namespace

bool is_worker_skipped(std::string_view name) {
  if (!name.empty() && name.front() == '.') return true;
  return std::find(kWorkerSkipDirs.begin(), kWorkerSkipDirs.end(), name) != kWorkerSkipDirs.end();
}

// ---- read and write ----

Result<std::string> read_file_text(const fs::path& path) {
  auto text = platform::read_regular_file(path);
  if (!text) return fail(fmt::format("read {}: {}", path.string(), os_error_text(text.error().value())));
  if (!is_valid_utf8(*text)) return fail(fmt::format("read {}: {}", path.string(), kNotUtf8));
  return std::move(*text);
}

Result<std::string> read_file_head(const fs::path& path, std::size_t keep, std::size_t* size) {
  std::string head, tail;  // tail: the bytes after the last character start of what came, still unchecked
  bool valid = true;
  std::size_t total = 0;
  const auto read = platform::read_regular_file_pieces(path, [&](std::string_view piece) {
    total += piece.size();
    if (head.size() < keep) head.append(piece.substr(0, keep - head.size()));
    if (!valid) return;
    // A character never spans a character start, so the text checks piece by piece when each is cut
    // there; what follows the cut waits for the next piece.
    tail.append(piece);
    const std::size_t cut = floor_char_boundary(tail, tail.size() - 1);
    valid = is_valid_utf8(std::string_view(tail).substr(0, cut)) && (cut > 0 || tail.size() <= 4);
    tail.erase(0, cut);
  });
  if (!read) return fail(fmt::format("read {}: {}", path.string(), os_error_text(read.error().value())));
  if (!valid || !is_valid_utf8(tail)) return fail(fmt::format("read {}: {}", path.string(), kNotUtf8));
  if (size) *size = total;
  return head;
}

std::string number_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t n = 0;
  for (auto line : split_lines(text)) {
    fmt::format_to(std::back_inserter(out), "{} | ", ++n);
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

Status write_file_text(const fs::path& path, std::string_view text) {
  auto r = platform::write_atomic(path, text);
  if (!r) return fail(fmt::format("write {}: {}", path.string(), os_error_text(r.error().value())));
  return {};
}

// ---- SEARCH/REPLACE ----

namespace {

struct OldLines {
  std::vector<std::size_t> starts;        // offset of each line
  std::vector<std::string_view> trimmed;  // each line trimmed of white space; the first without a byte-order mark
  std::size_t bom = 0;                    // bytes of the byte-order mark the text begins with
};

OldLines split_old(std::string_view old_text) {
  OldLines o;
  if (old_text.starts_with(kByteOrderMark)) o.bom = kByteOrderMark.size();
  std::size_t pos = 0;
  for (;;) {
    const auto nl = old_text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? old_text.size() : nl;
    o.starts.push_back(pos);
    // The mark shows as nothing in what the model reads, so its blocks leave it out.
    const std::size_t from = pos == 0 ? o.bom : pos;
    o.trimmed.push_back(trim_white_space(old_text.substr(from, end - from)));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return o;
}

struct Match {
  std::size_t start, end;
};

// Whole lines equal after trimming: a linear scan (KMP over lines), so a large block against a large
// file costs lines of file plus lines of block comparisons.
std::optional<Match> match_line_by_line(std::string_view old_text, const OldLines& old, std::string_view search,
                                        std::size_t cursor) {
  std::vector<std::string_view> pat;
  std::size_t pos = 0;
  for (;;) {
    const auto nl = search.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? search.size() : nl;
    pat.push_back(trim_white_space(search.substr(pos, end - pos)));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  // The closing "\n" of the last search line gives an empty last element.
  if (!search.empty() && search.back() == '\n') pat.pop_back();
  if (search.empty()) pat.clear();
  if (pat.empty()) return std::nullopt;
  // read_file shows a file's mark in front of line 1, so a block may have copied it.
  pat.front() = trim_white_space(without_byte_order_mark(pat.front()));

  const std::size_t first = std::lower_bound(old.starts.begin(), old.starts.end(), cursor) - old.starts.begin();
  const std::size_t m = pat.size();
  std::vector<std::size_t> fail_at(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pat[i] != pat[k]) k = fail_at[k - 1];
    if (pat[i] == pat[k]) ++k;
    fail_at[i] = k;
  }
  for (std::size_t i = first, k = 0; i < old.trimmed.size(); ++i) {
    while (k > 0 && old.trimmed[i] != pat[k]) k = fail_at[k - 1];
    if (old.trimmed[i] == pat[k]) ++k;
    if (k == m) {
      const std::size_t start_line = i + 1 - m;
      const std::size_t end = i + 1 < old.starts.size() ? old.starts[i + 1] : old_text.size();
      // The byte-order mark stays when the first line is replaced.
      const std::size_t start = start_line == 0 ? old.bom : old.starts[start_line];
      return Match{start, std::min(end, old_text.size())};
    }
  }
  return std::nullopt;
}

// Old lines grouped by a key (the whole line, or its last bytes), to look up the lines that have a
// key in file order. Built in two passes over the lines into flat arrays; a key's group may also hold
// lines of another key with the same hash, so callers check what they find.
class LineGroups {
 public:
  // key(m) is line m's key, or none to leave the line out.
  template <class Key>
  LineGroups(std::size_t lines, Key&& key) {
    std::size_t capacity = 16;
    while (capacity < 2 * lines) capacity *= 2;
    mask_ = capacity - 1;
    hashes_.resize(capacity);
    counts_.resize(capacity);
    std::vector<std::uint32_t> slot_of(lines, kNone);
    for (std::size_t m = 0; m < lines; ++m) {
      const std::optional<std::string_view> k = key(m);
      if (!k) continue;
      const std::uint64_t h = hash(*k);
      std::size_t slot = h & mask_;
      while (counts_[slot] != 0 && hashes_[slot] != h) slot = (slot + 1) & mask_;
      hashes_[slot] = h;
      ++counts_[slot];
      slot_of[m] = static_cast<std::uint32_t>(slot);
    }
    begins_.resize(capacity);
    std::uint32_t next = 0;
    for (std::size_t slot = 0; slot < capacity; ++slot) {
      begins_[slot] = next;
      next += counts_[slot];
    }
    rows_.resize(next);
    std::vector<std::uint32_t> fill = begins_;
    for (std::size_t m = 0; m < lines; ++m)
      if (slot_of[m] != kNone) rows_[fill[slot_of[m]]++] = static_cast<std::uint32_t>(m);
  }

  std::span<const std::uint32_t> lines_with(std::string_view key) const {
    const std::uint64_t h = hash(key);
    for (std::size_t slot = h & mask_; counts_[slot] != 0; slot = (slot + 1) & mask_)
      if (hashes_[slot] == h) return std::span(rows_).subspan(begins_[slot], counts_[slot]);
    return {};
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  // Eight bytes at a time: hashing every line of a large file must stay a small part of one pass.
  static std::uint64_t hash(std::string_view s) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = s.size() * kMul;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * kMul;
    return h ^ (h >> 32);
  }

  std::size_t mask_ = 0;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> counts_;  // 0: an empty slot
  std::vector<std::uint32_t> begins_;
  std::vector<std::uint32_t> rows_;    // line numbers, grouped by slot, ascending within a group
};

// The first exact occurrence of a block at or after the cursor. While searching the rest of the file
// stays cheap (the blocks so far were found close by, or there were few), that is what happens;
// past that, candidates come from lookups in an index of the old text's lines, so a diff of many
// blocks costs about one pass over the file instead of one search of the rest per block. A block
// ends with a line break, so an occurrence ends where an old line does: its lines after the first
// are whole old lines, and its first line ends one.
class ExactMatcher {
 public:
  // `lines` is filled on first need and may be shared with the caller.
  ExactMatcher(std::string_view text, std::optional<OldLines>& lines) : text_(text), lines_(lines) {}

  std::optional<Match> find(std::string_view search, std::size_t cursor) {
    if (!indexed_) {
      auto found = search_rest(search, cursor);
      searched_ += (found ? found->end : text_.size()) - cursor;
      // Building the index costs about as much as searching the whole file a few times.
      if (searched_ > kSearchesBeforeIndex * text_.size()) indexed_ = true;
      return found;
    }
    if (!lines_) lines_ = split_old(text_);
    const std::size_t first_break = search.find('\n');
    if (search.empty() || search.back() != '\n') return search_rest(search, cursor);
    if (first_break + 1 == search.size()) return find_one_line(search, cursor);
    return find_lines(search, cursor, first_break);
  }

 private:
  static constexpr std::size_t kSearchesBeforeIndex = 4;
  // A line's end is looked up by this many bytes at most; a longer first line is checked whole.
  static constexpr std::size_t kTail = 8;

  const std::vector<std::size_t>& starts() const { return lines_->starts; }
  std::size_t line_end(std::size_t m) const {
    return m + 1 < starts().size() ? starts()[m + 1] - 1 : text_.size();
  }
  std::string_view line(std::size_t m) const { return text_.substr(starts()[m], line_end(m) - starts()[m]); }

  std::optional<Match> search_rest(std::string_view search, std::size_t cursor) const {
    const void* hit = ::memmem(text_.data() + cursor, text_.size() - cursor, search.data(), search.size());
    if (!hit) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    return Match{at, at + search.size()};
  }

  // Candidates are tried in file order, so the first that holds the block is the first occurrence.
  // Comparing them is bounded by the rest of the file; past that the plain search is as cheap.
  template <class Candidates>
  std::optional<Match> first_of(std::string_view search, std::size_t cursor, Candidates&& candidate_at) const {
    std::size_t compared = 0;
    for (std::size_t i = 0;; ++i) {
      const std::optional<std::size_t> at = candidate_at(i);
      if (!at) return std::nullopt;
      if (*at < cursor || *at + search.size() > text_.size()) continue;
      if (text_.compare(*at, search.size(), search) == 0) return Match{*at, *at + search.size()};
      compared += search.size();
      if (compared > text_.size() - cursor) return search_rest(search, cursor);
    }
  }

  // "first\nL2\n…\nLk\n": L2…Lk are whole old lines; the rarest of them anchors the candidates.
  std::optional<Match> find_lines(std::string_view search, std::size_t cursor, std::size_t first_break) {
    const LineGroups& index = whole_lines();
    std::span<const std::uint32_t> rows;
    std::size_t anchor = 0;  // the anchor's place among L2…Lk
    std::size_t pos = first_break + 1;
    for (std::size_t k = 0; pos < search.size(); ++k) {
      const std::size_t nl = search.find('\n', pos);
      const auto with = index.lines_with(search.substr(pos, nl - pos));
      if (with.empty()) return std::nullopt;
      if (k == 0 || with.size() < rows.size()) {
        rows = with;
        anchor = k;
      }
      pos = nl + 1;
    }
    // A block whose second line is old line j starts first_break + 1 bytes before that line, so j
    // is at least 1 and starts no earlier than the cursor plus that.
    const std::size_t back = first_break + 1;
    const std::size_t j_min = std::max<std::size_t>(
        1, std::lower_bound(starts().begin(), starts().end(), cursor + back) - starts().begin());
    const auto from = std::lower_bound(rows.begin(), rows.end(), j_min + anchor);
    return first_of(search, cursor, [&](std::size_t i) -> std::optional<std::size_t> {
      if (from + i >= rows.end()) return std::nullopt;
      const std::size_t j = *(from + i) - anchor;
      return starts()[j] - back;
    });
  }

  // "first\n": an old line that ends with `first` and a line break.
  std::optional<Match> find_one_line(std::string_view search, std::size_t cursor) {
    const std::string_view first = search.substr(0, search.size() - 1);
    if (first.empty()) return search_rest(search, cursor);  // the next line break
    const std::size_t tail = std::min(first.size(), kTail);
    const auto rows = line_tails(tail).lines_with(first.substr(first.size() - tail));
    // The line whose break ends the block lies at or after the cursor plus the line's text.
    const std::size_t next_line =
        std::lower_bound(starts().begin(), starts().end(), cursor + search.size()) - starts().begin();
    const auto from = std::lower_bound(rows.begin(), rows.end(), next_line - 1);
    return first_of(search, cursor, [&](std::size_t i) -> std::optional<std::size_t> {
      if (from + i >= rows.end()) return std::nullopt;
      const std::size_t m = *(from + i);
      if (line_end(m) - starts()[m] < first.size()) return text_.size();  // too short: skipped
      return line_end(m) - first.size();
    });
  }

  const LineGroups& whole_lines() {
    if (!whole_) whole_.emplace(starts().size(), [&](std::size_t m) { return std::optional(line(m)); });
    return *whole_;
  }

  // Lines ended by a line break and at least `tail` bytes long, by their last `tail` bytes.
  const LineGroups& line_tails(std::size_t tail) {
    auto& slot = tails_[tail - 1];
    if (!slot) {
      slot.emplace(starts().size(), [&](std::size_t m) -> std::optional<std::string_view> {
        const std::string_view l = line(m);
        if (m + 1 == starts().size() || l.size() < tail) return std::nullopt;
        return l.substr(l.size() - tail);
      });
    }
    return *slot;
  }

  std::string_view text_;
  std::optional<OldLines>& lines_;
  std::size_t searched_ = 0;  // bytes searched before the index
  bool indexed_ = false;
  std::optional<LineGroups> whole_;
  std::array<std::optional<LineGroups>, kTail> tails_;
};

// The file's mark stays in front whether a block replaced the first line with or without it (the
// model sees it as the first character of line 1, so it may copy it into either part), and once.
void keep_byte_order_mark(std::string_view old_text, std::string& out) {
  const std::string_view bom = kByteOrderMark;
  const auto twice = std::string(bom) + std::string(bom);
  if (!old_text.starts_with(bom) || old_text.starts_with(twice)) return;
  if (!std::string_view(out).starts_with(bom)) out.insert(0, bom);
  else if (std::string_view(out).starts_with(twice)) out.erase(0, bom.size());
}

bool is_search_start(std::string_view t) {
  return (t.starts_with("---") && t.ends_with("SEARCH")) || (t.starts_with("<<<") && contains(t, "SEARCH"));
}
bool is_divider(std::string_view t) {
  return t.size() >= 3 && std::all_of(t.begin(), t.end(), [](char c) { return c == '='; });
}
bool is_replace_end_plus(std::string_view t) { return t.starts_with("+++") && t.ends_with("REPLACE"); }
bool is_replace_end_arrow(std::string_view t) { return t.starts_with(">>>") && contains(t, "REPLACE"); }

}  // namespace

Result<std::string> apply_search_replace(std::string_view old_text, std::string_view diff,
                                         const DiffLineExpander& expand) {
  enum class State { Outside, Search, Replace } state = State::Outside;
  std::string out;
  out.reserve(old_text.size() + diff.size());
  std::size_t cursor = 0;
  std::string search;        // as used for matching
  std::string search_shown;  // as written in the diff
  Match current{0, 0};
  bool all_closed = true;
  std::optional<OldLines> old_lines;  // built on the first block that needs them, once per call
  ExactMatcher exact(old_text, old_lines);
  // A file with Windows line ends keeps them in the lines a block puts in.
  const bool crlf_file = has_only_crlf_breaks(old_text);

  auto content = [&](std::string_view line) { return expand ? expand(line) : std::string(line); };

  std::size_t pos = 0;
  for (bool last = false; !last;) {
    const auto nl = diff.find('\n', pos);
    last = nl == std::string_view::npos;
    const std::string_view line = diff.substr(pos, last ? std::string_view::npos : nl - pos);
    pos = last ? diff.size() : nl + 1;
    const std::string_view t = trim_end_white_space(line);

    if (is_search_start(t)) {
      // A new block while the previous one's REPLACE part is open would leave its replacement in
      // place without skipping what it matched.
      if (state == State::Replace) return fail(std::string(kNotClosed));
      search.clear();
      search_shown.clear();
      state = State::Search;
      all_closed = false;
      continue;
    }
    if (state == State::Search && is_divider(t)) {
      std::optional<Match> found;
      if (search.empty()) {
        if (cursor != 0) return fail(std::string(kOutOfOrder));
        found = Match{0, old_text.size()};
      } else {
        found = exact.find(search, cursor);
        if (!found) {
          if (!old_lines) old_lines = split_old(old_text);
          found = match_line_by_line(old_text, *old_lines, search, cursor);
        }
      }
      if (!found)
        return fail(fmt::format("The SEARCH block:\n{}\n...does not match anything in the file.",
                                trim_end_white_space(search_shown)));
      if (found->start < cursor) return fail(std::string(kOutOfOrder));
      out.append(old_text.substr(cursor, found->start - cursor));
      current = *found;
      state = State::Replace;
      continue;
    }
    if (state == State::Replace && (is_replace_end_plus(t) || is_replace_end_arrow(t))) {
      cursor = current.end;
      state = State::Outside;
      all_closed = true;
      continue;
    }
    if (state == State::Search) {
      search += content(line);
      search.push_back('\n');
      search_shown.append(line);
      search_shown.push_back('\n');
    } else if (state == State::Replace) {
      const std::string replacement = content(line);
      out += replacement;
      if (crlf_file && !replacement.ends_with('\r')) out.push_back('\r');
      out.push_back('\n');
    }
  }
  if (!all_closed) return fail(std::string(kNotClosed));
  out.append(old_text.substr(cursor));
  keep_byte_order_mark(old_text, out);
  return out;
}

bool has_search_block(std::string_view diff) {
  return std::ranges::any_of(split_lines(diff),
                             [](std::string_view line) { return is_search_start(trim_end_white_space(line)); });
}

// ---- listing ----

namespace {

bool skipped_entry(std::string_view name, bool /*is_dir*/) { return is_worker_skipped(name); }

platform::WalkPolicy worker_walk_policy() {
  platform::WalkPolicy policy;
  policy.max_depth = kWalkMaxDepth - 1;
  policy.skip = skipped_entry;
  return policy;
}

class Lister final : public platform::WalkVisitor {
 public:
  Lister(bool recursive, std::vector<std::string>& out) : recursive_(recursive), out_(out) {}
  // Tested only when a folder is entered: one large folder may add more after the limit is passed.
  bool wants_more() override { return out_.size() <= kListEntryLimit; }
  platform::WalkStep visit(const platform::WalkEntry& e) override {
    out_.push_back(decode_utf8_lossy(e.rel) + (e.is_dir ? "/" : ""));
    return recursive_ && e.is_dir ? platform::WalkStep::Enter : platform::WalkStep::Next;
  }

 private:
  bool recursive_;
  std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> list_project_files(const fs::path& project_root, const fs::path& folder, bool recursive) {
  std::vector<std::string> out;
  Lister lister(recursive, out);
  (void)platform::walk(project_root, folder, worker_walk_policy(), lister);
  return out;
}

std::string join_listing(std::vector<std::string> entries) {
  if (entries.empty()) return "(empty)";
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back('\n');
    out += entries[i];
  }
  return out;
}

// ---- searching ----

SearchPattern parse_search_pattern(std::string_view regex) {
  if (regex.size() > 3 && regex.starts_with("(?i)")) return {std::string(regex.substr(4)), true};
  return {std::string(regex), false};
}

namespace {

bool found_anywhere(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

class Searcher final : public platform::WalkVisitor {
 public:
  Searcher(const SearchPattern& pattern, std::string_view file_pattern, std::vector<std::string>& out)
      : case_insensitive_(pattern.case_insensitive),
        needle_(pattern.case_insensitive ? platform::to_lower(pattern.text) : pattern.text),
        out_(out) {
    if (file_pattern.size() >= 2 && file_pattern.starts_with("*.")) {
      filter_ = true;
      dot_ext_ = "." + std::string(file_pattern.substr(2));
    }
  }

  bool wants_more() override { return out_.size() <= kSearchShownLines; }

  platform::WalkStep visit(const platform::WalkEntry& e) override {
    if (e.is_dir) return platform::WalkStep::Enter;
    if (filter_ && !e.name.ends_with(dot_ext_)) return platform::WalkStep::Next;
    // A file link may point anywhere; its text is searched only when it stays in the project.
    if (e.leads_out) return platform::WalkStep::Next;
    return search_file(e) ? platform::WalkStep::EndFolder : platform::WalkStep::Next;
  }

 private:
  // Searches one file; true when the folder's walk must stop.
  bool search_file(const platform::WalkEntry& e) {
    if (!platform::read_regular_file_at(e.folder_fd, e.name, buf_)) return false;
    const std::string_view text(buf_);
    // Most files hold no match at all: one scan over the whole file decides that.
    if (case_insensitive_) {
      lowered_ = platform::to_lower(text);
      if (!found_anywhere(lowered_, needle_)) return false;
    } else if (!found_anywhere(text, needle_)) {
      return false;
    }
    if (!is_valid_utf8(text)) return false;
    std::size_t n = 0;
    const std::string shown = decode_utf8_lossy(e.rel);
    for (auto line : split_lines(text)) {
      ++n;
      const bool hit = case_insensitive_ ? contains(platform::to_lower(line), needle_) : contains(line, needle_);
      if (!hit) continue;
      out_.push_back(fmt::format("{}:{}: {}", shown, n, trim_white_space(line)));
      if (out_.size() > kSearchShownLines) return true;
    }
    return false;
  }

  bool case_insensitive_;
  std::string needle_;  // lower-cased when the search ignores case
  bool filter_ = false;
  std::string dot_ext_;  // "." and what follows "*." in the file pattern
  std::string buf_;      // reused between files
  std::string lowered_;
  std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> search_project_files(const fs::path& project_root, const fs::path& folder,
                                              const SearchPattern& pattern, std::string_view file_pattern) {
  std::vector<std::string> out;
  Searcher searcher(pattern, file_pattern, out);
  (void)platform::walk(project_root, folder, worker_walk_policy(), searcher);
  return out;
}

std::string join_search_results(const std::vector<std::string>& lines) {
  if (lines.empty()) return "No matches found.";
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < kSearchShownLines; ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

bool is_dir_under(const fs::path& base, std::string_view relative) {
  return platform::is_directory(base / fs::path(relative));
}

}  // namespace zorv::worker
