#include "base/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace zorv {

namespace {

struct LineScan {
  std::uint64_t line_feeds = 0;
  bool ascii = true;
};

LineScan scan_lines(std::string_view text) {
  LineScan r;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step (counting dominates a scan of a large project): each line feed adds 1 to
  // its byte's lane, and the lanes are summed before any can pass 255; any byte with its high bit
  // set marks the text as not plain ASCII.
  const __m128i line_feed = _mm_set1_epi8('\n');
  __m128i high = _mm_setzero_si128();
  const auto block = [&](std::size_t at, __m128i& lanes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, line_feed));
    high = _mm_or_si128(high, bytes);
  };
  const auto sum = [](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  };
  while (text.size() - i >= 64) {
    // Four lanes side by side, so the additions do not wait on one another.
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (int round = 0; round < 255 && text.size() - i >= 64; ++round, i += 64) {
      block(i, a);
      block(i + 16, b);
      block(i + 32, c);
      block(i + 48, d);
    }
    r.line_feeds += sum(a) + sum(b) + sum(c) + sum(d);
  }
  while (text.size() - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    block(i, lanes);
    i += 16;
    r.line_feeds += sum(lanes);
  }
  r.ascii = _mm_movemask_epi8(high) == 0;
#endif
  for (; i < text.size(); ++i) {
    r.line_feeds += text[i] == '\n';
    r.ascii = r.ascii && static_cast<unsigned char>(text[i]) < 0x80;
  }
  return r;
}

std::uint64_t lines_from(std::string_view text, std::uint64_t line_feeds) {
  if (text.empty()) return 0;
  return text.back() == '\n' ? line_feeds : line_feeds + 1;
}

}  // namespace

std::uint64_t count_lines(std::string_view text) { return lines_from(text, scan_lines(text).line_feeds); }

std::optional<std::uint64_t> count_utf8_lines(std::string_view text) {
  const LineScan r = scan_lines(text);
  if (!r.ascii && !is_valid_utf8(text)) return std::nullopt;
  return lines_from(text, r.line_feeds);
}

bool contains_any(std::string_view text, std::span<const std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return contains(text, p); });
}

namespace {

template <class T>
std::string join_parts(std::span<const T> parts, std::string_view separator) {
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size() + separator.size();
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string join(std::span<const std::string> parts, std::string_view separator) { return join_parts(parts, separator); }
std::string join(std::span<const std::string_view> parts, std::string_view separator) {
  return join_parts(parts, separator);
}

std::string quote_for_posix_shell(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

namespace {

// The patterns reversed in one automaton (Aho-Corasick): run over the text from its end, the state
// after byte i names the longest pattern that starts at i. Building and running are linear in the
// patterns' and the text's length, however many patterns there are. A large pattern set does not fit
// in cache, so the layout decides the speed: each node's children sit side by side (one look at their
// bytes finds the next state), and a node's first child's block follows its own, so a chain of single
// children (most of a trie of long tokens) is read front to back.
class ReversedPatterns {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  explicit ReversedPatterns(std::span<const Replacement> replacements) {
    lay_out(Trie(replacements));
    link();
  }

  struct Start {
    std::uint32_t replacement;
    std::size_t at;
  };
  // Each position where some `from` starts, with the longest of them, from the last position to the first.
  std::vector<Start> longest_starts(std::string_view text) const {
    std::vector<Start> out;
    if (nodes_.size() == 1) return out;
    std::uint32_t state = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
      state = step(state, static_cast<unsigned char>(text[i]));
      if (nodes_[state].match != kNone) out.push_back({nodes_[state].match, i});
    }
    return out;
  }

 private:
  // The patterns as inserted: children in a list each, laid out afresh before any text is read.
  struct Trie {
    struct Node {
      std::uint32_t match = kNone;
      std::uint32_t child = 0;    // the first child (0: none)
      std::uint32_t sibling = 0;  // the parent's next child (0: none)
      std::uint32_t children = 0;
      unsigned char byte = 0;     // the byte from the parent
    };
    std::vector<Node> nodes;
    std::array<std::uint32_t, 256> root_next{};

    explicit Trie(std::span<const Replacement> replacements) {
      std::size_t total = 1;
      for (const auto& r : replacements) total += r.from.size();
      nodes.reserve(total);
      nodes.push_back({});
      for (std::uint32_t r = 0; r < replacements.size(); ++r) insert(replacements[r].from, r);
    }

    void insert(std::string_view from, std::uint32_t r) {
      if (from.empty()) return;
      std::uint32_t node = 0;
      for (std::size_t k = from.size(); k-- > 0;) {
        const auto c = static_cast<unsigned char>(from[k]);
        std::uint32_t next = node == 0 ? root_next[c] : 0;
        if (node != 0)
          for (std::uint32_t s = nodes[node].child; s != 0 && next == 0; s = nodes[s].sibling)
            if (nodes[s].byte == c) next = s;
        if (next == 0) {
          next = static_cast<std::uint32_t>(nodes.size());
          nodes.push_back({kNone, 0, nodes[node].child, 0, c});
          nodes[node].child = next;
          ++nodes[node].children;
          if (node == 0) root_next[c] = next;
        }
        node = next;
      }
      if (nodes[node].match == kNone) nodes[node].match = r;  // the first listed among equals
    }
  };

  struct Node {
    std::uint32_t fail = 0;
    std::uint32_t match = kNone;  // the longest pattern that is a suffix of this node's text
    std::uint32_t first = 0;      // the first child; the others follow it
    std::uint32_t children = 0;
  };

  // Depth first, each node's children given one block when the node is reached.
  void lay_out(const Trie& trie) {
    const std::size_t n = trie.nodes.size();
    nodes_.assign(n, Node{});
    bytes_.assign(n, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // old node, its new place
    stack.emplace_back(0, 0);
    std::uint32_t next = 1;
    std::vector<std::uint32_t> kids;
    while (!stack.empty()) {
      const auto [old, at] = stack.back();
      stack.pop_back();
      const Trie::Node& t = trie.nodes[old];
      nodes_[at].match = t.match;
      nodes_[at].first = next;
      nodes_[at].children = t.children;
      kids.clear();
      for (std::uint32_t s = t.child; s != 0; s = trie.nodes[s].sibling) kids.push_back(s);
      for (std::size_t k = 0; k < kids.size(); ++k) bytes_[next + k] = trie.nodes[kids[k]].byte;
      for (std::size_t k = kids.size(); k-- > 0;) stack.emplace_back(kids[k], next + static_cast<std::uint32_t>(k));
      next += static_cast<std::uint32_t>(kids.size());
    }
    for (std::uint32_t k = 0; k < nodes_[0].children; ++k) root_next_[bytes_[nodes_[0].first + k]] = nodes_[0].first + k;
  }

  std::uint32_t child(std::uint32_t node, unsigned char c) const {
    if (node == 0) return root_next_[c];
    const Node& n = nodes_[node];
    const unsigned char* b = bytes_.data() + n.first;
    for (std::uint32_t k = 0; k < n.children; ++k)
      if (b[k] == c) return n.first + k;
    return 0;
  }

  std::uint32_t step(std::uint32_t state, unsigned char c) const {
    for (;;) {
      if (const std::uint32_t next = child(state, c)) return next;
      if (state == 0) return 0;
      state = nodes_[state].fail;
    }
  }

  // Failure links breadth first; a node without a pattern of its own takes its failure's.
  void link() {
    std::vector<std::uint32_t> queue;
    queue.reserve(nodes_.size());
    for (std::uint32_t k = 0; k < nodes_[0].children; ++k) queue.push_back(nodes_[0].first + k);  // fail: the root
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const std::uint32_t u = queue[at];
      if (nodes_[u].match == kNone) nodes_[u].match = nodes_[nodes_[u].fail].match;
      for (std::uint32_t k = 0; k < nodes_[u].children; ++k) {
        const std::uint32_t v = nodes_[u].first + k;
        nodes_[v].fail = step(nodes_[u].fail, bytes_[v]);
        queue.push_back(v);
      }
    }
  }

  std::vector<Node> nodes_;
  std::vector<unsigned char> bytes_;  // the byte from each node's parent
  std::array<std::uint32_t, 256> root_next_{};
};

}  // namespace

namespace {

// Many long patterns, found by a hash of a window of `window` bytes from the middle of each (where
// credentials sharing a scheme or a host still differ): a table of one entry per pattern and the text
// read once, where the automaton holds a node per pattern byte and no longer fits in cache once there
// are tens of thousands. Gives up (nullopt) where the hash does not separate them: many patterns with
// the same middle, or many near misses to compare.
//
// Patterns cut from the text itself (as masking lists what it found) are met there without asking the
// table, where their window's hash is theirs alone: once the table outgrows the cache, each look-up
// waits for memory, and most windows the filter lets through are such places.
class WindowHashedPatterns {
 public:
  static constexpr std::size_t kMinWindow = 8;
  static constexpr std::size_t kMinPatterns = 64;
  static constexpr std::size_t kMaxPerWindow = 8;

  static std::optional<std::string> replace(std::string_view text, std::span<const Replacement> replacements) {
    std::size_t window = SIZE_MAX, patterns = 0;
    for (const auto& r : replacements)
      if (!r.from.empty()) {
        window = std::min(window, r.from.size());
        ++patterns;
      }
    if (patterns < kMinPatterns || window < kMinWindow || replacements.size() >= kNone) return std::nullopt;
    WindowHashedPatterns table(replacements, window);
    if (table.too_crowded_) return std::nullopt;
    return table.run(text);
  }

 private:
  static constexpr std::uint64_t kBase = 0x100000001b3;
  static constexpr std::uint32_t kNone = (std::uint32_t{1} << 28) - 1;
  // How far ahead the table is asked for: enough to cover a wait for memory.
  static constexpr std::size_t kAhead = 16;

  // Eight bytes, so the table stays in a near cache longer: the hash's top half (hashes alike there
  // share a slot, which only costs a comparison more), the last pattern entered with it (the others
  // follow through next_), and how many there are.
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t head : 28 = 0;
    std::uint32_t count : 4 = 0;  // 0: empty
  };
  static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  WindowHashedPatterns(std::span<const Replacement> replacements, std::size_t window)
      : replacements_(replacements), window_(window), offset_(replacements.size(), 0),
        next_(replacements.size(), kNone), shared_(replacements.size(), 0) {
    for (std::size_t k = 1; k < window_; ++k) top_power_ *= kBase;
    std::size_t patterns = 0;
    for (const auto& r : replacements) patterns += !r.from.empty();
    std::size_t size = 16;
    while (size * 5 < patterns * 8) size *= 2;
    slots_.assign(size, Slot{});
    // Sixteen bits a pattern, three of them set in one word: a look at one word, in a bit set small
    // enough for a near cache, turns away all but about one window in a hundred before the table is read.
    filter_shift_ = 64;
    for (std::size_t words = 1; words * 64 < patterns * 16; words *= 2) --filter_shift_;
    filter_.assign(std::size_t{1} << (64 - filter_shift_), 0);
    std::vector<std::uint64_t> hashes(replacements.size());
    for (std::uint32_t r = 0; r < replacements.size(); ++r) {
      // Patterns cut from a large text (as masking lists them) lie in it out of the cache: each window
      // is asked for a few patterns ahead.
      if (r + kAhead < replacements.size()) {
        const std::string_view ahead = replacements[r + kAhead].from;
        __builtin_prefetch(ahead.data() + ahead.size() / 2);
      }
      const std::string_view from = replacements[r].from;
      if (from.empty()) continue;
      offset_[r] = static_cast<std::uint32_t>((from.size() - window_) / 2);
      hashes[r] = hash(from.data() + offset_[r]);
      for (std::size_t k = 0; k < window_; ++k) in_window_[static_cast<unsigned char>(from[offset_[r] + k])] = true;
    }
    for (std::uint32_t r = 0; r < replacements.size(); ++r) {
      if (r + kAhead < replacements.size()) __builtin_prefetch(&slots_[home(hashes[r + kAhead])]);
      if (replacements[r].from.empty()) continue;
      const std::uint64_t h = hashes[r];
      Slot& slot = slots_[place(h)];
      if (slot.count == 0) {
        slot.tag = tag(h);
      } else {
        if (slot.count == kMaxPerWindow) {
          too_crowded_ = true;
          return;
        }
        next_[r] = slot.head;
        shared_[r] = shared_[slot.head] = 1;
      }
      slot.head = r;
      ++slot.count;
      const auto [word, bits] = filter_bits(h);
      filter_[word] |= bits;
    }
  }

  // The same sum as one byte after another, in four lanes: the multiplications of one lane do not
  // wait for those of another.
  std::uint64_t hash(const char* at) const {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    constexpr std::uint64_t kBase2 = kBase * kBase, kBase3 = kBase2 * kBase, kBase4 = kBase2 * kBase2;
    std::uint64_t h0 = 0, h1 = 0, h2 = 0, h3 = 0;
    std::size_t k = 0;
    for (; k + 4 <= window_; k += 4) {
      h0 = h0 * kBase4 + b[k];
      h1 = h1 * kBase4 + b[k + 1];
      h2 = h2 * kBase4 + b[k + 2];
      h3 = h3 * kBase4 + b[k + 3];
    }
    std::uint64_t h = h0 * kBase3 + h1 * kBase2 + h2 * kBase + h3;
    for (; k < window_; ++k) h = h * kBase + b[k];
    return h;
  }
  std::pair<std::size_t, std::uint64_t> filter_bits(std::uint64_t h) const {
    const std::uint64_t m = h * 0x9E3779B97F4A7C15;
    const std::size_t word = filter_shift_ == 64 ? 0 : static_cast<std::size_t>(m >> filter_shift_);
    return {word, std::uint64_t{1} << (m & 63) | std::uint64_t{1} << (m >> 6 & 63) | std::uint64_t{1} << (m >> 12 & 63)};
  }
  std::size_t home(std::uint64_t h) const { return (h ^ (h >> 29)) & (slots_.size() - 1); }
  std::size_t place(std::uint64_t h) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = home(h);
    while (slots_[at].count != 0 && slots_[at].tag != tag(h)) at = (at + 1) & mask;
    return at;
  }

  std::optional<std::string> run(std::string_view text) const {
    struct Match {
      std::size_t at;
      std::uint32_t replacement;
    };
    // Where each pattern cut from the text and alone with its hash has its window, in the text's order:
    // the text there is the pattern itself, so it is met there without asking the table. Placed by
    // their windows until the text has been read.
    std::vector<Match> met;
    met.reserve(replacements_.size());
    const auto text_begin = reinterpret_cast<std::uintptr_t>(text.data());
    for (std::uint32_t r = 0; r < replacements_.size(); ++r) {
      const std::string_view from = replacements_[r].from;
      const auto begin = reinterpret_cast<std::uintptr_t>(from.data());
      // Each one listed here is taken as found, so a pattern held just past the text is no part of it.
      if (!from.empty() && !shared_[r] && from.size() <= text.size() && begin >= text_begin &&
          begin - text_begin <= text.size() - from.size())
        met.push_back({begin - text_begin + offset_[r], r});
    }
    // Listed in a few runs in the text's order (masking lists what each of its passes found): each run
    // merged into those before it, reading and writing in order; in no order, sorted.
    const auto by_place = [](const Match& a, const Match& b) { return a.at < b.at; };
    std::vector<std::size_t> runs;
    for (std::size_t k = 1; k < met.size(); ++k)
      if (met[k].at < met[k - 1].at) runs.push_back(k);
    if (runs.size() > 16) {
      std::sort(met.begin(), met.end(), by_place);
    } else {
      runs.push_back(met.size());
      for (std::size_t k = 0; k + 1 < runs.size(); ++k)
        std::inplace_merge(met.begin(), met.begin() + static_cast<std::ptrdiff_t>(runs[k]),
                           met.begin() + static_cast<std::ptrdiff_t>(runs[k + 1]), by_place);
    }
    // The windows the filter lets through, but for those of the patterns met in place, are looked up
    // in the table a few behind the read: their slots are asked for when they are let through, since
    // once the table outgrows the cache one at a time each would wait for memory, and the text they
    // are compared with has not yet left the cache.
    struct Candidate {
      std::size_t at;
      std::uint64_t hash;
    };
    std::array<Candidate, kAhead> pending;
    std::size_t let_through = 0, looked_up = 0;
    std::vector<Match> found;
    // Bytes compared: past this, near misses cost more than the automaton would.
    std::size_t budget = 4 * text.size() + 4096;
    const auto look_up = [&](const Candidate& c) {
      const std::size_t p = c.at;
      const Slot& slot = slots_[place(c.hash)];
      for (std::uint32_t r = slot.count == 0 ? kNone : slot.head; r != kNone; r = next_[r]) {
        const std::string_view from = replacements_[r].from;
        if (offset_[r] > p || p - offset_[r] + from.size() > text.size()) continue;
        if (from.size() > budget) return false;
        budget -= from.size();
        if (std::memcmp(from.data(), text.data() + p - offset_[r], from.size()) == 0) found.push_back({p - offset_[r], r});
      }
      return true;
    };
    // Only windows whose every byte occurs in some pattern's window can be one: the text is read in
    // runs of such bytes, and a run shorter than a window (a word of prose, a number) costs no hash.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t next_met = 0;
    for (std::size_t start = 0, end = 0; start + window_ <= text.size(); start = end + 1) {
      end = start;
      while (end < text.size() && in_window_[bytes[end]]) ++end;
      if (end - start < window_) continue;
      std::uint64_t h = hash(text.data() + start);
      for (std::size_t p = start;; ++p) {
        const auto [word, bits] = filter_bits(h);
        if ((filter_[word] & bits) == bits) {
          while (next_met < met.size() && met[next_met].at < p) ++next_met;
          if (next_met < met.size() && met[next_met].at == p) {
            ++next_met;
          } else {
            if (let_through - looked_up == kAhead && !look_up(pending[looked_up++ % kAhead])) return std::nullopt;
            __builtin_prefetch(&slots_[home(h)]);
            pending[let_through++ % kAhead] = {p, h};
          }
        }
        if (p + window_ == end) break;
        h = (h - top_power_ * bytes[p]) * kBase + bytes[p + window_];
      }
    }
    while (looked_up < let_through)
      if (!look_up(pending[looked_up++ % kAhead])) return std::nullopt;
    for (Match& m : met) m.at -= offset_[m.replacement];
    // At each place the longest, the first listed among equals; then from the left, skipping what a
    // replacement covered.
    const auto before = [&](const Match& a, const Match& b) {
      if (a.at != b.at) return a.at < b.at;
      const std::size_t la = replacements_[a.replacement].from.size(), lb = replacements_[b.replacement].from.size();
      return la != lb ? la > lb : a.replacement < b.replacement;
    };
    // Both come in about the text's order, mostly already sorted.
    for (auto* list : {&met, &found})
      if (!std::is_sorted(list->begin(), list->end(), before)) std::sort(list->begin(), list->end(), before);
    // Most texts only hold each pattern where it was found: then there is nothing to merge.
    std::vector<Match> matches;
    if (found.empty()) {
      matches = std::move(met);
    } else {
      matches.resize(met.size() + found.size());
      std::merge(met.begin(), met.end(), found.begin(), found.end(), matches.begin(), before);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const Match& m : matches) {
      if (m.at < copied) continue;
      const Replacement& hit = replacements_[m.replacement];
      out.append(text.substr(copied, m.at - copied));
      out.append(hit.to);
      copied = m.at + hit.from.size();
    }
    out.append(text.substr(copied));
    return out;
  }

  std::span<const Replacement> replacements_;
  std::size_t window_;
  std::uint64_t top_power_ = 1;
  std::vector<std::uint32_t> offset_;  // where each pattern's window starts in it
  std::vector<std::uint32_t> next_;    // the pattern entered before it with its hash, or kNone
  std::vector<std::uint8_t> shared_;   // whether another pattern has its hash
  std::vector<Slot> slots_;
  std::vector<std::uint64_t> filter_;  // a bit for each window hash in the table
  std::array<bool, 256> in_window_{};  // the bytes some pattern's window holds
  unsigned filter_shift_ = 58;
  bool too_crowded_ = false;
};

}  // namespace

std::string replace_longest_first(std::string_view text, std::span<const Replacement> replacements) {
  if (auto hashed = WindowHashedPatterns::replace(text, replacements)) return std::move(*hashed);
  const ReversedPatterns patterns(replacements);
  const auto starts = patterns.longest_starts(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    if (it->at < copied) continue;  // inside text already replaced
    const Replacement& hit = replacements[it->replacement];
    out.append(text.substr(copied, it->at - copied));
    out.append(hit.to);
    copied = it->at + hit.from.size();
  }
  out.append(text.substr(copied));
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

std::optional<std::int32_t> read_exit_code(std::string_view text) {
  const auto at = text.rfind(kCommandExitPrefix);
  std::string_view rest = at == std::string_view::npos ? text : text.substr(at + kCommandExitPrefix.size());
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  rest = trim_white_space(rest);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty() || rest.front() == '+') return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return v;
}

std::size_t exit_line_start(std::string_view text) {
  for (std::size_t at = text.rfind(kCommandExitPrefix); at != std::string_view::npos && at > 0;
       at = text.rfind(kCommandExitPrefix, at - 1))
    if (text[at - 1] == '\n') return at - 1;
  return std::string_view::npos;
}

namespace {

std::size_t utf8_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

}  // namespace

std::string_view terminal_line_state(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (const void* cr = ::memrchr(line.data(), '\r', line.size()))
    line.remove_prefix(static_cast<std::size_t>(static_cast<const char*>(cr) - line.data()) + 1);
  return line;
}

std::string strip_escape_codes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* hit = ::memchr(text.data() + pos, 0x1B, text.size() - pos);
    if (!hit) {
      out.append(text.substr(pos));
      break;
    }
    const std::size_t esc = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    out.append(text.substr(pos, esc - pos));
    std::size_t i = esc + 1;
    if (i < text.size() && text[i] == '[') {
      ++i;
      while (i < text.size()) {
        const char c = text[i++];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) break;
      }
    } else if (i < text.size()) {
      i += utf8_len(static_cast<unsigned char>(text[i]));
    }
    pos = std::min(i, text.size());
  }
  return out;
}

}  // namespace zorv
