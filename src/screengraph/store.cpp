// The graph's file in the project's .zorv folder.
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

Result<std::optional<std::string>> read_graph_file(const std::string& project_path) {
  auto bytes = files::read_zorv_file(project_path, kScreenGraphFile);
  // Every failure to read the file is the system's: a folder, a FIFO, no permission, not UTF-8.
  if (!bytes) return std::unexpected(AppError::io(bytes.error().text));
  if (*bytes && !is_valid_utf8(**bytes)) return fail(AppError::io("stream did not contain valid UTF-8"));
  return std::move(*bytes);
}

}  // namespace

Result<std::optional<ScreenGraph>> load_screen_graph(const std::string& project_path) {
  auto text = read_graph_file(project_path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  return parse_screen_graph_json(**text);
}

Result<std::optional<std::string>> load_screen_graph_text(const std::string& project_path) {
  auto text = read_graph_file(project_path);
  if (text && *text && !is_screen_graph_json(**text)) return std::nullopt;
  return text;
}

}  // namespace zorv::screengraph
