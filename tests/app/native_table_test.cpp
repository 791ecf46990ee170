// The command table and the page's table of commands in ui/src/lib/native.ts name the same commands
// with the same argument keys, optional on both sides or on neither: a command added, renamed or given
// another key on one side only fails here, named, instead of in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <expected>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/dispatch.h"
#include "support/temp_dir.h"
#include "test_paths.h"

namespace zorv {
namespace {

// Command name → its argument keys, written "key" or "key?" when the page may leave it out.
using Signatures = std::map<std::string, std::set<std::string>, std::less<>>;

// The cast to unsigned char keeps isspace defined for bytes above 127; the result views s, so it
// is valid only while s is.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The text without its comments; string literals are kept whole ("zorv://…" is no comment).
std::string strip_comments(std::string_view ts) {
  std::string out;
  for (std::size_t i = 0; i < ts.size();) {
    const char c = ts[i];
    if (c == '\'' || c == '"' || c == '`') {
      const std::size_t end = ts.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? ts.size() : end + 1;
      out.append(ts.substr(i, stop - i));
      i = stop;
    } else if (ts.substr(i, 2) == "//") {
      i = ts.find('\n', i);
      if (i == std::string_view::npos) i = ts.size();
    } else if (ts.substr(i, 2) == "/*") {
      const std::size_t end = ts.find("*/", i + 2);
      i = end == std::string_view::npos ? ts.size() : end + 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Angle brackets count as brackets, so the comma in Record<string, never> stays inside one part.
bool opens(char c) { return c == '{' || c == '[' || c == '(' || c == '<'; }
bool closes(char c) { return c == '}' || c == ']' || c == ')' || c == '>'; }

// The parts of a type text between the separators that are outside every bracket.
std::vector<std::string_view> split_top(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Depth is updated before the separator test, so "a: T; b: { c: U; d: V }" split on ';' gives
    // "a: T" and "b: { c: U; d: V }".
    if (opens(s[i])) ++depth;
    if (closes(s[i])) --depth;
    if (depth == 0 && s[i] == sep) {
      parts.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  // A trailing part that is empty after trimming, as after a final ';', is dropped.
  if (auto last = trim(s.substr(start)); !last.empty()) parts.push_back(last);
  return parts;
}

// "{ a: T; b?: U }" → {"a", T}, {"b?", U}.
std::expected<std::vector<std::pair<std::string, std::string_view>>, std::string> members(std::string_view object) {
  object = trim(object);
  if (!object.starts_with('{') || !object.ends_with('}')) return std::unexpected("not an object type: " + std::string(object));
  std::vector<std::pair<std::string, std::string_view>> out;
  // The outer braces are stripped before splitting; members must have been handed the text with
  // both braces.
  for (std::string_view m : split_top(object.substr(1, object.size() - 2), ';')) {
    const std::size_t colon = m.find(':');
    if (colon == std::string_view::npos) return std::unexpected("no ':' in member: " + std::string(m));
    // The split is at the first colon, so "b?: U" keeps its "?" in the key. The key is copied, but
    // the type still views object's text.
    out.emplace_back(std::string(trim(m.substr(0, colon))), trim(m.substr(colon + 1)));
  }
  return out;
}

// The keys of an `args` type: object literals, `Record<string, never>` and aliases of the file
// (`type Path = …`), joined by `&`.
std::expected<std::set<std::string>, std::string> arg_keys(std::string_view type,
                                                           const std::map<std::string, std::string, std::less<>>& aliases) {
  std::set<std::string> keys;
  for (std::string_view part : split_top(type, '&')) {
    // Record<string, never> adds no keys, which is how a command takes no arguments.
    if (part == "Record<string, never>") continue;
    // An alias is found only by its exact trimmed text, and its body is expanded recursively.
    if (auto alias = aliases.find(part); alias != aliases.end()) {
      auto inner = arg_keys(alias->second, aliases);
      if (!inner) return inner;
      keys.insert(inner->begin(), inner->end());
      continue;
    }
    auto ms = members(part);
    if (!ms) return std::unexpected(ms.error());
    // Only top-level member names become keys: { request: { project_path: string } } yields just
    // "request".
    for (auto& [key, _] : *ms) keys.insert(key);
  }
  return keys;
}

// The `Commands` interface of a native.ts text: each command's argument keys.
std::expected<Signatures, std::string> parse_native_commands(std::string_view ts) {
  const std::string text = strip_comments(ts);
  std::map<std::string, std::string, std::less<>> aliases;
  for (std::size_t at = text.find("type "); at != std::string::npos; at = text.find("type ", at + 1)) {
    // "type " counts only at the start of the text or after whitespace, so words that merely end
    // in "type" are skipped.
    if (at > 0 && !std::isspace(static_cast<unsigned char>(text[at - 1]))) continue;
    const std::size_t eq = text.find('=', at);
    const std::string_view name = trim(std::string_view(text).substr(at + 5, eq - at - 5));
    // A name holding a space, '<', '{', ';' or a newline is skipped; this leaves out generic
    // aliases and cases where the next '=' lies past the declaration.
    if (eq == std::string::npos || name.find_first_of(" <{;\n") != std::string_view::npos) continue;
    // The alias body runs to the first top-level ';', for example "null | { [key: string]:
    // JsonValue }" for JsonValue.
    const auto body = split_top(std::string_view(text).substr(eq + 1), ';');
    // emplace keeps the first definition of a repeated alias name.
    if (!body.empty()) aliases.emplace(std::string(name), std::string(body.front()));
  }
  const std::size_t head = text.find("export interface Commands {");
  if (head == std::string::npos) return std::unexpected("no `export interface Commands {`");
  const std::size_t open = text.find('{', head);
  int depth = 0;
  std::size_t close = open;
  // Every bracket kind counts, so the loop stops at the brace that closes the interface itself.
  for (; close < text.size(); ++close) {
    if (opens(text[close])) ++depth;
    if (closes(text[close]) && --depth == 0) break;
  }
  if (close == text.size()) return std::unexpected("the Commands interface is not closed");
  // The substring includes both braces, as members requires.
  auto commands = members(std::string_view(text).substr(open, close - open + 1));
  if (!commands) return std::unexpected(commands.error());
  Signatures out;
  for (const auto& [name, entry] : *commands) {
    auto fields = members(entry);
    if (!fields) return std::unexpected(name + ": " + fields.error());
    // Each entry must have an args member; reply and any other members are ignored.
    const auto args = std::find_if(fields->begin(), fields->end(), [](const auto& f) { return f.first == "args"; });
    if (args == fields->end()) return std::unexpected(name + ": no args");
    auto keys = arg_keys(args->second, aliases);
    if (!keys) return std::unexpected(name + ": " + keys.error());
    out.emplace(name, std::move(*keys));
  }
  return out;
}

bool is_optional(ArgKind k) {
  return k == ArgKind::OptText || k == ArgKind::OptBool || k == ArgKind::OptInt || k == ArgKind::OptUsize ||
         k == ArgKind::OptValue;
}

Signatures table_signatures(const CommandTable& table) {
  Signatures out;
  for (const std::string& name : table.names()) {
    // operator[] creates the entry even for a command with no args, so it compares equal to a
    // native.ts command typed Record<string, never>.
    auto& keys = out[name];
    // The "?" becomes part of the key, so "chatId" and "chatId?" count as different keys.
    for (const ArgSpec& spec : table.find(name)->args) keys.insert(spec.key + (is_optional(spec.kind) ? "?" : ""));
  }
  return out;
}

// Keys come in set order, for example "(a, b)"; an empty set gives "()".
std::string listed(const std::set<std::string>& keys) {
  std::string s;
  for (const auto& k : keys) s += (s.empty() ? "" : ", ") + k;
  return "(" + s + ")";
}

// One line per command that differs, in name order.
std::vector<std::string> differences(const Signatures& table, const Signatures& native) {
  // Names from both sides are merged in sorted order; each name is in at least one map, so a
  // missing native entry means the table has it.
  std::set<std::string> names;
  for (const auto& [name, _] : table) names.insert(name);
  for (const auto& [name, _] : native) names.insert(name);
  std::vector<std::string> out;
  for (const auto& name : names) {
    const auto t = table.find(name);
    const auto n = native.find(name);
    if (n == native.end()) {
      out.push_back(name + listed(t->second) + ": only in the command table");
    } else if (t == table.end()) {
      out.push_back(name + listed(n->second) + ": only in native.ts");
    } else if (t->second != n->second) {
      std::set<std::string> only_table, only_native;
      // set_difference needs sorted ranges, which std::set provides.
      std::ranges::set_difference(t->second, n->second, std::inserter(only_table, only_table.end()));
      std::ranges::set_difference(n->second, t->second, std::inserter(only_native, only_native.end()));
      out.push_back(name + ": the command table has " + listed(only_table) + ", native.ts has " + listed(only_native));
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(NativeCommandTable, ReadsTheFormsTheUiTableUses) {
  // The sample holds a comment with a brace, a doc comment, an alias joined by '&', an optional
  // key, a tuple list type, a nested record, and an Events interface whose quoted key contains
  // "//" and which must be ignored.
  constexpr std::string_view ts = R"ts(
type Path = { projectPath: string };
export type JsonValue = null | { [key: string]: JsonValue };
export interface Commands {
  // settings (a comment with { braces )
  get_settings: { args: Record<string, never>; reply: Record<string, string> };
  /** optional keys, a list and a nested record */
  worker_start: {
    args: Path & {
      prompt: string;
      chatId?: string;
      headers: [string, string][];
    };
    reply: string;
  };
  blueprint_generate: { args: { request: { project_path: string; answers?: Record<string, string> } }; reply: null };
}
export interface Events { 'zorv://telemetry': string; }
)ts";
  auto parsed = parse_native_commands(ts);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, (Signatures{{"get_settings", {}},
                                 {"worker_start", {"projectPath", "prompt", "chatId?", "headers"}},
                                 {"blueprint_generate", {"request"}}}));

  CommandTable table;
  // The handler is never called; only names and argument specs are compared.
  const auto none = [](AppContext&, const Args&) { return Reply::resolve(nullptr); };
  table.add("get_settings", Mode::Sync, {}, none);
  table.add("worker_start", Mode::Task, {text_arg("projectPath"), text_arg("prompt"), text_arg("chatId")}, none);
  table.add("set_setting", Mode::Sync, {text_arg("key"), text_arg("value")}, none);
  // For worker_start, projectPath and prompt match and are left out of the message; text_arg gives
  // a required "chatId" where native.ts has "chatId?" and "headers".
  EXPECT_EQ(differences(table_signatures(table), *parsed),
            (std::vector<std::string>{"blueprint_generate(request): only in native.ts",
                                      "set_setting(key, value): only in the command table",
                                      "worker_start: the command table has (chatId), native.ts has (chatId?, headers)"}))
      << "the message names each differing command and key";
}

TEST(NativeCommandTable, EqualsTheCommandTable) {
  const auto path = std::filesystem::path(ZORV_SOURCE_DIR) / "ui" / "src" / "lib" / "native.ts";
  auto native = parse_native_commands(testing::read_file(path));
  ASSERT_TRUE(native) << path.string() << ": " << native.error();
  const Signatures table = table_signatures(build_command_table());
  // This assert fails first if the command table comes out empty, instead of the test only listing
  // every native.ts command as a difference.
  ASSERT_FALSE(table.empty());
  const auto diff = differences(table, *native);
  EXPECT_TRUE(diff.empty()) << "native.ts and build_command_table() differ:\n" << joined(diff);
}

}  // namespace
}  // namespace zorv
