#include "projectmap/folder_view.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "base/json_write.h"

namespace zorv::projectmap {

namespace {

std::string_view folder_of(std::string_view id) {
  const auto cut = id.rfind('/');
  return cut == std::string_view::npos ? std::string_view() : id.substr(0, cut);
}

std::size_t layer_rank(std::string_view layer) {
  const auto* at = std::find(std::begin(kLayerOrder), std::end(kLayerOrder), layer);
  return static_cast<std::size_t>(at - std::begin(kLayerOrder));
}

// The lines of each layer in one folder, in the order the layers first appear there.
using LayerLines = std::vector<std::pair<std::string_view, std::uint64_t>>;

std::string main_layer(const LayerLines& lines) {
  std::string_view best_layer = "other";
  std::uint64_t best = 0;
  bool any = false;
  for (const auto& [layer, loc] : lines) {
    if (!any || loc > best || (loc == best && layer_rank(layer) < layer_rank(best_layer))) {
      best = loc;
      best_layer = layer;
      any = true;
    }
  }
  return std::string(best_layer);
}

}  // namespace

FolderMap folders_of(const ProjectMap& m) {
  FolderMap out;
  std::unordered_map<std::string_view, std::uint32_t> by_path;
  std::unordered_map<std::string_view, std::uint32_t> where;  // a repeated id counts in its last folder
  std::vector<LayerLines> lines;
  for (const MapNode& n : m.nodes) {
    const std::string_view path = folder_of(n.id);
    auto [it, added] = by_path.try_emplace(path, static_cast<std::uint32_t>(out.folders.size()));
    if (added) {
      MapFolder& f = out.folders.emplace_back();
      f.path = path;
      f.name = path.empty() ? (m.root_name.empty() ? "/" : m.root_name) : std::string(path.substr(path.rfind('/') + 1));
      lines.emplace_back();
    }
    MapFolder& f = out.folders[it->second];
    ++f.files;
    f.loc += n.loc;
    LayerLines& l = lines[it->second];
    auto at = std::find_if(l.begin(), l.end(), [&](const auto& p) { return p.first == n.layer; });
    if (at == l.end()) l.emplace_back(n.layer, n.loc);
    else at->second += n.loc;
    where[n.id] = it->second;
  }
  for (std::size_t i = 0; i < out.folders.size(); ++i) out.folders[i].layer = main_layer(lines[i]);

  const std::uint64_t count = out.folders.size();
  std::unordered_map<std::uint64_t, std::size_t> merged;
  for (const MapEdge& e : m.edges) {
    const auto from = where.find(e.from), to = where.find(e.to);
    if (from == where.end() || to == where.end() || from->second == to->second) continue;
    auto [it, added] = merged.try_emplace(from->second * count + to->second, out.arrows.size());
    if (added) out.arrows.push_back({from->second, to->second, 0});
    ++out.arrows[it->second].weight;
  }
  return out;
}

std::string write_folder_view_json(const ProjectMap& m) {
  FolderMap fm = folders_of(m);
  std::string out;
  std::size_t estimate = 256 + 30 * fm.arrows.size();
  for (const MapFolder& f : fm.folders) estimate += 80 + f.path.size() + f.name.size();
  out.reserve(estimate);
  append_map_summary(out, m);
  out += ",\"file_count\":";
  out += std::to_string(m.nodes.size());
  out += ",\"folders\":[";
  for (std::size_t i = 0; i < fm.folders.size(); ++i) {
    const MapFolder& f = fm.folders[i];
    if (i) out += ',';
    out += "{\"path\":";
    append_json_string(out, f.path);
    out += ",\"name\":";
    append_json_string(out, f.name);
    out += ",\"loc\":";
    out += std::to_string(f.loc);
    out += ",\"layer\":";
    append_json_string(out, f.layer);
    out += ",\"files\":";
    out += std::to_string(f.files);
    out += '}';
  }
  // One string rather than an array of numbers: a large project has hundreds of thousands of
  // arrows, and the page reads a string of digits many times faster than as many JSON numbers.
  // Grouped by source, each target as its gap from the one before: a large project's text shrinks to
  // a fraction, small enough to reach the page in one piece rather than fetched in dozens of chunks,
  // each of which held up the page's thread.
  out += "],\"arrows\":\"";
  std::vector<FolderArrow>& sorted = fm.arrows;
  std::sort(sorted.begin(), sorted.end(), [](const FolderArrow& a, const FolderArrow& b) {
    return a.from != b.from ? a.from < b.from : a.to < b.to;
  });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const FolderArrow& a = sorted[i];
    const bool first = i == 0 || sorted[i - 1].from != a.from;
    if (first && i) out += ';';
    if (first) fmt::format_to(std::back_inserter(out), "{}:{}", a.from, a.to);
    else fmt::format_to(std::back_inserter(out), " {}", a.to - sorted[i - 1].to);
    if (a.weight != 1) fmt::format_to(std::back_inserter(out), ",{}", a.weight);
  }
  out += "\"}";
  return out;
}

Result<MapView> map_view_named(const std::optional<std::string>& name) {
  if (!name) return MapView::Whole;
  if (*name == "folders") return MapView::Folders;
  return fail(fmt::format("unknown view `{}`, expected `folders`", *name));
}

std::string map_view_text(const ProjectMap& m, MapView view) {
  return valid_json_text(view == MapView::Folders ? write_folder_view_json(m) : write_project_map_json(m));
}

}  // namespace zorv::projectmap
