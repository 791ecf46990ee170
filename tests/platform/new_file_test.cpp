// Creating files that must not exist yet: never over an existing name, never through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/new_file.h"
#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(NewFile, CreatesOnlyWhereNothingHasTheName) {
  TempDir dir;
  testing::write_file(dir / "existing.txt", "mine\n");
  testing::write_file(dir / "target.txt", "precious\n");
  // One link points at an existing file and one at a missing target. create must refuse both,
  // leaving target.txt unchanged and never making nowhere.txt.
  fs::create_symlink(dir / "target.txt", dir / "link.txt");
  fs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt");
  fs::create_directory(dir / "folder");
  // The last name holds an embedded NUL. It must be refused, not cut short to "a" and created
  // under that name.
  const struct {
    std::string name;
    bool created;
  } cases[] = {{"new.txt", true}, {"existing.txt", false}, {"link.txt", false},
               {"dangling.txt", false}, {"folder", false}, {std::string("a\0b", 3), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = NewFile::create(dir.path() / c.name);
    ASSERT_EQ(f.has_value(), c.created);
    if (f) {
      ASSERT_TRUE(f->write("hello"));
      f->close();
      EXPECT_EQ(testing::read_file(dir / c.name), "hello");
    } else {
      // Every refusal is reported as an Io error: an existing file, a link, a folder or a NUL in
      // the name.
      EXPECT_EQ(f.error().kind, AppError::Kind::Io);
    }
  }
  EXPECT_EQ(testing::read_file(dir / "existing.txt"), "mine\n");
  EXPECT_EQ(testing::read_file(dir / "target.txt"), "precious\n");
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  EXPECT_FALSE(fs::exists(dir / "a"));
}

// The mode is checked before the file is closed or touched again, so 0600 must be set when the
// file is made.
TEST(NewFile, TakesItsModeFromTheStart) {
  TempDir dir;
  auto f = NewFile::create(dir / "private.log", 0600);
  ASSERT_TRUE(f);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "private.log").c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits so that only the permissions are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace zorv::platform
