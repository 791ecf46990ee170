/*
 * Holds the text tests of the project scan: fixed word lists for code extensions and for screen or
 * service paths, and line readers for pubspec, Android manifest and Gradle text. Each reader
 * splits the text with split_lines and trims lines rather than parsing; only
 * package_json_dependencies parses, through the JSON library with exceptions off.
 * gradle_application_ids returns views into its input, so that text must outlive the result.
 */
#include "brain/rules.h"

#include <array>

#include "base/json.h"
#include "base/text.h"
#include "base/text_index.h"
#include "base/utf8.h"
#include "platform/unicode.h"

namespace zorv::brain {

namespace {

constexpr std::array<std::string_view, 11> kCodeExtensions = {"m",  "mm",   "kt",   "kts",  "ts",   "tsx",
                                                              "js", "jsx",  "dart", "java", "swift"};
constexpr std::array<std::string_view, 5> kScreenWords = {"screen", "page", "activity", "viewcontroller", "fragment"};
constexpr std::array<std::string_view, 5> kServiceWords = {"service", "repository", "provider", "api", "client"};

constexpr std::string_view kPermissionPrefix = "android.permission.";
constexpr std::string_view kSchemeAttribute = "android:scheme=\"";
constexpr std::string_view kApplicationId = "applicationId";

// Letters and digits in the Unicode sense, and "_".
std::string_view name_run(std::string_view s) {
  // Returns the longest prefix of such characters; i only moves past a character that qualifies,
  // so the cut falls on a character boundary, e.g. "CAMERA\" />" gives "CAMERA".
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    const char32_t c = platform::next_char(s, next);
    if (c != U'_' && !platform::is_alphabetic(c) && !platform::is_numeric(c)) break;
    i = next;
  }
  return s.substr(0, i);
}

std::size_t leading_spaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// Strips any mix of double and single quotes from both ends only, e.g. "'com.x'" gives com.x;
// quotes inside are kept.
std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool is_code_extension(std::string_view lower_ext) {
  for (std::string_view e : kCodeExtensions)
    if (e == lower_ext) return true;
  return false;
}

// Screen words win: lib/api/login_screen.dart holds both "api" and "screen" and is a screen.
std::optional<std::string_view> path_kind(std::string_view lower_path) {
  if (contains_any(lower_path, kScreenWords)) return "screen";
  if (contains_any(lower_path, kServiceWords)) return "service";
  return std::nullopt;
}

std::vector<std::string> pubspec_dependencies(std::string_view text) {
  std::vector<std::string> names;
  bool in_block = false;
  std::optional<std::size_t> entry_indent;
  // A line that starts at column zero with "dependencies:" opens the block; the first indented
  // entry sets entry_indent, and deeper lines are skipped, e.g. http at two spaces with its git:
  // key at four keeps only http.
  for (std::string_view line : split_lines(text)) {
    if (!in_block) {
      in_block = line.starts_with("dependencies:");
      continue;
    }
    const std::string_view trimmed = trim_white_space(line);
    // Tested before the column-zero check, so a "#" comment at column zero does not end the block.
    if (trimmed.starts_with('#')) continue;
    if (!line.empty() && line.front() != ' ') {
      if (trimmed.empty()) continue;
      break;  // the next top-level key (or a tab-indented line) ends the block
    }
    if (trimmed.empty()) continue;
    const std::size_t indent = leading_spaces(line);
    if (!entry_indent) entry_indent = indent;
    if (indent > *entry_indent) continue;
    // The name is the text before the first ":", e.g. "  http: ^1.0.0" gives http; a line without
    // ":" keeps its whole trimmed text.
    const std::string_view name = trim_white_space(trimmed.substr(0, trimmed.find(':')));
    if (name.empty() || name == "sdk" || name == "flutter") continue;
    names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> package_json_dependencies(std::string_view text) {
  std::vector<std::string> names;
  // With no callback and exceptions off, bad JSON parses to a discarded value, which is no object,
  // so malformed text gives no names.
  const Json doc = Json::parse(text, nullptr, false);
  if (!doc.is_object()) return names;
  const auto deps = doc.find("dependencies");
  if (deps == doc.end() || !deps->is_object()) return names;
  for (const auto& [name, _] : deps->items()) names.push_back(name);
  return names;
}

ManifestFacts manifest_facts(std::string_view text) {
  ManifestFacts facts;
  for (std::string_view line : split_lines(text)) {
    const std::string_view t = trim_white_space(line);
    // Both tests run on each trimmed line, so a permission and a scheme on one line are both
    // taken; the permission name ends at its first character that is not a letter, digit or "_",
    // leaving the closing quote out.
    if (contains(t, "uses-permission")) {
      if (const auto at = t.find(kPermissionPrefix); at != std::string_view::npos) {
        const std::string_view name = name_run(t.substr(at + kPermissionPrefix.size()));
        if (!name.empty()) facts.permissions.emplace_back(name);
      }
    }
    if (const auto at = t.find(kSchemeAttribute); at != std::string_view::npos) {
      const std::string_view rest = t.substr(at + kSchemeAttribute.size());
      const auto quote = rest.find('"');
      // quote > 0 drops an empty android:scheme="" value, and a value whose closing quote is not
      // on the same line is dropped too.
      if (quote != std::string_view::npos && quote > 0) facts.schemes.emplace_back(rest.substr(0, quote));
    }
  }
  return facts;
}

std::vector<std::string_view> gradle_application_ids(std::string_view text) {
  // Every id as written first, then the first of each.
  std::vector<std::string_view> written;
  std::vector<std::uint32_t> hashes;
  // Each hit moves at to its line's end, so a line naming applicationId twice is read once, and it
  // counts only when the trimmed line starts with it.
  for (std::size_t at = 0; (at = text.find(kApplicationId, at)) != std::string_view::npos;) {
    const std::size_t line_start = text.rfind('\n', at) + 1;  // npos + 1 is 0
    std::size_t line_end = text.find('\n', at);
    if (line_end == std::string_view::npos) line_end = text.size();
    at = line_end;
    // A "\r" before the line feed is white space to the trim.
    const std::string_view t = trim_white_space(text.substr(line_start, line_end - line_start));
    if (!t.starts_with(kApplicationId)) continue;
    std::string_view rest = t.substr(kApplicationId.size());
    // Only the property itself: applicationIdSuffix and friends name something else.
    if (rest.empty()) continue;
    std::size_t i = 0;
    // After the name there must be "=" or a white-space character, decoded whole so a multi-byte
    // space counts; applicationIdSuffix = ".dev" stops here, applicationId = "com.example" goes on
    // to give com.example.
    if (rest.front() != '=' && !is_white_space(platform::next_char(rest, i))) continue;
    rest = trim_white_space(rest);
    while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    const std::string_view id = trim_quotes(trim_white_space(rest));
    if (id.empty()) continue;
    written.push_back(id);
    hashes.push_back(text_hash(id));
  }
  // first_occurrences marks, with the help of the parallel hashes, the first place of each
  // distinct id; compacting in place keeps line order.
  const std::vector<char> first = first_occurrences(written, hashes);
  // The first of each kept in place: a second list as long would be one more written past the cache.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < written.size(); ++k)
    if (first[k]) written[kept++] = written[k];
  written.resize(kept);
  return written;
}

}  // namespace zorv::brain
