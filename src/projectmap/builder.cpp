/*
 * Builds a project map. It walks the project's files; for each file whose extension names a known
 * language, it reads the file, counts its lines, guesses a layer from the path and text, and scans
 * the trimmed lines with per-language text rules for symbols and import targets. Imports are
 * reduced to base names and resolved after the walk against an index of every walked file's stem.
 * That gives each node its import list and the map its edges and its per-language and per-layer
 * counts. build_project_map and build_project_map_text both assemble and then save, one returning
 * the map and the other its JSON text.
 */
#include "projectmap/builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/json_write.h"
#include "base/text.h"
#include "base/utf8.h"
#include "files/project_folder.h"
#include "files/zorv_dir.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/unicode.h"

namespace zorv::projectmap {
namespace {

// ---- text rules ----

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_ident_char(char32_t c) { return platform::is_alphabetic(c) || platform::is_numeric(c); }

// The longest run at the start of s of letters and digits, "_", and "$" when allowed.
std::string_view ident_run(std::string_view s, bool allow_dollar) {
  // ASCII bytes are tested inline; a byte of 0x80 or above decodes one character with next_char
  // and checks the Unicode tables. "Foo$bar(x)" gives "Foo$bar" when dollar is allowed and "Foo"
  // when it is not.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // b | 0x20 folds ASCII upper case onto lower case, so a single range tests both.
      if (!(b == '_' || (allow_dollar && b == '$') || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'))) break;
      ++i;
      continue;
    }
    std::size_t next = i;
    const char32_t c = platform::next_char(s, next);
    if (!(c == '_' || (allow_dollar && c == '$') || is_ident_char(c))) break;
    i = next;
  }
  return s.substr(0, i);
}

// Used by ident_after_keyword, so a name starting with a digit, "_" or "$" (as in "class _State")
// yields no symbol.
bool starts_with_letter(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  return platform::is_alphabetic(platform::next_char(s, i));
}

bool starts_with_uppercase(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  return platform::is_uppercase(platform::next_char(s, i));
}

std::string_view trim_chars(std::string_view s, std::string_view set) {
  const auto b = s.find_first_not_of(set);
  // A string made only of characters from set trims to empty.
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(set);
  return s.substr(b, e - b + 1);
}

std::string_view trim_end_chars(std::string_view s, char c) {
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

constexpr std::array<std::string_view, 2> kDartWidgetBases = {"extends StatelessWidget", "extends StatefulWidget"};
// Control-flow heads such as "if (x) {" look like a call or function head to dart_symbol and are
// refused by these words.
constexpr std::array<std::string_view, 6> kDartKeywords = {"if", "for", "while", "switch", "catch", "return"};

// The last white-space-separated word of s.
std::string_view last_word(std::string_view s) {
  std::string_view word;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < s.size()) {
    const std::size_t at = i;
    const auto b = static_cast<unsigned char>(s[i]);
    bool space;
    if (b < 0x80) {
      space = is_ascii_space(static_cast<char>(b));
      ++i;
    } else {
      // Non-ASCII characters are decoded and tested for Unicode white space.
      space = is_white_space(platform::next_char(s, i));
    }
    if (space) {
      if (in_word) word = s.substr(start, at - start);
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      start = at;
    }
  }
  if (in_word) word = s.substr(start);
  return word;
}

// "class HomePage extends StatelessWidget {" gives a widget HomePage, and "void main() {" gives a
// function main. "final x = foo();" is refused by the "=" rule, while "int get() => 1;" passes
// because "=>" is present. A line naming a widget base without "class " gives nothing.
std::optional<Symbol> dart_symbol(std::string_view t) {
  if (auto name = ident_after_keyword(t, "class "))
    return Symbol{std::string(*name), contains_any(t, kDartWidgetBases) ? "widget" : "class"};
  if (contains_any(t, kDartWidgetBases)) return std::nullopt;
  const auto paren = t.find('(');
  if (paren == std::string_view::npos) return std::nullopt;
  if (contains(t, "=") && !contains(t, "=>")) return std::nullopt;
  const std::string_view w = last_word(t.substr(0, paren));
  // The name before "(" must be letters, digits and "_" only, starting with a letter: "foo.bar("
  // is refused because ident_run stops at ".".
  if (!starts_with_letter(w) || ident_run(w, false).size() != w.size()) return std::nullopt;
  if (std::find(kDartKeywords.begin(), kDartKeywords.end(), w) != kDartKeywords.end()) return std::nullopt;
  return Symbol{std::string(w), "function"};
}

// Checked in this order: functions, then classes, then const components. "export const Button = ()
// => {" gives a component Button, while "const api = () => 1" is refused because its name is lower
// case.
std::optional<Symbol> script_symbol(std::string_view t) {
  auto name = ident_after_keyword(t, "export function ");
  if (!name) name = ident_after_keyword(t, "function ");
  if (name) return Symbol{std::string(*name), "function"};
  name = ident_after_keyword(t, "export class ");
  if (!name) name = ident_after_keyword(t, "class ");
  if (name) return Symbol{std::string(*name), "class"};
  std::string_view s = t;
  // 7 is the length of "export ".
  if (s.starts_with("export ")) s.remove_prefix(7);
  if (!s.starts_with("const ")) return std::nullopt;
  const std::string_view run = ident_run(s.substr(6), false);
  if (!starts_with_uppercase(run)) return std::nullopt;
  // Any of the three markers anywhere in the line is enough; "React" counts even inside another
  // word.
  if (!contains(t, "=>") && !contains(t, ": FC") && !contains(t, "React")) return std::nullopt;
  return Symbol{std::string(run), "component"};
}

// Kotlin and Java share these rules; only "fun " marks a function, so Java methods give no
// symbols.
std::optional<Symbol> jvm_symbol(std::string_view t) {
  auto name = ident_after_keyword(t, "class ");
  if (!name) name = ident_after_keyword(t, "interface ");
  if (name) return Symbol{std::string(*name), "class"};
  if ((name = ident_after_keyword(t, "fun "))) return Symbol{std::string(*name), "function"};
  return std::nullopt;
}

std::optional<Symbol> swift_symbol(std::string_view t) {
  auto name = ident_after_keyword(t, "struct ");
  if (!name) name = ident_after_keyword(t, "class ");
  // A struct or class is a "view" when ": View" appears anywhere on its line.
  if (name) return Symbol{std::string(*name), contains(t, ": View") ? "view" : "struct"};
  if ((name = ident_after_keyword(t, "func "))) return Symbol{std::string(*name), "function"};
  if ((name = ident_after_keyword(t, "enum "))) return Symbol{std::string(*name), "enum"};
  return std::nullopt;
}

enum class Lang { Dart, Kotlin, Java, Swift, Ts, Js, Unknown };

// The names come from language_for_extension; any other string is Unknown, which yields no symbols
// and no imports.
Lang lang_code(std::string_view lang) {
  if (lang == "dart") return Lang::Dart;
  if (lang == "kotlin") return Lang::Kotlin;
  if (lang == "java") return Lang::Java;
  if (lang == "swift") return Lang::Swift;
  if (lang == "ts") return Lang::Ts;
  if (lang == "js") return Lang::Js;
  return Lang::Unknown;
}

std::optional<Symbol> symbol_of_line(Lang lang, std::string_view t) {
  switch (lang) {
    case Lang::Dart: return dart_symbol(t);
    case Lang::Kotlin:
    case Lang::Java: return jvm_symbol(t);
    case Lang::Swift: return swift_symbol(t);
    case Lang::Ts:
    case Lang::Js: return script_symbol(t);
    case Lang::Unknown: break;
  }
  return std::nullopt;
}

// Applies only to the symbol scan; imports are still read from these lines.
bool skipped_for_symbols(std::string_view t) {
  return t.empty() || t.starts_with("//") || t.front() == '#' || t.front() == '*';
}

// For example, `import { a } from "./util/api";` gives ./util/api, "import a.b.C;" gives a.b.C,
// and Dart's "import 'package:app/home.dart';" gives package:app/home.dart. Only the single-quoted
// Dart form is read.
std::optional<std::string_view> import_target(Lang lang, std::string_view t) {
  switch (lang) {
    case Lang::Ts:
    case Lang::Js: {
      const auto at = t.find(" from ");
      if (at == std::string_view::npos) return std::nullopt;
      return trim_chars(trim_white_space(t.substr(at + 6)), ";\"'");
    }
    case Lang::Kotlin:
    case Lang::Java:
      if (!t.starts_with("import ")) return std::nullopt;
      return trim_end_chars(t.substr(7), ';');
    case Lang::Swift:
      if (!t.starts_with("import ")) return std::nullopt;
      return trim_white_space(t.substr(7));
    case Lang::Dart: {
      if (!t.starts_with("import '")) return std::nullopt;
      const std::string_view rest = t.substr(8);
      return rest.substr(0, rest.find('\''));
    }
    case Lang::Unknown: break;
  }
  return std::nullopt;
}

// "package:app/home.dart" loses ".dart" and everything up to the last "/" or ".", giving "home";
// "a.b.C" gives "C" and "./util/api" gives "api".
std::string_view base_name_of(std::string_view target) {
  std::string_view s = trim_dart_suffix(target);
  const auto cut = s.find_last_of("/.");
  if (cut != std::string_view::npos) s = s.substr(cut + 1);
  return trim_chars(s, "\"'; ");
}

// trim_white_space with the common all-ASCII case inline.
std::string_view trim_line(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_ascii_space(s[b])) ++b;
  while (e > b && is_ascii_space(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80))
    return trim_white_space(s);
  return s;
}

// Calls fn(trimmed line) for each line until it returns false.
template <class Fn>
void for_each_trimmed_line(std::string_view text, Fn&& fn) {
  // The "\r" of a CRLF line end stays in the line but is trimmed as ASCII space. Text ending in
  // "\n" gets no extra empty line at the end.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    if (!fn(trim_line(text.substr(pos, end - pos)))) return;
    pos = end + 1;
  }
}

// ---- build ----

struct TextHash {
  using is_transparent = void;
  // Together with is_transparent and std::equal_to<>, this lets stems.find take a string_view from
  // the bases buffer without building a std::string.
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Stem → walked files with that stem, in walk order. Looked up with views of import lines.
using StemIndex = std::unordered_map<std::string, std::vector<std::uint32_t>, TextHash, std::equal_to<>>;

std::string_view file_name_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

}  // namespace

// The walk is bounded by kWalkLimit.
void walk_project_files(const std::filesystem::path& root, const std::function<void(const platform::WalkEntry&)>& visit) {
  files::for_each_project_file(root, kWalkLimit, visit);
}

// Expects the extension already lower-cased, as assemble_project_map provides.
std::optional<std::string_view> language_for_extension(std::string_view ext) {
  if (ext == "kt" || ext == "kts") return "kotlin";
  if (ext == "ts" || ext == "tsx") return "ts";
  if (ext == "js" || ext == "jsx" || ext == "mjs") return "js";
  if (ext == "dart") return "dart";
  if (ext == "java") return "java";
  if (ext == "swift") return "swift";
  return std::nullopt;
}

// The first matching group wins, in this order. "lib/ui/settings_page.dart" is "config" because
// config is checked before the UI paths, and "src/api/user_test.ts" is "test". Path words are
// matched against the lower-cased path; UI words are matched case-sensitively against the file's
// text.
std::string_view layer_for(std::string_view lower, std::string_view text) {
  static constexpr std::array<std::string_view, 3> kTest = {"test", "spec", "__tests__"};
  static constexpr std::array<std::string_view, 2> kConfig = {"config", "settings"};
  static constexpr std::array<std::string_view, 5> kUiText = {"Widget", ": View", "Activity", "Fragment", "React"};
  static constexpr std::array<std::string_view, 6> kUiPath = {"screen", "page", "widget", "/ui/", "/views/", "/components/"};
  static constexpr std::array<std::string_view, 7> kState = {"provider", "bloc", "cubit", "store", "redux", "viewmodel", "/state/"};
  static constexpr std::array<std::string_view, 6> kService = {"service", "repository", "api", "client", "/data/", "network"};
  static constexpr std::array<std::string_view, 4> kModel = {"model", "entity", "dto", "schema"};
  if (contains_any(lower, kTest)) return "test";
  if (contains_any(lower, kConfig)) return "config";
  if (contains_any(lower, kUiPath) || contains_any(text, kUiText)) return "ui";
  if (contains_any(lower, kState)) return "state";
  if (contains_any(lower, kService)) return "service";
  if (contains_any(lower, kModel)) return "model";
  return "other";
}

// Only the first occurrence of keyword is tried. It must start the line or follow a space or
// leading white space, so "subclass Foo" gives nothing for "class ". "$" is allowed in the name.
std::optional<std::string_view> ident_after_keyword(std::string_view line, std::string_view keyword) {
  const auto at = line.find(keyword);
  if (at == std::string_view::npos) return std::nullopt;
  if (at > 0 && line[at - 1] != ' ' && !trim_white_space(line.substr(0, at)).empty()) return std::nullopt;
  const std::string_view run = ident_run(line.substr(at + keyword.size()), true);
  if (!starts_with_letter(run)) return std::nullopt;
  return run;
}

std::string_view trim_dart_suffix(std::string_view target) {
  while (target.ends_with(".dart")) target.remove_suffix(5);
  return target;
}

// The scan stops once kMaxSymbols symbols are collected.
std::vector<Symbol> symbols_of(std::string_view lang, std::string_view text) {
  std::vector<Symbol> out;
  const Lang code = lang_code(lang);
  for_each_trimmed_line(text, [&](std::string_view t) {
    if (skipped_for_symbols(t)) return true;
    if (auto s = symbol_of_line(code, t)) out.push_back(std::move(*s));
    return out.size() < kMaxSymbols;
  });
  return out;
}

// No cap applies here; every import line with a non-empty base name counts.
std::vector<std::string> import_base_names(std::string_view lang, std::string_view text) {
  std::vector<std::string> out;
  const Lang code = lang_code(lang);
  for_each_trimmed_line(text, [&](std::string_view t) {
    if (auto target = import_target(code, t)) {
      const std::string_view base = base_name_of(*target);
      if (!base.empty()) out.emplace_back(base);
    }
    return true;
  });
  return out;
}

// ".gitignore" has no extension (a dot at 0), "a.tar.gz" splits into "a.tar" and "gz", and
// "Makefile" has no extension.
NameParts split_file_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

namespace {

Result<ProjectMap> assemble_project_map(const std::string& project_path) {
  if (!files::names_project_folder(project_path) || !platform::is_directory(project_path))
    return fail("Not a directory: " + project_path);

  // Trailing slashes are dropped but "/" stays.
  std::string root = project_path;
  while (root.size() > 1 && root.back() == '/') root.pop_back();

  // Source files are read as the walk reaches them, relative to their open folder. Imports name
  // files by stem, so they are resolved once the walk has found every file.
  std::vector<std::string> ids;  // of every walked file, source or not: imports may name any file
  // Indexes every walked file, source or not, by the stem of its decoded name, in walk order.
  StemIndex stems;
  bool lossy = false;
  ProjectMap m;
  struct Pending {
    std::uint32_t file;              // index into ids
    std::size_t bases_begin, bases_end;  // in `bases`: the base names its import lines give, "\n" after each
  };
  std::vector<Pending> pending;
  std::string bases;
  std::string text;
  walk_project_files(root, [&](const platform::WalkEntry& e) {
    const auto i = static_cast<std::uint32_t>(ids.size());
    // A name with bytes that are not UTF-8 is decoded lossily; lossy records that at least one id
    // differs from its raw name.
    ids.push_back(decode_utf8_lossy(e.rel));
    const std::string& id = ids.back();
    lossy = lossy || id != e.rel;
    const std::string_view name = file_name_of(id);
    stems[std::string(split_file_name(name).stem)].push_back(i);

    // The extension comes from the raw name, then is decoded and lower-cased: "Main.KT" becomes
    // kotlin.
    const auto ext = split_file_name(e.name).extension;
    if (!ext) return;
    const auto lang = language_for_extension(platform::to_lower(decode_utf8_lossy(*ext)));
    if (!lang) return;
    // Unreadable or non-UTF-8 files get no node, but they stay in ids and stems, so other files
    // can still import them.
    if (!platform::read_regular_file_at(e.folder_fd, e.name, text) || !is_valid_utf8(text)) return;

    MapNode node;
    node.id = id;
    node.name = std::string(name);
    node.lang = std::string(*lang);
    node.loc = count_lines(text);
    node.layer = std::string(layer_for(platform::to_lower(node.id), text));

    // One pass over the lines serves both scans; symbols stop at their limit.
    const Lang code = lang_code(*lang);
    // All base names share one buffer; each node records its range in it, and every name is
    // followed by "\n", which no base name can contain because each comes from a single line.
    const std::size_t bases_begin = bases.size();
    // A byte-order mark is no part of the first line, which may hold an import or a class.
    for_each_trimmed_line(without_byte_order_mark(text), [&](std::string_view t) {
      // Symbols are capped per node; imports are capped later, at resolution.
      if (node.symbols.size() < kMaxSymbols && !skipped_for_symbols(t)) {
        if (auto s = symbol_of_line(code, t)) node.symbols.push_back(std::move(*s));
      }
      if (auto target = import_target(code, t)) {
        const std::string_view base = base_name_of(*target);
        if (!base.empty()) (bases += base) += '\n';
      }
      return true;
    });
    // pending[k] belongs to m.nodes[k] because both are pushed together.
    pending.push_back({i, bases_begin, bases.size()});
    m.nodes.push_back(std::move(node));
  });

  // Names with stray bytes can decode to the id of another file. Imports compare ids ("own file",
  // "already listed"), so files sharing an id resolve as the first of them.
  std::vector<std::uint32_t> first_with_id;
  // first_with_id maps each walked index to the first index with the same id. It is built only
  // when some name decoded lossily; otherwise id_key returns the index itself.
  if (lossy) {
    std::unordered_map<std::string_view, std::uint32_t> first;
    first_with_id.resize(ids.size());
    for (std::uint32_t i = 0; i < ids.size(); ++i) first_with_id[i] = first.try_emplace(ids[i], i).first->second;
  }
  const auto id_key = [&](std::uint32_t k) { return first_with_id.empty() ? k : first_with_id[k]; };

  // Keys already listed for the current node; cleared for each node so duplicates are dropped per
  // node only.
  std::unordered_set<std::uint32_t> imported;
  for (std::size_t k = 0; k < m.nodes.size(); ++k) {
    MapNode& node = m.nodes[k];
    const Pending& p = pending[k];
    imported.clear();
    std::string_view rest(bases.data() + p.bases_begin, p.bases_end - p.bases_begin);
    // Stops reading base names once kMaxImports imports are listed.
    while (!rest.empty() && node.imports.size() < kMaxImports) {
      const auto nl = rest.find('\n');
      // Each base ends in "\n", so find always succeeds and remove_prefix skips exactly one name
      // and its separator.
      const std::string_view base = rest.substr(0, nl);
      rest.remove_prefix(nl + 1);
      const auto hit = stems.find(base);
      if (hit == stems.end()) continue;
      // A stem shared by several files links to all of them: importing "api" links both
      // "src/api.ts" and "lib/api.dart", except the importing file itself and files already
      // listed.
      for (std::uint32_t target_index : hit->second) {
        const std::uint32_t key = id_key(target_index);
        if (key == id_key(p.file) || !imported.insert(key).second) continue;
        node.imports.push_back(ids[target_index]);
      }
    }
    // Each node is counted once here, together with its line count.
    ++m.languages[node.lang];
    ++m.layers[node.layer];
    m.total_loc += node.loc;
  }

  std::size_t edge_count = 0;
  for (const MapNode& n : m.nodes) edge_count += n.imports.size();
  // Reserves exactly one edge per listed import.
  m.edges.reserve(edge_count);
  for (const MapNode& n : m.nodes)
    for (const std::string& to : n.imports) m.edges.push_back({n.id, to});
  // Seconds since the Unix epoch, as text.
  m.generated_at = std::to_string(platform::unix_now_secs());
  m.root_name = files::project_root_name(project_path);
  // Counts the nodes, that is the source files read, not every walked file.
  m.total_files = m.nodes.size();
  return m;
}

}  // namespace

Result<ProjectMap> build_project_map(const std::string& project_path) {
  auto m = assemble_project_map(project_path);
  // A failure to assemble returns that error; a failure to save returns the save error, and the
  // built map is dropped.
  if (!m) return m;
  if (auto saved = save_project_map(project_path, *m); !saved) return std::unexpected(saved.error());
  return m;
}

Result<std::string> build_project_map_text(const std::string& project_path) {
  auto m = assemble_project_map(project_path);
  if (!m) return fail(m.error());
  // The same text that is saved is returned.
  std::string text = valid_json_text(write_project_map_json(*m));
  if (auto saved = save_project_map_text(project_path, text); !saved) return std::unexpected(saved.error());
  return text;
}

}  // namespace zorv::projectmap
