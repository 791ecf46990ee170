/*
 * Validates, decodes, trims and measures UTF-8 text, all built on one scanner, scan_char, which
 * classifies the bytes at a position as a whole valid character, an invalid subsequence with its
 * length, or a so-far-valid start cut off by the end of the input. decode_into copies ASCII runs
 * eight bytes at a time and hands every other byte to the scanner, writing U+FFFD for invalid
 * subsequences. The lossy decoder and the stream decoder share it; the stream decoder holds an
 * unfinished tail in pending_ between feed calls until finish flushes it. Trimming decodes each
 * character with decode_at to test it as white space, and walks backwards with last_char_len for
 * the end. The counting and slicing helpers look only at continuation bytes and assume valid
 * input.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorv {
namespace {

// Incomplete means every byte present so far fits, but the input ends before the character does.
enum class Scan { Valid, Invalid, Incomplete };

struct Step {
  Scan scan;
  std::size_t len;  // bytes of the character (Valid) or of the invalid subsequence (Invalid)
};

// Examines the sequence starting at s[i].
Step scan_char(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {Scan::Valid, 1};
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so two-byte leads begin at 0xC2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
    // encode a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    // After F0, a second byte below 90 would be overlong; after F4, one above 8F would go past
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 to FF cannot start a character, so each is one invalid
    // byte.
    return {Scan::Invalid, 1};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // Here len is the number of bytes present: "\xE2\x82" at the end gives Incomplete with 2.
    if (i + k >= s.size()) return {Scan::Incomplete, k};
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    // The length counts the lead and the good bytes before the bad one, so the bad byte is scanned
    // again as a new start: E2 82 41 gives one U+FFFD and then 'A'.
    if (b < l || b > h) return {Scan::Invalid, k};
  }
  return {Scan::Valid, need + 1};
}

// Decodes s into out; returns how many trailing bytes form an incomplete (but so far valid) character
// when keep_incomplete is set, else replaces them.
std::size_t decode_into(std::string_view s, std::string& out, bool keep_incomplete) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Fast path over ASCII runs.
    std::size_t j = i;
    // Eight bytes at a time while they are all ASCII.
    while (j + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + j, 8);
      // Each 0x80 tests one byte's high bit, so any non-ASCII byte stops the word loop and is left
      // to the byte loop.
      if (word & 0x8080808080808080ull) break;
      j += 8;
    }
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
    // j equals i only when s[i] is not ASCII, which the scanner then handles.
    if (j > i) {
      out.append(s.data() + i, j - i);
      i = j;
      continue;
    }
    const Step st = scan_char(s, i);
    switch (st.scan) {
      case Scan::Valid:
        out.append(s.data() + i, st.len);
        i += st.len;
        break;
      case Scan::Invalid:
        out += kReplacementChar;
        i += st.len;
        break;
      case Scan::Incomplete:
        // Incomplete only occurs when the sequence runs past the end, so the kept bytes are always
        // the input's last ones.
        if (keep_incomplete) return s.size() - i;
        // A cut-off tail becomes a single U+FFFD, whatever its length.
        out += kReplacementChar;
        i = s.size();
        break;
    }
  }
  return 0;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  // The lead keeps 5, 4 or 3 payload bits, and each continuation byte adds 6: C3 A9 gives (0x03 <<
  // 6) | 0x29 = 0xE9.
  char32_t c = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Length of the character ending right before position end (valid UTF-8 assumed), 0 if none.
std::size_t last_char_len(std::string_view s, std::size_t end) {
  std::size_t start = end;
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
    // The walk stops after four bytes, so a long run of continuation bytes still yields at most 4;
    // end 0 yields 0.
    if (end - start >= 4) break;
  }
  return end - start;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode_into(bytes, out, false);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Sixteen, then eight ASCII bytes at a time: source files are mostly ASCII.
#if defined(__SSE2__)
    while (i + 16 <= bytes.size() &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))) == 0)
      i += 16;
#endif
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    // The word loops stop at the end or at a word holding a non-ASCII byte; ASCII bytes before
    // that byte are then passed one at a time.
    if (i >= bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Step st = scan_char(bytes, i);
    // Incomplete fails too: a character cut off at the end is not valid.
    if (st.scan != Scan::Valid) return false;
    i += st.len;
  }
  return true;
}

std::string Utf8StreamDecoder::feed(std::string_view chunk) {
  std::string out;
  // With nothing pending, the chunk is decoded where it is, without being copied into a joined
  // buffer.
  if (pending_.empty()) {
    out.reserve(chunk.size());
    const std::size_t keep = decode_into(chunk, out, true);
    // keep is nonzero only when the chunk ends inside a character: a chunk ending E2 82 keeps
    // those two bytes, and a next chunk starting AC completes the euro sign.
    pending_.assign(chunk.substr(chunk.size() - keep));
    return out;
  }
  // The pending bytes go in front of the chunk, so the split character is scanned whole.
  std::string joined = std::move(pending_);
  joined.append(chunk);
  out.reserve(joined.size());
  const std::size_t keep = decode_into(joined, out, true);
  pending_ = joined.substr(joined.size() - keep);
  return out;
}

std::string Utf8StreamDecoder::finish() {
  std::string out;
  // Without keep_incomplete, a leftover tail comes out as one U+FFFD; clearing it lets the decoder
  // start a new stream.
  if (!pending_.empty()) decode_into(pending_, out, false);
  pending_.clear();
  return out;
}

std::size_t floor_char_boundary(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::string_view cut_at_char_boundary(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // "é" is C3 A9, so a cut at 1 byte backs up to 0 and gives an empty view.
  return s.substr(0, floor_char_boundary(s, max_bytes));
}

bool is_white_space(char32_t c) {
  switch (c) {
    // The White_Space code points outside U+2000 to U+200A; the default branch covers that range.
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// The ASCII white space among is_white_space()'s: tab to carriage return, and the space.
bool is_ascii_white_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

}  // namespace

std::string_view trim_start_white_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      ++i;
      continue;
    }
    const Step st = scan_char(s, i);
    // Trimming stops at an invalid or incomplete sequence as well as at any non-white character.
    if (st.scan != Scan::Valid || !is_white_space(decode_at(s, i, st.len))) break;
    i += st.len;
  }
  return s.substr(i);
}

std::string_view trim_end_white_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const auto b = static_cast<unsigned char>(s[end - 1]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      --end;
      continue;
    }
    const std::size_t len = last_char_len(s, end);
    const std::size_t start = end - len;
    const Step st = scan_char(s, start);
    // last_char_len only guesses the start from continuation bytes, so scan_char must confirm a
    // valid character of exactly that length before it is decoded.
    if (st.scan != Scan::Valid || st.len != len || !is_white_space(decode_at(s, start, len))) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) { return trim_end_white_space(trim_start_white_space(s)); }

// Trimming the start is enough: text that is empty afterwards leaves nothing for the end.
bool is_blank(std::string_view s) { return trim_start_white_space(s).empty(); }

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // The view ends at the lead of character n + 1, so it holds n characters; n = 0 ends at the
    // first lead.
    if (seen++ == n) return s.substr(0, i);
  }
  return s;
}

std::string_view last_chars(std::string_view s, std::size_t n) {
  // Handled before the loop, since ++seen is never 0.
  if (n == 0) return s.substr(s.size());
  std::size_t seen = 0;
  for (std::size_t i = s.size(); i-- > 0;) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // The view starts at the n-th lead counted from the end.
    if (++seen == n) return s.substr(i);
  }
  return s;
}

}  // namespace zorv
