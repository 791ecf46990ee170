// The graph's file in the project's .zorv folder.
#include <functional>

#include "base/utf8.h"
#include "files/zorv_dir.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

Status save_screen_graph(const std::string& project_path, const ScreenGraph& g,
                         std::span<const WidgetTreeText* const> trees) {
  return files::write_zorv_file_streamed(project_path, kScreenGraphFile, "the screen graph",
                                         [&](const files::ZorvFileSink& sink) { write_screen_graph_json(g, trees, sink); });
}

namespace {

Status not_utf8() { return fail(AppError::io("stream did not contain valid UTF-8")); }

// `accepted` says whether the text reads as a graph; the file's bytes, or none when absent.
Result<std::optional<std::string>> read_graph_file(const std::string& project_path,
                                                   const std::function<bool(std::string_view)>& accepted) {
  auto bytes = files::read_zorv_file(project_path, kScreenGraphFile);
  // Every failure to read the file is the system's: a folder, a FIFO, no permission, not UTF-8.
  if (!bytes) return std::unexpected(AppError::io(bytes.error().text));
  if (!*bytes) return std::nullopt;
  // The reader checks every string's bytes and allows nothing but ASCII outside them, so a text it
  // accepts is UTF-8: the whole text is checked only for one it refuses.
  if (accepted(**bytes)) return std::move(*bytes);
  if (!is_valid_utf8(**bytes)) return std::unexpected(not_utf8().error());
  return std::nullopt;
}

}  // namespace

Result<std::optional<ScreenGraph>> load_screen_graph(const std::string& project_path) {
  std::optional<ScreenGraph> graph;
  auto text = read_graph_file(project_path, [&](std::string_view t) { return (graph = parse_screen_graph_json(t)).has_value(); });
  if (!text) return std::unexpected(text.error());
  return graph;
}

Result<std::optional<std::string>> load_screen_graph_text(const std::string& project_path, WidgetTrees trees) {
  if (trees == WidgetTrees::Kept) return read_graph_file(project_path, is_screen_graph_json);
  std::optional<std::string> cut;
  auto text = read_graph_file(project_path, [&](std::string_view t) { return (cut = screen_graph_json_without_trees(t)).has_value(); });
  if (!text || !*text) return text;
  return cut;
}

Result<std::optional<std::string>> load_widget_tree_text(const std::string& project_path, const std::string& name) {
  std::optional<WidgetTreeLookup> found;
  auto text = read_graph_file(project_path, [&](std::string_view t) { return (found = find_widget_tree_json(t, name)).has_value(); });
  if (!text || !*text) return text;
  if (!found->found) return fail("No screen named " + name + " in the screen graph");
  if (!found->tree) return std::string("null");
  return (*text)->substr(found->tree->begin, found->tree->end - found->tree->begin);
}

}  // namespace zorv::screengraph
