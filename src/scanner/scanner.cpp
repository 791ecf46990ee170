#include "scanner/scanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/unicode.h"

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

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the Unicode lower-case form of `text` contains one of the words (all lower-case ASCII).
// ASCII text is folded on the fly; anything else is lower-cased first, since a non-ASCII letter can
// lower-case to an ASCII one (KELVIN SIGN to k).
bool lower_contains_any(std::string_view text, std::span<const std::string_view> words) {
  std::string lowered;
  if (!is_ascii(text)) {
    lowered = platform::to_lower(text);
    text = lowered;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = ascii_lower(text[i]);
    for (const auto word : words) {
      if (word[0] != c || text.size() - i < word.size()) continue;
      std::size_t k = 1;
      while (k < word.size() && ascii_lower(text[i + k]) == word[k]) ++k;
      if (k == word.size()) return true;
    }
  }
  return false;
}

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

struct Found {
  std::string name;
  std::string_view value;  // a view into the scanned text
  std::size_t start = 0;
  std::string_view label;
  Confidence confidence = Confidence::High;
  std::size_t end() const { return start + value.size(); }
};

// The findings in the order found. No two hold the same bytes: the first one found stays.
class Findings {
 public:
  // Appends unless a finding with the same value is listed already.
  void dedupe_findings(Found f) {
    if (!values_.insert(f.value).second) return;
    list_.push_back(std::move(f));
  }
  std::vector<Found>& list() { return list_; }

 private:
  std::vector<Found> list_;
  std::unordered_set<std::string_view> values_;
};

// Pass 1: the first PEM block, when its opening line names a private key.
void scan_private_key(std::string_view text, Findings& findings) {
  const std::size_t begin = text.find(kPemBegin);
  if (begin == std::string_view::npos) return;
  const std::size_t label_end = text.find(kPemPrivateKeyEnd, begin);
  if (label_end == std::string_view::npos) return;
  std::size_t end = label_end + kPemPrivateKeyEnd.size();
  if (const std::size_t close = text.find(kPemEnd, end); close != std::string_view::npos) {
    if (const std::size_t dashes = text.find(kDashes, close + kPemEnd.size()); dashes != std::string_view::npos)
      end = dashes + kDashes.size();
  }
  findings.dedupe_findings({"PRIVATE_KEY", text.substr(begin, end - begin), begin, "PEM Private Key", Confidence::High});
}

const ProviderRow* provider_of(std::string_view token) {
  if (token.size() < kShortestProviderToken) return nullptr;
  for (const ProviderRow* row : provider_index().by_first[static_cast<unsigned char>(token[0])])
    if (token.starts_with(row->prefix) && token.size() >= row->prefix.size() + kProviderMinExtra) return row;
  return nullptr;
}

bool is_jwt(std::string_view token) {
  if (!token.starts_with("eyJ")) return false;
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

const Scheme* connection_scheme(std::string_view token) {
  if (token.size() < kShortestUrlToken) return nullptr;
  std::string_view candidate = token;
  if (const std::size_t eq = token.find('='); eq != std::string_view::npos) candidate = token.substr(eq + 1);
  for (const auto& scheme : kSchemes) {
    if (!candidate.starts_with(scheme.text)) continue;
    if (candidate.find('@') != std::string_view::npos &&
        candidate.find(':', scheme.text.size()) != std::string_view::npos)
      return &scheme;
  }
  return nullptr;
}

struct Interval {
  std::size_t start;
  std::size_t end;
};

bool overlaps(const Interval& a, std::size_t start, std::size_t end) { return start < a.end && a.start < end; }

// Pass 2: tokens between separators.
void scan_tokens(std::string_view text, Findings& findings) {
  std::optional<Interval> key_block;
  if (!findings.list().empty()) key_block = Interval{findings.list()[0].start, findings.list()[0].end()};
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && kSeparator[static_cast<unsigned char>(text[i])]) ++i;
    const std::size_t start = i;
    while (i < n && !kSeparator[static_cast<unsigned char>(text[i])]) ++i;
    if (i == start) break;
    const std::string_view token = text.substr(start, i - start);
    if (key_block && overlaps(*key_block, start, i)) continue;
    if (const ProviderRow* row = provider_of(token)) {
      findings.dedupe_findings({std::string(row->name), token, start, row->label, Confidence::High});
    } else if (is_jwt(token)) {
      findings.dedupe_findings({"JWT", token, start, "JWT", Confidence::High});
    } else if (const Scheme* scheme = connection_scheme(token)) {
      findings.dedupe_findings({std::string(scheme->name), token, start, scheme->label, Confidence::High});
    }
  }
}

std::string_view trim_quotes_and_spaces(std::string_view s) {
  const auto strip = [](char c) { return c == ' ' || c == '"' || c == '\''; };
  while (!s.empty() && strip(s.front())) s.remove_prefix(1);
  while (!s.empty() && strip(s.back())) s.remove_suffix(1);
  return s;
}

bool is_excluded_value(std::string_view value) {
  const std::size_t n = value.size();
  if ((n == 7 || n == 40) && std::all_of(value.begin(), value.end(), is_hex_digit)) return true;  // commit hashes
  if (n == 36 && value[8] == '-' && std::count(value.begin(), value.end(), '-') == 4) return true;  // UUIDs
  if (value.starts_with("/") || value.starts_with("./") || value.starts_with("http")) return true;  // paths, URLs
  return lower_contains_any(value, kPlaceholderWords);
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

// Pass 3: "key = value" and "key: value" lines whose key names a secret. A value that overlaps a
// finding of the earlier passes (the JWT of "Authorization: Bearer eyJ…") is left to that finding, so
// replacing findings back to front never cuts into another one.
void scan_key_values(std::string_view text, Findings& findings) {
  std::vector<Interval> earlier;
  earlier.reserve(findings.list().size());
  for (const auto& f : findings.list()) earlier.push_back({f.start, f.end()});
  std::sort(earlier.begin(), earlier.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
  // Lines come in order, so the earlier findings that start before a value's end only ever grow.
  std::size_t passed = 0;
  std::size_t passed_max_end = 0;

  std::size_t line_start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', line_start);
    const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = text.substr(line_start, line_end - line_start);
    std::size_t sep = line.find('=');
    if (sep == std::string_view::npos) sep = line.find(':');
    if (sep != std::string_view::npos) {
      const std::string_view key = line.substr(0, sep);
      const std::string_view value = trim_quotes_and_spaces(trim_white_space(line.substr(sep + 1)));
      if (value.size() >= kMinKeyValueBytes && lower_contains_any(key, kKeyWords) && !is_excluded_value(value)) {
        // The value is a piece of the line after the separator: its place is known, never searched for.
        const std::size_t start = line_start + static_cast<std::size_t>(value.data() - line.data());
        const std::size_t end = start + value.size();
        while (passed < earlier.size() && earlier[passed].start < end)
          passed_max_end = std::max(passed_max_end, earlier[passed++].end);
        if (passed_max_end <= start) {
          const bool high = value.size() >= kAlwaysHighBytes || entropy_bits_per_byte(value) > kHighEntropyBits;
          findings.dedupe_findings(
              {name_from_key(key), value, start, "Key/Value secret", high ? Confidence::High : Confidence::Medium});
        }
      }
    }
    if (nl == std::string_view::npos) break;
    line_start = nl + 1;
  }
}

// One name for two values would let one vault entry overwrite the other: later ones (by start) get
// "_2", "_3", …, skipping any name another finding already has.
void make_names_unique(std::vector<SecretFinding>& findings) {
  std::unordered_set<std::string> taken;
  for (const auto& f : findings) taken.insert(f.name);
  std::unordered_set<std::string> seen;
  std::unordered_map<std::string, std::size_t> next_suffix;
  for (auto& f : findings) {
    if (seen.insert(f.name).second) continue;
    std::size_t& suffix = next_suffix.try_emplace(f.name, 2).first->second;
    std::string candidate;
    do candidate = f.name + "_" + std::to_string(suffix++);
    while (taken.contains(candidate));
    taken.insert(candidate);
    f.name = std::move(candidate);
  }
}

bool is_vault_placeholder(std::string_view value) {
  constexpr std::string_view kOpen = "{{vault:";
  constexpr std::string_view kClose = "}}";
  return value.size() >= kOpen.size() + kClose.size() && value.starts_with(kOpen) && value.ends_with(kClose) &&
         value.substr(kOpen.size(), value.size() - kOpen.size() - kClose.size()).find(kClose) == std::string_view::npos;
}

}  // namespace

std::string_view confidence_text(Confidence c) { return c == Confidence::High ? "high" : "medium"; }

void to_json(Json& j, const SecretFinding& f) {
  j = Json{{"name", f.name},   {"value", f.value}, {"start", f.start},
           {"end", f.end},     {"label", f.label}, {"confidence", confidence_text(f.confidence)}};
}

std::vector<SecretFinding> scan_secrets(std::string_view text) {
  Findings findings;
  scan_private_key(text, findings);
  scan_tokens(text, findings);
  scan_key_values(text, findings);

  auto& found = findings.list();
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });
  std::vector<SecretFinding> out;
  out.reserve(found.size());
  for (auto& f : found)
    out.push_back({std::move(f.name), std::string(f.value), f.start, f.end(), std::string(f.label), f.confidence});
  make_names_unique(out);
  return out;
}

std::string mask_secrets(std::string_view text, std::string_view mask) {
  const auto findings = scan_secrets(text);
  std::vector<Replacement> replacements;
  for (const auto& f : findings)
    if (!is_vault_placeholder(f.value)) replacements.push_back({f.value, mask});
  return replace_longest_first(text, replacements);
}

}  // namespace zorv::scanner
