#include "scanner/scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/text_index.h"
#include "base/utf8.h"
#include "platform/unicode.h"
#include "vault/placeholders.h"

namespace zorv::scanner {

namespace {

// Each prefix is the provider's documented token prefix; a token must run at least 8 bytes past it.
// Tried in this order, so the longer OpenAI and Anthropic prefixes win over the plain one.
struct ProviderRow {
  std::string_view label;
  std::string_view name;
  std::string_view prefix;
};
constexpr ProviderRow kProviders[] = {
    {"OpenAI Project Key", "OPENAI_API_KEY", "sk-proj-"},
    {"Anthropic API Key", "ANTHROPIC_API_KEY", "sk-ant-"},
    {"OpenAI API Key", "OPENAI_API_KEY", "sk-"},
    {"Google/Firebase API Key", "GOOGLE_API_KEY", "AIza"},
    {"GitHub Token", "GITHUB_TOKEN", "ghp_"},
    {"GitHub OAuth", "GITHUB_TOKEN", "gho_"},
    {"GitHub PAT", "GITHUB_TOKEN", "github_pat_"},
    {"Slack Token", "SLACK_TOKEN", "xoxb-"},
    {"Slack Token", "SLACK_TOKEN", "xoxp-"},
    {"AWS Access Key", "AWS_ACCESS_KEY_ID", "AKIA"},
    {"Stripe Secret Key", "STRIPE_SECRET_KEY", "sk_live_"},
    {"Stripe Test Key", "STRIPE_SECRET_KEY", "sk_test_"},
    {"Stripe Publishable", "STRIPE_PUBLISHABLE_KEY", "pk_live_"},
    {"SendGrid API Key", "SENDGRID_API_KEY", "SG."},
    {"Twilio API Key", "TWILIO_API_KEY", "SK"},
    {"npm Token", "NPM_TOKEN", "npm_"},
};
constexpr std::size_t kProviderMinExtra = 8;
constexpr std::size_t kShortestProviderToken = 2 + kProviderMinExtra;
// Three parts of at least 6 characters and two dots.
constexpr std::size_t kShortestJwt = 3 * 6 + 2;

struct Scheme {
  std::string_view text;
  std::string_view name;   // upper case, for the entry name
  std::string_view label;
};
constexpr Scheme kSchemes[] = {
    {"postgres://", "POSTGRES_URL", "postgres connection string"},
    {"postgresql://", "POSTGRES_URL", "postgres connection string"},
    {"mysql://", "MYSQL_URL", "mysql connection string"},
    {"mongodb://", "MONGODB_URL", "mongodb connection string"},
    {"mongodb+srv://", "MONGODB_URL", "mongodb connection string"},
    {"redis://", "REDIS_URL", "redis connection string"},
    {"amqp://", "AMQP_URL", "amqp connection string"},
};
// The shortest scheme, then "@" and ":".
constexpr std::size_t kShortestUrlToken = 7 + 2;
constexpr std::size_t kShortestToken = std::min({kShortestProviderToken, kShortestJwt, kShortestUrlToken});

constexpr std::string_view kKeyWords[] = {"key",  "token", "secret", "password", "passwd", "pwd",       "credential",
                                          "api",  "auth",  "bearer", "client_secret", "private", "access_key"};
constexpr std::string_view kPlaceholderWords[] = {"your_", "example", "xxxx", "changeme", "<",
                                                  "todo",  "null",    "none", "true",     "false"};

constexpr std::string_view kPemBegin = "-----BEGIN";
constexpr std::string_view kPemPrivateKeyEnd = "PRIVATE KEY-----";
constexpr std::string_view kPemEnd = "-----END";
constexpr std::string_view kDashes = "-----";

constexpr std::size_t kMinKeyValueBytes = 6;
constexpr double kHighEntropyBits = 3.2;
constexpr std::size_t kAlwaysHighBytes = 20;

using ByteTable = std::array<bool, 256>;

constexpr ByteTable token_separators() {
  ByteTable t{};
  for (const unsigned char c : {' ', '\t', '\n', '\f', '\r', '"', '\'', ','}) t[c] = true;
  return t;
}
constexpr ByteTable kSeparator = token_separators();

// All ones for a byte that continues a token, zero for a separator.
constexpr std::array<std::size_t, 256> run_masks() {
  std::array<std::size_t, 256> m{};
  for (std::size_t b = 0; b < 256; ++b) m[b] = kSeparator[b] ? 0 : ~std::size_t{0};
  return m;
}
constexpr std::array<std::size_t, 256> kRunMask = run_masks();

// Provider rows by the first byte of their prefix, in table order.
struct ProviderIndex {
  std::array<std::vector<const ProviderRow*>, 256> by_first;
  ProviderIndex() {
    for (const auto& row : kProviders) by_first[static_cast<unsigned char>(row.prefix[0])].push_back(&row);
  }
};
const ProviderIndex& provider_index() {
  static const ProviderIndex index;
  return index;
}

// Lower-case ASCII words looked for in the Unicode lower-case form of a text. A table of the words'
// first two bytes in either case rules out almost every position with one look-up.
template <std::size_t N>
class WordSet {
 public:
  explicit WordSet(const std::string_view (&words)[N]) : words_(words) {
    for (std::size_t w = 0; w < N; ++w) {
      const std::string_view word = words[w];
      if (word.size() == 1) {
        single_[static_cast<unsigned char>(word[0])] = true;
        continue;
      }
      for (const char a : {word[0], upper(word[0])})
        for (const char b : {word[1], upper(word[1])}) add_pair(a, b);
    }
    for (const std::string_view special : kLowerToAscii) add_pair(special[0], special[1]);
  }

  bool found_in(std::string_view text) const {
    const Scan first = scan(text, false);
    if (first == Scan::NeedsUnicode) return scan(platform::to_lower(text), true) == Scan::Found;
    return first == Scan::Found;
  }

 private:
  // ASCII letters are folded on the fly, and every other character lower-cases to non-ASCII bytes that
  // no word holds, except KELVIN SIGN (to "k") and CAPITAL I WITH DOT ABOVE (to "i" and a combining
  // dot): only text holding one of those two needs the full Unicode mapping.
  static constexpr std::string_view kLowerToAscii[] = {"\u212A", "\u0130"};
  enum class Scan { Found, NotFound, NeedsUnicode };

  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  static std::size_t pair_index(char a, char b) {
    return static_cast<std::size_t>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
  }
  void add_pair(char a, char b) {
    const std::size_t pair = pair_index(a, b);
    pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
  }

  Scan scan(std::string_view text, bool lowered) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (single_[static_cast<unsigned char>(text[i])]) return Scan::Found;
      if (i + 1 == text.size()) break;
      const std::size_t pair = pair_index(text[i], text[i + 1]);
      if (!(pairs_[pair / 64] >> (pair % 64) & 1)) continue;
      const std::string_view rest = text.substr(i);
      for (const std::string_view word : words_) {
        if (word.size() < 2 || rest.size() < word.size()) continue;
        std::size_t k = 0;
        while (k < word.size() && ascii_lower(rest[k]) == word[k]) ++k;
        if (k == word.size()) return Scan::Found;
      }
      if (!lowered && (rest.starts_with(kLowerToAscii[0]) || rest.starts_with(kLowerToAscii[1])))
        return Scan::NeedsUnicode;
    }
    return Scan::NotFound;
  }

  const std::string_view (&words_)[N];
  std::array<bool, 256> single_{};
  std::array<std::uint64_t, 65536 / 64> pairs_{};
};

const WordSet<std::size(kKeyWords)> kKeyWordSet(kKeyWords);
const WordSet<std::size(kPlaceholderWords)> kPlaceholderWordSet(kPlaceholderWords);

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_jwt_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '=';
}

double entropy_bits_per_byte(std::string_view s) {
  std::array<std::size_t, 256> counts{};
  for (const char c : s) ++counts[static_cast<unsigned char>(c)];
  const double n = static_cast<double>(s.size());
  double h = 0;
  for (const std::size_t c : counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / n;
    h -= p * std::log2(p);
  }
  return h;
}

bool is_vault_placeholder(std::string_view value) {
  return !value.empty() && vault::placeholder_length(value) == value.size();
}

struct Found {
  std::string_view name;  // the name, or for a key/value finding its key, named only at the end
  std::size_t start = 0;
  std::size_t end = 0;
  const std::string_view* label = nullptr;  // one of the fixed labels
  // The two flags share the word the confidence sits in: tens of thousands of findings are read
  // several times over.
  bool named_by_key = false;
  bool vault_placeholder = false;  // "{{vault:NAME}}": masking leaves it, it holds no secret
  Confidence confidence = Confidence::High;
};

constexpr std::string_view kPrivateKeyLabel = "PEM Private Key";
constexpr std::string_view kJwtLabel = "JWT";
constexpr std::string_view kKeyValueLabel = "Key/Value secret";

// The findings in the order found. Once dedupe_findings() has run, no two hold the same bytes: the first
// one found stays.
class Findings {
 public:
  explicit Findings(std::string_view text) : text_(text) {}

  // The placeholder test is made here, while the value's bytes are still in a near cache: masking
  // needs it after all the passes, when a large text has long left the cache.
  void add(const Found& f) {
    list_.push_back(f);
    list_.back().vault_placeholder = is_vault_placeholder(value(f));
    hashes_.push_back(text_hash(value(f)));
  }
  // Repeats are dropped all at once rather than looked up as each is found: with tens of thousands of
  // findings, a look-up each would miss the cache nearly every time.
  void dedupe_findings() {
    const std::vector<char> first = first_occurrences(hashes_, [this](std::size_t k) { return value(list_[k]); });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < list_.size(); ++k) {
      if (!first[k]) continue;
      list_[kept] = list_[k];
      hashes_[kept++] = hashes_[k];
    }
    list_.resize(kept);
    hashes_.resize(kept);
  }
  const std::vector<Found>& list() const { return list_; }
  std::string_view value(const Found& f) const { return text_.substr(f.start, f.end - f.start); }

 private:
  std::string_view text_;
  std::vector<Found> list_;
  std::vector<std::uint32_t> hashes_;  // of each value
};

struct Interval {
  std::size_t start;
  std::size_t end;
};

bool overlaps(const Interval& a, std::size_t start, std::size_t end) { return start < a.end && a.start < end; }

// Pass 1: PEM blocks whose opening line names a private key; the first one starts at the text's first
// opening line, whatever its label. A text may hold several keys (two pasted one after the other):
// each is found, so none goes out in the clear. Gives the blocks in text order, repeats included.
std::vector<Interval> scan_private_key(std::string_view text, Findings& findings) {
  std::vector<Interval> blocks;
  for (std::size_t from = 0;;) {
    const std::size_t begin = text.find(kPemBegin, from);
    if (begin == std::string_view::npos) return blocks;
    const std::size_t label_end = text.find(kPemPrivateKeyEnd, begin);
    if (label_end == std::string_view::npos) return blocks;
    std::size_t end = label_end + kPemPrivateKeyEnd.size();
    if (const std::size_t close = text.find(kPemEnd, end); close != std::string_view::npos) {
      if (const std::size_t dashes = text.find(kDashes, close + kPemEnd.size()); dashes != std::string_view::npos)
        end = dashes + kDashes.size();
    }
    findings.add({"PRIVATE_KEY", begin, end, &kPrivateKeyLabel});
    blocks.push_back({begin, end});
    from = end;
  }
}

const ProviderRow* provider_of(std::string_view token) {
  if (token.size() < kShortestProviderToken) return nullptr;
  for (const ProviderRow* row : provider_index().by_first[static_cast<unsigned char>(token[0])])
    if (token.starts_with(row->prefix) && token.size() >= row->prefix.size() + kProviderMinExtra) return row;
  return nullptr;
}

bool is_jwt(std::string_view token) {
  if (token.size() < kShortestJwt || !token.starts_with("eyJ")) return false;
  std::size_t parts = 0;
  std::size_t part_start = 0;
  for (std::size_t i = 0; i <= token.size(); ++i) {
    if (i == token.size() || token[i] == '.') {
      if (++parts > 3 || i - part_start < 6) return false;
      part_start = i + 1;
    } else if (!is_jwt_char(token[i])) {
      return false;
    }
  }
  return parts == 3;
}

// A provider token or JWT after "NAME=" is one token with its name, so the token pass misses it: the
// key/value pass takes it whatever the name. A two-letter prefix alone says too little (SKIP_WAITING).
// The token's own name, or nothing when the value is no such token.
std::string_view credential_token_name(std::string_view value) {
  if (const ProviderRow* row = provider_of(value)) return row->prefix.size() > 2 ? row->name : std::string_view();
  return is_jwt(value) ? "JWT" : std::string_view();
}

constexpr ByteTable scheme_starts() {
  ByteTable t{};
  for (const auto& scheme : kSchemes) t[static_cast<unsigned char>(scheme.text[0])] = true;
  return t;
}
constexpr ByteTable kSchemeStart = scheme_starts();

const Scheme* connection_scheme(std::string_view token) {
  if (token.size() < kShortestUrlToken) return nullptr;
  std::string_view candidate = token;
  if (const std::size_t eq = token.find('='); eq != std::string_view::npos) candidate = token.substr(eq + 1);
  if (candidate.empty() || !kSchemeStart[static_cast<unsigned char>(candidate[0])]) return nullptr;
  for (const auto& scheme : kSchemes) {
    if (!candidate.starts_with(scheme.text)) continue;
    if (candidate.find('@') != std::string_view::npos &&
        candidate.find(':', scheme.text.size()) != std::string_view::npos)
      return &scheme;
  }
  return nullptr;
}

// Pass 2: tokens between separators. Only tokens long enough to be a credential are looked at; the
// length of the current run of non-separators is kept without a branch per byte.
void scan_tokens(std::string_view text, Findings& findings, const std::vector<Interval>& key_blocks) {
  std::size_t block = 0;  // the first key block that does not end before the current token
  const std::size_t n = text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    run = (run + 1) & kRunMask[bytes[i]];
    if (run < kShortestToken) continue;
    const std::size_t start = i + 1 - run;
    std::size_t end = i + 1;
    while (end < n && !kSeparator[bytes[end]]) ++end;
    i = end;  // a separator, or the end
    run = 0;
    const std::string_view token = text.substr(start, end - start);
    while (block < key_blocks.size() && key_blocks[block].end <= start) ++block;
    if (block < key_blocks.size() && overlaps(key_blocks[block], start, end)) continue;
    if (const ProviderRow* row = provider_of(token)) {
      findings.add({row->name, start, end, &row->label});
    } else if (is_jwt(token)) {
      findings.add({"JWT", start, end, &kJwtLabel});
    } else if (const Scheme* scheme = connection_scheme(token)) {
      findings.add({scheme->name, start, end, &scheme->label});
    }
  }
}

// A quoted value ends at its closing quote when only a line's punctuation follows it (the "," of JSON,
// the ";" of Dart, a comment): those are no part of the secret. When more follows (another key on the
// same line) the value stays as it was.
std::string_view quoted_value(std::string_view value) {
  if (value.size() < 2 || (value[0] != '"' && value[0] != '\'')) return value;
  std::size_t close = 1;
  while (close < value.size() && (value[close] != value[0] || value[close - 1] == '\\')) ++close;
  if (close >= value.size()) return value;
  std::string_view rest = value.substr(close + 1);
  while (!rest.empty() && (rest[0] == ',' || rest[0] == ';' || rest[0] == ')' || rest[0] == ']' || rest[0] == '}' ||
                           rest[0] == ' ' || rest[0] == '\t'))
    rest.remove_prefix(1);
  if (!rest.empty() && !rest.starts_with("//") && !rest.starts_with("#")) return value;
  return value.substr(1, close - 1);
}

std::string_view trim_quotes_and_spaces(std::string_view s) {
  const auto strip = [](char c) { return c == ' ' || c == '"' || c == '\''; };
  while (!s.empty() && strip(s.front())) s.remove_prefix(1);
  while (!s.empty() && strip(s.back())) s.remove_suffix(1);
  return s;
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "$NAME", "${NAME}", "${{ secrets.NAME }}": the line reads its secret from elsewhere (a shell, a CI
// runner, Gradle), as "{{vault:NAME}}" does from the vault.
bool is_reference(std::string_view value) {
  if (value.find(vault::kPlaceholderOpen) != std::string_view::npos) return true;
  if (value.size() < 2 || value[0] != '$') return false;
  if (value.starts_with("${{")) return value.ends_with("}}");
  if (value[1] == '{') return value.find('}') == value.size() - 1;
  if (value[1] >= '0' && value[1] <= '9') return false;
  return std::all_of(value.begin() + 1, value.end(), is_identifier_char);
}

// Code that reads a secret kept elsewhere, and code in an argument list or a statement
// ("TextInputType.visiblePassword,", "ValueKey('submit'),"): a credential in code is a quoted literal.
constexpr std::string_view kEnvironmentReads[] = {"process.env.",           "import.meta.env.", "BuildConfig.",
                                                  "dotenv.env[",            "dotenv.get(",      "System.getenv(",
                                                  "String.fromEnvironment(", "Platform.environment[",
                                                  "os.environ",             "os.getenv(",       "keystoreProperties["};

bool is_code(std::string_view value) {
  for (const std::string_view read : kEnvironmentReads)
    if (value.starts_with(read)) return true;
  if (!value.ends_with(',') && !value.ends_with(';')) return false;
  if ((value[0] >= '0' && value[0] <= '9') || provider_of(value) || value.starts_with("eyJ")) return false;
  std::size_t i = 0;
  while (i < value.size() && (is_identifier_char(value[i]) || value[i] == '.')) ++i;
  if (i == 0 || i == value.size()) return false;
  if (value[i] == '(' || value[i] == '[') return true;
  return i == value.size() - 1 && value.substr(0, i).find('.') != std::string_view::npos;
}

bool is_excluded_value(std::string_view value) {
  // A text masked before is scanned again (memory capture does): its mask is no secret.
  if (value == kSecretMask) return true;
  if (is_reference(value) || is_code(value)) return true;
  const std::size_t n = value.size();
  if ((n == 7 || n == 40) && std::all_of(value.begin(), value.end(), is_hex_digit)) return true;  // commit hashes
  if (n == 36 && value[8] == '-' && std::count(value.begin(), value.end(), '-') == 4) return true;  // UUIDs
  if (value.starts_with("/") || value.starts_with("./") || value.starts_with("http")) return true;  // paths, URLs
  return kPlaceholderWordSet.found_in(value);
}

// The key trimmed of white space and then of anything but letters, digits and "_" at both ends,
// upper-cased, with "-", " " and "." turned into "_".
std::string name_from_key(std::string_view key) {
  key = trim_white_space(key);
  std::size_t first = std::string_view::npos;
  std::size_t last_end = 0;
  for (std::size_t i = 0; i < key.size();) {
    const std::size_t at = i;
    const char32_t c = platform::next_char(key, i);
    if (c == U'_' || platform::is_alphabetic(c) || platform::is_numeric(c)) {
      if (first == std::string_view::npos) first = at;
      last_end = i;
    }
  }
  if (first == std::string_view::npos) return {};
  std::string name = platform::to_upper(key.substr(first, last_end - first));
  for (char& c : name)
    if (c == '-' || c == ' ' || c == '.') c = '_';
  return name;
}

// The first ":" of the line that is not the one of a vault placeholder: "api key {{vault:KEY}}" names
// a secret kept in the vault, it gives none.
std::size_t colon_outside_placeholders(std::string_view line) {
  const std::size_t open_colon = vault::kPlaceholderOpen.size() - 1;  // where a placeholder has its ":"
  for (std::size_t from = 0;;) {
    const std::size_t colon = line.find(':', from);
    if (colon == std::string_view::npos || colon < open_colon) return colon;
    const std::size_t skipped = vault::placeholder_length(line.substr(colon - open_colon));
    if (skipped == 0) return colon;
    from = colon - open_colon + skipped;
  }
}

// Pass 3: "key = value" and "key: value" lines whose key names a secret. A value that overlaps a
// finding of the earlier passes (the JWT of "Authorization: Bearer eyJ…") is left to that finding, so
// replacing findings back to front never cuts into another one.
void scan_key_values(std::string_view text, Findings& findings, const std::vector<Interval>& key_blocks,
                     std::size_t first_token) {
  // The key blocks and the token findings each come in text order: merged, they are all in order.
  std::vector<Interval> tokens;
  tokens.reserve(findings.list().size() - first_token);
  for (std::size_t k = first_token; k < findings.list().size(); ++k)
    tokens.push_back({findings.list()[k].start, findings.list()[k].end});
  std::vector<Interval> earlier(key_blocks.size() + tokens.size());
  std::merge(key_blocks.begin(), key_blocks.end(), tokens.begin(), tokens.end(), earlier.begin(),
             [](const Interval& a, const Interval& b) { return a.start < b.start; });
  // Lines come in order, so the earlier findings that start before a value's end only ever grow.
  std::size_t passed = 0;
  std::size_t passed_max_end = 0;

  std::size_t line_start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', line_start);
    const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = text.substr(line_start, line_end - line_start);
    std::size_t sep = line.find('=');
    if (sep == std::string_view::npos) sep = colon_outside_placeholders(line);
    if (sep != std::string_view::npos) {
      const std::string_view key = line.substr(0, sep);
      const std::string_view value = trim_quotes_and_spaces(quoted_value(trim_white_space(line.substr(sep + 1))));
      const bool key_word = kKeyWordSet.found_in(key);
      const std::string_view token_name = key_word ? std::string_view() : credential_token_name(value);
      if (value.size() >= kMinKeyValueBytes && (key_word || !token_name.empty()) && !is_excluded_value(value)) {
        // The value is a piece of the line after the separator: its place is known, never searched for.
        const std::size_t start = line_start + static_cast<std::size_t>(value.data() - line.data());
        const std::size_t end = start + value.size();
        while (passed < earlier.size() && earlier[passed].start < end)
          passed_max_end = std::max(passed_max_end, earlier[passed++].end);
        if (passed_max_end <= start) {
          const bool high = value.size() >= kAlwaysHighBytes || entropy_bits_per_byte(value) > kHighEntropyBits;
          // A key without a letter or digit ("=sk-…") names nothing: the token names itself.
          const bool named_by_key = key_word || !name_from_key(key).empty();
          findings.add({named_by_key ? key : token_name, start, end, &kKeyValueLabel, named_by_key, false,
                        high ? Confidence::High : Confidence::Medium});
        }
      }
    }
    if (nl == std::string_view::npos) break;
    line_start = nl + 1;
  }
}

// One name for two values would let one vault entry overwrite the other: later ones (by start) get
// "_2", "_3", …, skipping any name another finding has. Names made this way never meet each other: a
// name with a number suffix from one base cannot be one from another.
void make_names_unique(std::vector<SecretFinding>& findings) {
  // Names are only changed at the end, so the index sees the original ones.
  const auto name_of = [&findings](std::uint32_t i) { return std::string_view(findings[i].name); };
  TextIndex<decltype(name_of)> first_with_name(name_of);
  std::vector<std::uint32_t> next_suffix(findings.size(), 2);  // by the first finding with the name
  // Every original name is known before the first new one is made.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> repeats;  // finding, first with its name
  for (std::uint32_t i = 0; i < findings.size(); ++i)
    if (const std::uint32_t first = first_with_name.find_or_add(findings[i].name, i); first != i)
      repeats.emplace_back(i, first);
  std::vector<std::string> names(repeats.size());
  for (std::size_t r = 0; r < repeats.size(); ++r) {
    const auto [i, first] = repeats[r];
    do names[r] = findings[i].name + "_" + std::to_string(next_suffix[first]++);
    while (first_with_name.contains(names[r]));
  }
  for (std::size_t r = 0; r < repeats.size(); ++r) findings[repeats[r].first].name = std::move(names[r]);
}

}  // namespace

std::string_view confidence_text(Confidence c) { return c == Confidence::High ? "high" : "medium"; }

void to_json(Json& j, const SecretFinding& f) {
  j = Json{{"name", f.name},   {"value", f.value}, {"start", f.start},
           {"end", f.end},     {"label", f.label}, {"confidence", confidence_text(f.confidence)}};
}

namespace {

// The three passes, each finding listed once. `after` gets where the first two passes' findings end.
void find_all(std::string_view text, Findings& findings, std::size_t (&after)[2]) {
  const std::vector<Interval> key_blocks = scan_private_key(text, findings);
  findings.dedupe_findings();
  after[0] = findings.list().size();
  scan_tokens(text, findings, key_blocks);
  findings.dedupe_findings();
  after[1] = findings.list().size();
  scan_key_values(text, findings, key_blocks, after[0]);
  findings.dedupe_findings();
}

}  // namespace

std::vector<SecretFinding> scan_secrets(std::string_view text) {
  Findings findings(text);
  std::size_t after[2];
  find_all(text, findings, after);
  const std::size_t after_key_block = after[0], after_tokens = after[1];

  // Each pass finds in text order: merging the three runs (earlier pass first among equal starts) is
  // the stable sort by start, in linear time.
  const auto& found = findings.list();
  std::size_t next[3] = {0, after_key_block, after_tokens};
  const std::size_t stop[3] = {after_key_block, after_tokens, found.size()};
  std::vector<SecretFinding> out;
  out.reserve(found.size());
  for (;;) {
    std::size_t pick = 3;
    for (std::size_t run = 0; run < 3; ++run)
      if (next[run] < stop[run] && (pick == 3 || found[next[run]].start < found[next[pick]].start)) pick = run;
    if (pick == 3) break;
    const Found& f = found[next[pick]++];
    out.push_back({f.named_by_key ? name_from_key(f.name) : std::string(f.name), std::string(findings.value(f)),
                   f.start, f.end, *f.label, f.confidence});
  }
  make_names_unique(out);
  return out;
}

std::string mask_secrets(std::string_view text, std::string_view mask) {
  // Only the values count here: no names are made, nothing is copied.
  Findings findings(text);
  std::size_t after[2];
  find_all(text, findings, after);
  std::vector<Replacement> replacements;
  replacements.reserve(findings.list().size());
  for (const auto& f : findings.list())
    if (!f.vault_placeholder) replacements.push_back({findings.value(f), mask});
  return replace_longest_first(text, replacements);
}

}  // namespace zorv::scanner
