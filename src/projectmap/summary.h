#pragma once
// The PROJECT MAP section of the agent's system prompt: a header with the totals, the layer counts
// and the most important files with their first symbols.
#include <optional>
#include <string>
#include <vector>

#include "projectmap/model.h"

namespace zorv::projectmap {

inline constexpr std::size_t kPromptNodes = 40;
inline constexpr std::size_t kPromptSymbolsPerNode = 6;

// 50 × symbols + lines.
std::uint64_t node_importance(const MapNode& n);
// Highest importance first; equal importance keeps the given order.
void sort_nodes_by_importance(std::vector<const MapNode*>& nodes);

// The whole section, separator and closing instruction included; none when the map has no nodes.
std::optional<std::string> project_map_block(const ProjectMap& m);

// The stored map of the project (built and saved first when none can be loaded) as the section;
// none when the build fails or the map has no nodes.
std::optional<std::string> project_map_prompt_section(const std::string& project_path);

}  // namespace zorv::projectmap
