#include "projectmap/summary.h"

#include <algorithm>

#include "projectmap/builder.h"
#include "projectmap/map_reader.h"

namespace zorv::projectmap {

std::uint64_t node_importance(const MapNode& n) { return 50 * static_cast<std::uint64_t>(n.symbols.size()) + n.loc; }

void sort_nodes_by_importance(std::vector<const MapNode*>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const MapNode* a, const MapNode* b) { return node_importance(*a) > node_importance(*b); });
}

std::optional<std::string> project_map_block(const ProjectMap& m) {
  if (m.nodes.empty()) return std::nullopt;
  std::string out = "\n\n====\n\nPROJECT MAP (structural, authoritative for navigation)\n\n";
  out += "PROJECT MAP \u2014 " + m.root_name + " \u00b7 " + std::to_string(m.total_files) + " files \u00b7 " +
         std::to_string(m.total_loc) + " LOC \u00b7 langs: ";
  bool first = true;
  for (const auto& [lang, count] : m.languages) {
    if (!first) out += ", ";
    first = false;
    out += lang + ":" + std::to_string(count);
  }
  out += "\nLayers: ";
  first = true;
  for (const auto& [layer, count] : m.layers) {
    if (!first) out += "  ";
    first = false;
    out += layer + "=" + std::to_string(count);
  }
  out += "\n\nKey files (path \u2014 layer \u2014 top symbols):\n";

  std::vector<const MapNode*> order;
  order.reserve(m.nodes.size());
  for (const MapNode& n : m.nodes) order.push_back(&n);
  sort_nodes_by_importance(order);
  if (order.size() > kPromptNodes) order.resize(kPromptNodes);
  for (const MapNode* n : order) {
    out += "- " + n->id + " [" + n->layer + "] ";
    const std::size_t shown = std::min(n->symbols.size(), kPromptSymbolsPerNode);
    if (shown > 0) {
      out += "\u2192 ";
      for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += ", ";
        out += n->symbols[i].name;
      }
    }
    out += "\n";
  }
  out +=
      "\n\nUse this map to locate code. Do NOT list_files/read the whole project to understand structure \u2014 it is "
      "already above. Read a file only to edit it or for a detail not shown here.\n";
  return out;
}

std::optional<std::string> project_map_prompt_section(const std::string& project_path) {
  std::optional<ProjectMap> m;
  // The section shows neither imports nor edges, so they are checked but not kept.
  if (auto loaded = load_project_map_parts(project_path, MapParts::Outline); loaded && *loaded) m = std::move(**loaded);
  if (!m) {
    auto built = build_project_map(project_path);
    if (!built) return std::nullopt;
    m = std::move(*built);
  }
  return project_map_block(*m);
}

}  // namespace zorv::projectmap
