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

Result<std::optional<ScreenGraph>> load_screen_graph(const std::string& project_path) {
  auto bytes = files::read_zorv_file(project_path, kScreenGraphFile);
  // Every failure to read the file is the system's: a folder, a FIFO, no permission, not UTF-8.
  if (!bytes) return std::unexpected(AppError::io(bytes.error().text));
  if (!*bytes) return std::nullopt;
  if (!is_valid_utf8(**bytes)) return fail(AppError::io("stream did not contain valid UTF-8"));
  return parse_screen_graph_json(**bytes);
}

}  // namespace zorv::screengraph
