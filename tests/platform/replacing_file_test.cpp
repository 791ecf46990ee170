#include "platform/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

unsigned mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Writes `pieces` through a ReplacingFile; commits when asked.
FsStatus replace(const fs::path& target, const std::vector<std::string>& pieces, bool commit = true) {
  auto f = ReplacingFile::begin(target);
  if (!f) return std::unexpected(f.error());
  for (const std::string& p : pieces) f->write(p);
  return commit ? f->commit() : FsStatus{};
}

TEST(ReplacingFile, PutsThePiecesInPlaceWholeAndLeavesNothingElse) {
  // More than one writeback step, pieces of odd sizes, empty ones.
  std::vector<std::string> big;
  for (int i = 0; i < 40; ++i) big.push_back(std::string(300'001 + i, static_cast<char>('a' + i % 26)));
  std::string big_whole;
  for (const std::string& p : big) big_whole += p;
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::string want;
  } cases[] = {{"nothing", {}, ""}, {"pieces", {"ab", "", "c"}, "abc"}, {"large", big, big_whole}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "old.json", "before");
    ::chmod((dir / "old.json").c_str(), 0640);
    ASSERT_TRUE(replace(dir / "old.json", c.pieces));
    ASSERT_TRUE(replace(dir / "new.json", c.pieces));
    ASSERT_TRUE(write_atomic(dir / "reference.json", "x"));
    EXPECT_EQ(read_file(dir / "old.json"), c.want);
    EXPECT_EQ(read_file(dir / "new.json"), c.want);
    EXPECT_EQ(mode_of(dir / "old.json"), 0640u);  // kept
    EXPECT_EQ(mode_of(dir / "new.json"), mode_of(dir / "reference.json"));  // as write_atomic makes them
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"new.json", "old.json", "reference.json"}));
  }
}

TEST(ReplacingFile, WithoutACommitOrOnRefusalTheTargetStaysAsItWas) {
  TempDir dir;
  write_file(dir / "f.json", "before");
  ASSERT_TRUE(replace(dir / "f.json", {"after"}, /*commit=*/false));
  EXPECT_EQ(read_file(dir / "f.json"), "before");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f.json"});

  fs::create_directory(dir / "folder");
  auto to_folder = replace(dir / "folder", {"x"});
  ASSERT_FALSE(to_folder);
  EXPECT_EQ(to_folder.error().value(), EISDIR);
  auto no_folder = replace(dir / "missing/f.json", {"x"});
  EXPECT_FALSE(no_folder);

  write_file(dir / "ro.json", "kept");
  ::chmod((dir / "ro.json").c_str(), 0444);
  auto read_only = replace(dir / "ro.json", {"after"});
  if (::geteuid() != 0) {
    ASSERT_FALSE(read_only);
    EXPECT_EQ(read_only.error().value(), EACCES);
    EXPECT_EQ(read_file(dir / "ro.json"), "kept");
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"f.json", "folder", "ro.json"}));
}

TEST(ReplacingFile, WritesThroughALinkAsWriteAtomicDoes) {
  TempDir dir;
  write_file(dir / "real.json", "old");
  ::chmod((dir / "real.json").c_str(), 0600);
  fs::create_symlink("real.json", dir / "alias.json");
  ASSERT_TRUE(replace(dir / "alias.json", {"n", "ew"}));
  EXPECT_TRUE(fs::is_symlink(dir / "alias.json"));
  EXPECT_EQ(read_file(dir / "real.json"), "new");
  EXPECT_EQ(mode_of(dir / "real.json"), 0600u);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"alias.json", "real.json"}));
}

}  // namespace
}  // namespace zorv::platform
