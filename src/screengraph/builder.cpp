#include "screengraph/builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.h"
#include "files/project_folder.h"
#include "files/zorv_dir.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/unicode.h"
#include "screengraph/preview.h"

namespace zorv::screengraph {

namespace {

// ---- collecting ----

constexpr std::array<std::string_view, 16> kSkippedFolders = {
    ".git", "build", ".dart_tool", ".gradle", "Pods", "DerivedData", ".idea", "node_modules",
    ".zorv", "ios", "android", "macos", "windows", "linux", "web", "test"};

bool skipped_folder(std::string_view name, bool is_dir) {
  if (!is_dir) return false;
  if (!name.empty() && name.front() == '.') return true;
  return std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end();
}

bool is_dart_source(std::string_view name) {
  return name.ends_with(".dart") && !name.ends_with(".g.dart") && !name.ends_with(".freezed.dart");
}

// Reads each Dart source of the walk into one reused buffer and hands it on with its path.
template <class F>
class DartFileVisitor final : public platform::WalkVisitor {
 public:
  explicit DartFileVisitor(F& visit) : visit_(visit) {}

  platform::WalkStep visit(const platform::WalkEntry& e) override {
    if (e.is_dir) return platform::WalkStep::Enter;
    if (!is_dart_source(e.name)) return platform::WalkStep::Next;
    // Only regular files are opened: a FIFO among the sources would wait for a writer.
    if (platform::read_regular_file_at(e.folder_fd, e.name, text_) && is_valid_utf8(text_))
      visit_(decode_utf8_lossy(e.rel), std::string_view(text_));
    return platform::WalkStep::Next;
  }

 private:
  F& visit_;
  std::string text_;
};

template <class F>
void for_each_dart_file(const std::filesystem::path& root, F&& visit) {
  platform::WalkPolicy policy;
  policy.max_depth = kMaxFolderDepth;
  policy.skip = skipped_folder;
  policy.each_folder_once = true;
  DartFileVisitor<F> visitor(visit);
  (void)platform::walk(root, root, policy, visitor);  // a root that cannot be resolved holds no sources
}

// ---- declarations ----

bool is_name_char(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    if (b == '_' || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) {
      ++i;
      return true;
    }
    return false;
  }
  std::size_t next = i;
  const char32_t c = platform::next_char(s, next);
  if (!platform::is_alphabetic(c) && !platform::is_numeric(c)) return false;
  i = next;
  return true;
}

// The declaration on a line whose text after "class " is `rest`.
std::optional<ClassDecl> declaration(std::string_view rest) {
  std::size_t end = 0;
  while (end < rest.size() && is_name_char(rest, end)) {
  }
  if (end == 0) return std::nullopt;
  ClassDecl d{std::string(rest.substr(0, end)), {}};
  constexpr std::string_view kExtends = "extends ";
  if (const auto at = rest.find(kExtends); at != std::string_view::npos) {
    const std::string_view after = rest.substr(at + kExtends.size());
    d.base = std::string(after.substr(0, after.find_first_of(" {")));
  }
  return d;
}

// ---- edges ----

bool is_run_byte(unsigned char b) {
  return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

}  // namespace

void collect_dart_files(const std::filesystem::path& root, std::vector<DartSource>& out) {
  for_each_dart_file(root, [&](std::string path, std::string_view text) { out.push_back({std::move(path), std::string(text)}); });
}

std::vector<ClassDecl> class_declarations(std::string_view text) {
  constexpr std::string_view kClass = "class ";
  std::vector<ClassDecl> out;
  std::size_t from = 0;
  while (from < text.size()) {
    const void* hit = ::memmem(text.data() + from, text.size() - from, kClass.data(), kClass.size());
    if (!hit) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    from = at + 1;
    const std::size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 == 0
    if (!trim_start_white_space(text.substr(line_start, at - line_start)).empty()) continue;
    std::size_t line_end = text.find('\n', at);
    if (line_end == std::string_view::npos) line_end = text.size();
    if (auto d = declaration(text.substr(at + kClass.size(), line_end - at - kClass.size()))) out.push_back(std::move(*d));
    from = line_end;
  }
  return out;
}

std::optional<std::string_view> classify_class(std::string_view name, std::string_view base) {
  const std::string lname = platform::to_lower(name);
  const std::string lbase = platform::to_lower(base);
  if (lbase.starts_with("state<")) return std::nullopt;
  if (lname.ends_with("dialog") || lbase.find("dialog") != std::string::npos) return "dialog";
  if (lname.ends_with("sheet")) return "bottom_sheet";
  if (lname.ends_with("screen") || lname.ends_with("page") || lname.ends_with("view")) {
    if (base.empty() || lbase.find("widget") != std::string::npos) return "screen";
  }
  return std::nullopt;
}

CallFinder::CallFinder(const std::vector<std::string>& names) {
  index_.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    index_.emplace(names[i], i);
    if (names[i].size() >= length_used_.size()) length_used_.resize(names[i].size() + 1);
    length_used_[names[i].size()] = true;
  }
}

std::vector<std::size_t> CallFinder::called(std::string_view text) const {
  std::vector<std::size_t> found;
  if (index_.empty()) return found;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto look_up = [&](std::size_t from, std::size_t to) {
    const std::size_t len = to - from;
    if (len >= length_used_.size() || !length_used_[len]) return;
    if (const auto it = index_.find(text.substr(from, len)); it != index_.end()) found.push_back(it->second);
  };
  std::size_t from = 0;
  while (const void* hit = std::memchr(text.data() + from, '(', text.size() - from)) {
    const auto paren = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    from = paren + 1;
    std::size_t start = paren;
    while (start > 0 && is_run_byte(bytes[start - 1])) --start;
    if (start == paren) continue;
    // A name counts when the byte before it is no ASCII letter, digit or "_": the run's start, or
    // any point right after a byte of 0x80 or above.
    look_up(start, paren);
    for (std::size_t i = start + 1; i < paren; ++i)
      if (bytes[i - 1] >= 0x80) look_up(i, paren);
    if (from >= text.size()) break;
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

namespace {

// Builds the graph one source at a time, in walk order. Only the texts the edges will be read from
// are kept: those of sources that gave nodes, and of the first source of a path that another file's
// path may repeat (names that were not UTF-8 decode with U+FFFD and can collide).
class GraphAssembler {
 public:
  void add(std::string path, std::string_view text) {
    const std::size_t first_node = g_.nodes.size();
    for (ClassDecl& d : class_declarations(text)) {
      const auto type = classify_class(d.name, d.base);
      if (!type || taken_.contains(d.name)) continue;  // the first declaration of a name wins
      ScreenNode& n = g_.nodes.emplace_back();
      n.id = d.name;
      n.name = std::move(d.name);
      n.file = path;
      n.node_type = std::string(*type);
      taken_.insert(n.name);
    }
    const bool gave_nodes = first_node < g_.nodes.size();
    if (gave_nodes) {
      // The file's classes share its preview and its tree's text: computed once, the preview
      // copied to all but the last.
      WidgetTreeText* tree_text = &tree_texts_.emplace_back();
      ScreenPreview preview = compute_screen_preview(text, tree_text);
      tree_of_node_.resize(g_.nodes.size(), tree_text);
      for (std::size_t i = first_node; i + 1 < g_.nodes.size(); ++i) g_.nodes[i].preview = preview;
      g_.nodes.back().preview = std::move(preview);
    }
    if (first_with_path_.contains(path)) return;
    if (gave_nodes || path.find(kReplacementChar) != std::string::npos) {
      texts_.emplace_back(text);
      first_with_path_.emplace(std::move(path), texts_.size() - 1);
    }
  }

  // The graph; the assembler keeps the texts of its widget trees.
  ScreenGraph finish() {
    std::vector<std::string> names;
    names.reserve(g_.nodes.size());
    for (const ScreenNode& n : g_.nodes) names.push_back(n.name);
    const CallFinder finder(names);
    // Each kept text is searched once, however many of its classes are nodes.
    std::unordered_map<std::size_t, std::vector<std::size_t>> calls_of_text;
    for (std::size_t i = 0; i < g_.nodes.size(); ++i) {
      ScreenNode& n = g_.nodes[i];
      const std::size_t t = first_with_path_.at(n.file);
      auto it = calls_of_text.find(t);
      if (it == calls_of_text.end()) it = calls_of_text.emplace(t, finder.called(texts_[t])).first;
      for (const std::size_t target : it->second)
        if (target != i) n.navigates_to.push_back(names[target]);
      std::sort(n.navigates_to.begin(), n.navigates_to.end());
    }
    for (const ScreenNode& n : g_.nodes)
      for (const std::string& to : n.navigates_to) g_.edges.push_back({n.id, to});
    for (const ScreenNode& n : g_.nodes) {
      if (n.node_type == "screen") ++g_.total_screens;
      else if (n.node_type == "dialog") ++g_.total_dialogs;
      else if (n.node_type == "bottom_sheet") ++g_.total_sheets;
    }
    return std::move(g_);
  }

  // Each node's widget tree as text, for the file: written by copying pieces, not by walking the
  // tree's records.
  std::span<const WidgetTreeText* const> tree_texts() const { return tree_of_node_; }

 private:
  std::deque<WidgetTreeText> tree_texts_;
  std::vector<const WidgetTreeText*> tree_of_node_;  // by node
  ScreenGraph g_;
  std::unordered_set<std::string> taken_;
  std::vector<std::string> texts_;
  std::unordered_map<std::string, std::size_t> first_with_path_;  // into texts_
};

}  // namespace

ScreenGraph graph_of_sources(const std::vector<DartSource>& sources) {
  GraphAssembler assembler;
  for (const DartSource& s : sources) assembler.add(s.path, s.text);
  return assembler.finish();
}

namespace {

// The graph of the project's Dart files, kept in the project; `written`, when given, gets the text written.
Result<ScreenGraph> assemble_and_keep(const std::string& project_path, std::string* written) {
  if (!files::names_project_folder(project_path) || !platform::is_directory(project_path))
    return fail("Not a directory: " + project_path);
  GraphAssembler assembler;
  for_each_dart_file(project_path, [&](std::string path, std::string_view text) { assembler.add(std::move(path), text); });
  ScreenGraph g = assembler.finish();
  g.root_name = files::project_root_name(project_path);
  g.generated_at = platform::rfc3339_now();
  // The graph is answered even when it cannot be kept.
  if (written) {
    *written = write_screen_graph_json(g, assembler.tree_texts());
    (void)files::write_zorv_file(project_path, kScreenGraphFile, *written, "the screen graph");
  } else {
    (void)save_screen_graph(project_path, g, assembler.tree_texts());
  }
  return g;
}

}  // namespace

Result<ScreenGraph> build_screen_graph(const std::string& project_path) { return assemble_and_keep(project_path, nullptr); }

Result<std::string> build_screen_graph_text(const std::string& project_path) {
  std::string text;
  if (auto g = assemble_and_keep(project_path, &text); !g) return fail(g.error());
  return text;
}

}  // namespace zorv::screengraph
