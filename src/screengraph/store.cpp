// The graph's file in the project's .zorv folder.
#include "projectmap/model.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

Status save_screen_graph(const std::string& project_path, const ScreenGraph& g) {
  return projectmap::save_zorv_file(project_path, kScreenGraphFile, write_screen_graph_json(g), "the screen graph");
}

Result<std::optional<ScreenGraph>> load_screen_graph(const std::string& project_path) {
  auto text = projectmap::read_zorv_text(project_path, kScreenGraphFile);
  // Every failure to read the file is the system's: a folder, a FIFO, no permission, not UTF-8.
  if (!text) return std::unexpected(AppError::io(text.error().text));
  if (!*text) return std::nullopt;
  return parse_screen_graph_json(**text);
}

}  // namespace zorv::screengraph
