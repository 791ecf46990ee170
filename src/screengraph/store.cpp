// The graph's file in the project's .zorv folder.
#include "base/utf8.h"
#include "screengraph/model.h"
#include "screengraph/walk_pending.h"

namespace zorv::screengraph {

Status save_screen_graph(const std::string& project_path, const ScreenGraph& g) {
  return pending::write_zorv_file(project_path, kScreenGraphFile, write_screen_graph_json(g));
}

Result<std::optional<ScreenGraph>> load_screen_graph(const std::string& project_path) {
  auto bytes = pending::read_zorv_file(project_path, kScreenGraphFile);
  // Every failure to read the file is the system's: a folder, a FIFO, no permission.
  if (!bytes) return std::unexpected(AppError::io(bytes.error().text));
  if (!*bytes) return std::nullopt;
  if (!is_valid_utf8(**bytes)) return std::unexpected(AppError::io("stream did not contain valid UTF-8"));
  return parse_screen_graph_json(**bytes);
}

}  // namespace zorv::screengraph
