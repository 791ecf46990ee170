/*
 * Normalises an absolute address following the URL standard's parser, for http and https only. It
 * trims the input and removes tabs and newlines, then lowercases the scheme. It splits off
 * userinfo, host, port, path, query and fragment, percent-encoding each part with its own set. The
 * host becomes ASCII: compressed IPv6, canonical IPv4 or a name converted through ICU's UTS #46. A
 * default port is dropped. Any other scheme comes back trimmed, and every failure is returned as a
 * short message.
 */
#include "platform/web_url.h"

#include <unicode/uidna.h>

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/utf8.h"

namespace zorv::platform {

namespace {

using Failure = std::unexpected<std::string>;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The standard's percent-encode sets, from the smallest: each holds the C0 controls and every byte
// above "~" besides its own characters.
enum class EncodeSet { Fragment, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
  // Controls and non-ASCII bytes are encoded in every set, so a UTF-8 character becomes escapes of
  // its bytes: "é" gives %C3%A9.
  if (c < 0x20 || c > 0x7E) return true;
  const std::string_view own = [&]() -> std::string_view {
    switch (set) {
      case EncodeSet::Fragment: return " \"<>`";
      case EncodeSet::SpecialQuery: return " \"#<>'";
      case EncodeSet::Path: return " \"#<>?`{}";
      case EncodeSet::Userinfo: return " \"#<>?`{}/:;=@[\\]^|";
    }
    return "";
  }();
  return own.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& out, std::string_view s, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (!in_set(c, set)) {
      out += ch;
      continue;
    }
    out += '%';
    // High nibble first, then low: byte 0x20 writes "%20".
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// ---- hosts ------------------------------------------------------------------------------------------

std::optional<std::string> ipv6_text(std::string_view inside) {
  std::array<unsigned char, 16> bytes{};
  // inet_pton parses and validates the address. The text is then rebuilt from the 16 bytes, so
  // every spelling of one address serialises the same way.
  if (::inet_pton(AF_INET6, std::string(inside).c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best = 8, best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // A strictly longer run is needed to replace the best one, so the first of equal runs wins:
    // 1:0:0:2:0:0:3:4 gives "[1::2:0:0:3:4]". Since best_len starts at 1, a single zero is never
    // compressed.
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best) {
      // At the start the run needs both colons; elsewhere the piece before it already wrote one. A
      // run reaching the end gives 1:0:0:0:0:0:0:0 as "[1::]".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string piece;
    // Hex digits are written without leading zeros but with at least one digit: 0 gives "0" and
    // 0x0db8 gives "db8".
    for (unsigned v = pieces[i]; piece.empty() || v > 0; v >>= 4) piece.insert(piece.begin(), kHex[v & 15]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// An IPv4 number in decimal, octal ("0…") or hex ("0x…"); too large saturates.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && lower(s[1]) == 'x') {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t v = 0;
  for (const char c : s) {
    const int d = hex_value(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    // Once v passes 2^40 it stops growing, so long digit strings cannot overflow, and a saturated
    // value still fails ipv4_text's range checks.
    v = v > (UINT64_C(1) << 40) ? v : v * radix + static_cast<unsigned>(d);
  }
  return v;
}

std::vector<std::string_view> dot_parts(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // One trailing dot is dropped, so "1.2.3.4." has four parts. A lone empty part is kept, so parts
  // is never empty and back() is always valid.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

bool ends_in_a_number(std::string_view host) {
  const auto parts = dot_parts(host);
  const std::string_view last = parts.back();
  if (last.empty()) return false;
  bool digits = true;
  for (const char c : last) digits = digits && is_digit(c);
  // A last label of all digits, or a valid 0x number, makes the whole host an IPv4 address.
  // "example.com" is not one, while "foo.0x1" is, and it then fails in ipv4_text.
  return digits || ((last.starts_with("0x") || last.starts_with("0X")) && ipv4_number(last));
}

std::expected<std::string, std::string> ipv4_text(std::string_view host) {
  const auto parts = dot_parts(host);
  if (parts.size() > 4) return Failure("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return Failure("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return Failure("invalid IPv4 address");
  // The last number fills every byte left over: with two parts it may reach 2^24, so "127.1" means
  // 127.0.0.1.
  if (numbers.back() >= (UINT64_C(1) << (8 * (5 - numbers.size())))) return Failure("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  // The leading numbers fill the top bytes in order, each at most 255 as checked above.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 255) + "." +
         std::to_string(address >> 8 & 255) + "." + std::to_string(address & 255);
}

bool needs_idna(std::string_view domain) {
  for (const char c : domain)
    if (static_cast<unsigned char>(c) > 0x7F) return true;
  // ASCII names with an "xn--" label also go through ICU, so their Punycode is checked.
  for (const auto label : dot_parts(domain))
    if (label.size() >= 4 && lower(label[0]) == 'x' && lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-')
      return true;
  return false;
}

// UTS #46 processing as the standard asks for it: no hyphen checks, no DNS length checks, the rest strict.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Four bytes per input byte plus slack gives room for the result. A longer result makes ICU
  // report an error, and the name is then refused rather than cut.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  uidna_close(idna);
  constexpr uint32_t kIgnored = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  // Only hyphen, empty-label and length errors are tolerated; any other UTS #46 error refuses the
  // name.
  if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0 || n < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool is_forbidden_domain_byte(unsigned char c) {
  return c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::expected<std::string, std::string> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return Failure("invalid IPv6 address");
    auto text = ipv6_text(input.substr(1, input.size() - 2));
    if (!text) return Failure("invalid IPv6 address");
    return *text;
  }
  // The host is percent-decoded before any check, so "ex%41mple.com" ends up as "example.com" once
  // lowercased.
  const std::string domain = decode_utf8_lossy(percent_decode(input));
  std::string ascii;
  if (needs_idna(domain)) {
    auto converted = domain_to_ascii(domain);
    if (!converted) return Failure("invalid international domain name");
    ascii = std::move(*converted);
  } else {
    for (const char c : domain) ascii += lower(c);
  }
  if (ascii.empty()) return Failure("empty host");
  // Forbidden bytes are tested after conversion, so an escaped one such as "%2F" is caught too.
  for (const char c : ascii)
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return Failure("invalid domain character");
  // An IPv4-looking host must parse as IPv4 or the whole address fails; it never falls back to
  // being a name.
  if (ends_in_a_number(ascii)) return ipv4_text(ascii);
  return ascii;
}

// ---- paths ------------------------------------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  std::string folded;
  for (const char c : s) folded += lower(c);
  return folded == ".%2e" || folded == "%2e." || folded == "%2e%2e";
}

std::string serialize_path(std::string_view path) {
  // The slash that starts the path is no segment of its own.
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) path.remove_prefix(1);
  std::vector<std::string> segments;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool last = end == std::string_view::npos;
    // As the last segment, ".." also leaves an empty segment so the trailing slash survives:
    // "/a/b/.." gives "/a/". It never climbs above the root.
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      append_encoded(encoded, segment, EncodeSet::Path);
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  // An empty path yields one empty segment and so "/", which means every http or https result has
  // a path.
  for (const auto& s : segments) out += "/" + s;
  return out;
}

}  // namespace

std::expected<std::string, std::string> parse_web_url(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input += c;

  std::size_t colon = 0;
  if (input.empty() || !is_alpha(input[0])) return Failure("relative URL without a base");
  while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                  input[colon] == '-' || input[colon] == '.'))
    ++colon;
  // Without a colon right after the scheme's characters, as in "example.com/x", there is no scheme
  // and the input is refused.
  if (colon == input.size() || input[colon] != ':') return Failure("relative URL without a base");
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) scheme += lower(input[i]);
  // The trimmed text is returned, not input, so tabs and newlines inside another scheme's address
  // are kept.
  if (scheme != "http" && scheme != "https") return std::string(text);

  std::string_view rest = std::string_view(input).substr(colon + 1);
  while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.remove_prefix(1);
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  std::string userinfo;
  // The last '@' splits off the credentials, so an earlier '@' stays in them encoded: "a:b@c@host"
  // gives "a:b%40c@".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    const std::size_t split = credentials.find(':');
    append_encoded(userinfo, credentials.substr(0, split), EncodeSet::Userinfo);
    // An empty password drops the colon, and an empty user with no password leaves no userinfo and
    // no '@' at all.
    if (split != std::string_view::npos && split + 1 < credentials.size()) {
      userinfo += ':';
      append_encoded(userinfo, credentials.substr(split + 1), EncodeSet::Userinfo);
    }
    if (!userinfo.empty()) userinfo += '@';
    authority.remove_prefix(at + 1);
  }

  // The host ends at the first ":" outside brackets.
  std::size_t host_end = authority.size();
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      host_end = i;
      break;
    }
  }
  if (host_end == 0) return Failure("empty host");
  auto host = parse_host(authority.substr(0, host_end));
  if (!host) return Failure(host.error());

  std::string port;
  if (host_end < authority.size()) {
    const std::string_view digits = authority.substr(host_end + 1);
    std::uint32_t value = 0;
    for (const char c : digits) {
      if (!is_digit(c)) return Failure("invalid port number");
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after each digit, so no length of input can overflow: "65536" fails at its last
      // digit.
      if (value > 65535) return Failure("invalid port number");
    }
    const std::uint32_t default_port = scheme == "http" ? 80 : 443;
    if (!digits.empty() && value != default_port) port = ":" + std::to_string(value);
  }

  // The fragment is cut off first, so a '?' inside it stays part of the fragment.
  const std::size_t hash = rest.find('#');
  const std::string_view before_fragment = rest.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  std::string out = scheme + "://" + userinfo + *host + port + serialize_path(before_fragment.substr(0, question));
  if (question != std::string_view::npos) {
    out += '?';
    append_encoded(out, before_fragment.substr(question + 1), EncodeSet::SpecialQuery);
  }
  if (hash != std::string_view::npos) {
    out += '#';
    append_encoded(out, rest.substr(hash + 1), EncodeSet::Fragment);
  }
  return out;
}

}  // namespace zorv::platform
