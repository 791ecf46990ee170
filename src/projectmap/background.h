#pragma once
// The background map build that follows an import, an agent's file write or patch, and a package
// fetch. At most one build per project runs at a time; requests that arrive during a build are
// folded into one more build after it, so bursts of writes never pile up full walks.
#include <string>

#include "platform/runtime.h"
#include "projectmap/build_state.h"

namespace zorv::projectmap {

// Returns at once; the build runs on the runtime and its result (map or error) is dropped.
void spawn_project_map_build(platform::Runtime& runtime, MapBuildState& builds, const std::string& project_path);

}  // namespace zorv::projectmap
