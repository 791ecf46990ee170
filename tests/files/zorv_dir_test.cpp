/*
 * Checks the helpers for a project's .zorv folder against real files in temporary folders. Reads
 * give the file's bytes, or no value when nothing is there, and writes replace the whole file
 * without leaving temporary siblings behind. Each case builds links for the folder or the file, a
 * read-only mount, a path holding a NUL byte or an entry that is not a regular file, then calls
 * read_zorv_file, write_zorv_file or write_zorv_file_streamed. Results are checked by value and
 * errors by their exact text, which for system failures is os_error_text of the errno.
 */
#include "files/zorv_dir.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv::files {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The file's bytes, none when absent; an error fails the test.
std::optional<std::string> read_ok(const std::string& project, std::string_view name) {
  auto r = read_zorv_file(project, name);
  // EXPECT_TRUE records the failure but lets the test go on, so an error still returns nullopt
  // here; only the recorded failure tells an error apart from an absent file.
  EXPECT_TRUE(r) << r.error().text;
  return r ? *r : std::nullopt;
}

TEST(ZorvDir, WritesAtomicallyAndReadsBack) {
  TempDir project;
  // The fresh project has no .zorv folder yet, and that reads as no file rather than as an error.
  EXPECT_EQ(read_ok(project.path().string(), "blueprint.md"), std::nullopt);
  // A temporary file a crashed writer left behind goes with the next write.
  write_file(project / ".zorv/.blueprint.md.tmp-x1Y2z3", std::string(1 << 20, 'x'));
  // The last argument describes the file; it appears only in error texts, as the refusals in
  // WritesRefuseLinks show.
  ASSERT_TRUE(write_zorv_file(project.path().string(), "blueprint.md", "# App\n", "the blueprint"));
  EXPECT_EQ(read_ok(project.path().string(), "blueprint.md"), std::optional<std::string>("# App\n"));
  std::vector<std::string> names;
  // Listing the folder shows that the megabyte temporary file written above is gone and that the
  // write left no temporary file of its own.
  for (const auto& e : fs::directory_iterator(project / ".zorv")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"blueprint.md"});
  // The path is the project joined with .zorv and the name, with nothing resolved on disk.
  EXPECT_EQ(zorv_file_path(project.path().string(), "blueprint.md"), (project / ".zorv/blueprint.md").string());
}

TEST(ZorvDir, AProjectOnAReadOnlyFileSystemSaysSo) {
  TempDir tmp;
  const fs::path project = tmp / "app";
  fs::create_directories(project);
  // A read-only file system of its own (it takes the right to mount, which a root test run has).
  if (::mount("tmpfs", project.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no right to mount here";
  // Written while the tmpfs is still writable, so the project holds a file before the remount.
  write_file(project / "pubspec.yaml", "name: app\n");
  // Remounts the same tmpfs read-only; the outcome is stored rather than asserted, so the detach
  // below runs even if this step fails.
  const bool read_only = ::mount(nullptr, project.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  auto written = write_zorv_file(project.string(), "backend.json", "{}", "the backend file");
  ::umount2(project.c_str(), MNT_DETACH);
  // Asserting only after the detach means a failed check cannot leave the mount in place.
  ASSERT_TRUE(read_only);
  ASSERT_FALSE(written);
  // The error text is exactly the system's EROFS text, with neither the description nor the path
  // added.
  EXPECT_EQ(written.error().text, os_error_text(EROFS));
}

TEST(ZorvDir, ReadsNeverFollowALinkOutOfTheProject) {
  TempDir outside;
  write_file(outside / "id_rsa", "PRIVATE KEY");
  TempDir project;
  fs::create_directories(project / ".zorv");
  // An absolute link from .zorv to a file outside the project.
  fs::create_symlink(outside / "id_rsa", project / ".zorv/blueprint.md");
  // A relative link that climbs out of the project; it need not resolve to count as leaving it.
  fs::create_symlink("../../../etc/passwd", project / ".zorv/backend.json");
  write_file(project / "docs/real.md", "inside");
  // This link stays inside the project and, as the inside.md check shows, is followed.
  fs::create_symlink(project / "docs/real.md", project / ".zorv/inside.md");
  TempDir linked;
  // Here .zorv itself links to the outside folder, so even a real file behind it must not be read.
  fs::create_directory_symlink(outside.path(), linked / ".zorv");

  const std::string p = project.path().string();
  // Links that leave the project read as no file rather than as an error, because read_ok also
  // requires success.
  EXPECT_EQ(read_ok(p, "blueprint.md"), std::nullopt);
  EXPECT_EQ(read_ok(p, "backend.json"), std::nullopt);
  EXPECT_EQ(read_ok(linked.path().string(), "id_rsa"), std::nullopt);
  EXPECT_EQ(read_ok(p, "inside.md"), std::optional<std::string>("inside"));
  // For reads, a NUL inside the project path gives no file, while a write reports it as an error.
  EXPECT_EQ(read_ok(p + std::string("\0x", 2), "inside.md"), std::nullopt);
  // A project folder that does not exist is likewise no file.
  EXPECT_EQ(read_ok((project / "missing").string(), "inside.md"), std::nullopt);
}

TEST(ZorvDir, WhatExistsButIsNoRegularFileIsAnError) {
  TempDir project;
  // create_directories makes folder.json a directory.
  fs::create_directories(project / ".zorv/folder.json");
  ASSERT_EQ(::mkfifo((project / ".zorv/pipe.json").c_str(), 0600), 0);  // reading it would wait forever
  auto folder = read_zorv_file(project.path().string(), "folder.json");
  ASSERT_FALSE(folder);
  // Each non-regular kind has its own system text: EISDIR for the folder and EINVAL for the pipe.
  EXPECT_EQ(folder.error(), AppError::message(os_error_text(EISDIR)));
  auto pipe = read_zorv_file(project.path().string(), "pipe.json");
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), AppError::message(os_error_text(EINVAL)));

  // A caller for whom only a regular file counts reads both as no file.
  for (const char* name : {"folder.json", "pipe.json"}) {
    SCOPED_TRACE(name);
    auto none = read_zorv_file(project.path().string(), name, NotRegular::NoFile);
    ASSERT_TRUE(none) << none.error().text;
    EXPECT_EQ(*none, std::nullopt);
  }
}

TEST(ZorvDir, WritesRefuseLinks) {
  TempDir elsewhere;
  TempDir linked;
  // .zorv is a link to another folder, so the write must be refused before anything lands in that
  // folder.
  fs::create_directory_symlink(elsewhere.path(), linked / ".zorv");
  auto saved = write_zorv_file(linked.path().string(), "blueprint.md", "x", "the blueprint");
  ASSERT_FALSE(saved);
  // The message joins the description with the full path of whichever part is a link, here the
  // folder.
  EXPECT_EQ(saved.error().text, "refusing to write the blueprint: " + (linked / ".zorv").string() + " is a link");
  // Not even a temporary file was made in the link's target.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  TempDir project;
  write_file(elsewhere / "victim", "keep");
  fs::create_directories(project / ".zorv");
  // Now the folder is real and only the file is a link to a file outside.
  fs::create_symlink(elsewhere / "victim", project / ".zorv/blueprint.md");
  saved = write_zorv_file(project.path().string(), "blueprint.md", "x", "the blueprint");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "refusing to write the blueprint: " + (project / ".zorv/blueprint.md").string() + " is a link");
  // The linked-to file keeps its text.
  EXPECT_EQ(read_file(elsewhere / "victim"), "keep");

  const std::string nul = project.path().string() + std::string("\0x", 2);
  // For writes, a NUL in the project path is an error whose message carries the whole path, NUL
  // included.
  EXPECT_EQ(write_zorv_file(nul, "b.md", "x", "the blueprint").error(), AppError::message("path contains a NUL byte: " + nul));
}

// The streamed write shares the guard: the same refusals, nothing produced into a refused file.
TEST(ZorvDir, StreamedWritesReplaceWholeAndRefuseLinks) {
  // pieces makes a producer that hands each part to the sink in order, empty parts included.
  const auto pieces = [](std::vector<std::string_view> parts) {
    return [parts](const ZorvFileSink& sink) {
      for (std::string_view p : parts) sink(p);
    };
  };
  TempDir project;
  const std::string p = project.path().string();
  // The empty middle piece leaves the joined text unchanged.
  ASSERT_TRUE(write_zorv_file_streamed(p, "graph.json", "the graph", pieces({"{\"a\":", "", "1}"})));
  EXPECT_EQ(read_ok(p, "graph.json"), std::optional<std::string>("{\"a\":1}"));
  // The second, shorter write replaces the file whole instead of overwriting its start.
  ASSERT_TRUE(write_zorv_file_streamed(p, "graph.json", "the graph", pieces({"[]"})));
  EXPECT_EQ(read_ok(p, "graph.json"), std::optional<std::string>("[]"));
  // No temporary file remains after either streamed write.
  EXPECT_EQ(testing::names_in(project / ".zorv"), std::vector<std::string>{"graph.json"});

  TempDir elsewhere;
  write_file(elsewhere / "victim", "keep");
  TempDir linked_folder;
  fs::create_directory_symlink(elsewhere.path(), linked_folder / ".zorv");
  TempDir linked_file;
  fs::create_directories(linked_file / ".zorv");
  fs::create_symlink(elsewhere / "victim", linked_file / ".zorv/graph.json");
  const struct {
    const char* name;
    fs::path project, link;
  } cases[] = {{"linked .zorv", linked_folder.path(), linked_folder / ".zorv"},
               {"linked file", linked_file.path(), linked_file / ".zorv/graph.json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool produced = false;
    // The producer only notes that it ran; the refusal has to come before it is ever called.
    auto saved = write_zorv_file_streamed(c.project.string(), "graph.json", "the graph",
                                          [&](const ZorvFileSink&) { produced = true; });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "refusing to write the graph: " + c.link.string() + " is a link");
    EXPECT_FALSE(produced);
    EXPECT_EQ(read_file(elsewhere / "victim"), "keep");
    // The outside folder still holds one entry, so no temporary file was created there either.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace zorv::files
