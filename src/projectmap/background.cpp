/*
 * Runs project map builds on the runtime so that each project has at most one build in flight,
 * keyed by its normalized path in the shared MapBuildState. A request that arrives during a build
 * only sets that project's flag. When the build finishes, it sees the flag and runs once more.
 */
#include "projectmap/background.h"

#include <filesystem>

#include "projectmap/builder.h"

namespace zorv::projectmap {
namespace {

// "/p/app", "/p/app/" and "/p/./app" are one project.
std::string project_key(const std::string& project_path) {
  // "/p/./app/" normalizes to "/p/app/", and the loop strips the trailing slash to give "/p/app";
  // the root "/" keeps its one slash.
  std::string key = std::filesystem::path(project_path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

void spawn_project_map_build(platform::Runtime& runtime, MapBuildState& builds, const std::string& project_path) {
  const std::string key = project_key(project_path);
  {
    std::lock_guard l(builds.mutex);
    auto [it, fresh] = builds.running.try_emplace(key, false);
    if (!fresh) {
      it->second = true;  // the running build goes once more when it ends
      return;
    }
  }
  // builds is captured by reference, so the MapBuildState must outlive every build spawned with
  // it.
  runtime.spawn([&builds, key, project_path] {
    for (;;) {
      (void)build_project_map(project_path);
      std::lock_guard l(builds.mutex);
      auto it = builds.running.find(key);
      // The flag check and the erase happen under the same mutex as try_emplace in
      // spawn_project_map_build. A request either sees the entry and sets the flag, or finds the
      // entry gone and spawns a new build, so no request is lost.
      if (it->second) {
        it->second = false;
        continue;
      }
      builds.running.erase(it);
      return;
    }
  });
}

}  // namespace zorv::projectmap
