// The commands through the real dispatcher, the background build and concurrent builds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "projectmap/background.h"
#include "projectmap/builder.h"
#include "support/app_fixture.h"

namespace zorv::projectmap {
namespace {

using testing::AppFixture;
using testing::TempDir;
using testing::write_file;

void write_project(const std::filesystem::path& root, int files) {
  for (int i = 0; i < files; ++i)
    write_file(root / "lib" / ("f" + std::to_string(i) + ".dart"),
               "import 'package:app/f" + std::to_string((i + 1) % files) + ".dart';\nvoid f" + std::to_string(i) +
                   "() {}\n");
}

// Before any build no map is stored, and the get command answers success with null rather than an
// error.
TEST(ProjectMapCommands, GetBuildAndErrors) {
  AppFixture app;
  TempDir root;
  // Each file imports the next one modulo the count, so three files form one ring f0→f1→f2→f0 and
  // the build finds exactly three edges.
  write_project(root.path(), 3);
  const Json args = {{"projectPath", root.path().string()}};

  Reply r = app.call("project_map_get", args);
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_TRUE(r.value.is_null());

  const Reply built = app.call("project_map_build", args);
  ASSERT_TRUE(built.ok) << built.value.dump();
  EXPECT_EQ(built.value["total_files"], 3);
  EXPECT_EQ(built.value["edges"].size(), 3u);
  // The command's reply and the stored file must be the same text byte for byte, so the reply is
  // written with the file's compact form.
  EXPECT_EQ(built.value.dump(), testing::read_file(root / ".zorv/project-map.json"));
  r = app.call("project_map_get", args);
  EXPECT_EQ(r.value, built.value);

  // The stored map is overwritten with bytes the reader rejects as invalid UTF-8, so get now fails
  // with that message instead of answering null.
  write_file(root / ".zorv/project-map.json", "\xc3\x28");
  r = app.call("project_map_get", args);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "stream did not contain valid UTF-8"}}));

  const std::string missing = (root / "nope").string();
  r = app.call("project_map_build", {{"projectPath", missing}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "Not a directory: " + missing}}));

  // Without a projectPath the dispatcher refuses the call; only the error's kind is checked, not
  // its wording.
  r = app.call("project_map_get", Json::object());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.value.is_string()) << r.value.dump();
}

TEST(ProjectMapBackground, RequestsDuringABuildFoldIntoOneMore) {
  AppFixture app;
  TempDir root;
  // 300 files keep the first build busy long enough for the later requests to arrive while it is
  // still running.
  write_project(root.path(), 300);
  for (int i = 0; i < 20; ++i) {
    spawn_project_map_build(app.ctx().runtime, app.ctx().map_builds, root.path().string());
    // Each request either starts the build or is folded into the one already running, so the
    // runtime never holds more than one active task.
    EXPECT_LE(app.ctx().runtime.active(), 1u);
  }
  // A file written while the build runs is in the map once the builds settle.
  write_file(root / "lib/late.dart", "void late() {}\n");
  // The trailing slash names the same project, so this request also folds into the running build
  // instead of starting a second one.
  spawn_project_map_build(app.ctx().runtime, app.ctx().map_builds, root.path().string() + "/");
  EXPECT_LE(app.ctx().runtime.active(), 1u);
  // wait_idle gives false if the builds have not settled within 30 seconds.
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(30)));
  auto m = load_project_map(root.path().string());
  ASSERT_TRUE(m && *m);
  // 301 is the 300 generated files plus late.dart, so a request made during a build leads to one
  // more build after it.
  EXPECT_EQ((*m)->total_files, 301u);
  // The running set is read under its mutex; empty means no project is left marked as building.
  std::lock_guard l(app.ctx().map_builds.mutex);
  EXPECT_TRUE(app.ctx().map_builds.running.empty());
}

TEST(ProjectMapBackground, ConcurrentBuildsLeaveAValidFile) {
  TempDir root;
  write_project(root.path(), 200);
  // A first build makes the file exist, because an absent map would also count as a bad read.
  ASSERT_TRUE(build_project_map(root.path().string()));
  std::atomic_bool stop{false};
  std::atomic_int bad_reads{0};
  std::thread reader([&] {
    while (!stop) {
      auto m = load_project_map(root.path().string());
      // A failed load or an empty answer both count as bad, so a reader must never see a
      // half-written file while the builders replace it.
      if (!m || !*m) ++bad_reads;
    }
  });
  std::vector<std::thread> builders;
  std::atomic_int failures{0};
  // Four threads each build five times, so 20 builds write the same file while the reader keeps
  // loading it.
  for (int t = 0; t < 4; ++t)
    builders.emplace_back([&] {
      for (int k = 0; k < 5; ++k)
        if (!build_project_map(root.path().string())) ++failures;
    });
  for (auto& b : builders) b.join();
  stop = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(bad_reads, 0);
  auto m = load_project_map(root.path().string());
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->total_files, 200u);
  // After all the concurrent saves only the map file remains in .zorv, with no temporary file left
  // over.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / ".zorv"), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace zorv::projectmap
