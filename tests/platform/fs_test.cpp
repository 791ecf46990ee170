#include "platform/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ReadRegularFile, ReadsFilesAndRefusesEverythingElseBeforeReading) {
  TempDir dir;
  write_file(dir / "f.txt", std::string("a\0b", 3));
  write_file(dir / "big.txt", std::string(101, 'x'));
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // reading it would wait for a writer
  fs::create_symlink(dir / "f.txt", dir / "link");

  EXPECT_EQ(read_regular_file(dir / "f.txt"), std::string("a\0b", 3));
  EXPECT_EQ(read_regular_file(dir / "link"), std::string("a\0b", 3));
  EXPECT_EQ(read_regular_file(dir / "big.txt", 101), std::string(101, 'x'));
  // Several megabytes, not a whole number of pages: the large-buffer path keeps every byte.
  std::string large((5 << 20) + 123, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
  write_file(dir / "large.bin", large);
  const auto read_large = read_regular_file(dir / "large.bin");
  EXPECT_TRUE(read_large && *read_large == large);
  struct Case {
    fs::path path;
    std::size_t cap;
    int error;
  };
  for (const Case& c : {Case{dir / "big.txt", 100, EFBIG}, Case{dir / "pipe", kNoSizeLimit, EINVAL},
                        Case{dir.path(), kNoSizeLimit, EISDIR}, Case{dir / "missing", kNoSizeLimit, ENOENT},
                        Case{(dir / "f.txt").string() + std::string("\0x", 2), kNoSizeLimit, ENOENT}}) {
    auto r = read_regular_file(c.path, c.cap);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().value(), c.error) << c.path;
  }
  // A reused buffer takes the next file's bytes only.
  std::string buf = "old content that is longer";
  ASSERT_TRUE(read_regular_file_into(dir / "f.txt", buf));
  EXPECT_EQ(buf, std::string("a\0b", 3));
}

TEST(ReadUtf8File, GivesTextOnlyForRegularFilesHoldingUtf8) {
  TempDir dir;
  write_file(dir / "text.yaml", "name: caf\xC3\xA9\n");
  write_file(dir / "latin1.yaml", "name: caf\xE9\n");
  write_file(dir / "cut.yaml", "ok\n\xE2\x82");
  write_file(dir / "empty.yaml", "");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "text.yaml", dir / "link.yaml");
  EXPECT_EQ(read_utf8_file(dir / "text.yaml"), "name: caf\xC3\xA9\n");
  EXPECT_EQ(read_utf8_file(dir / "link.yaml"), "name: caf\xC3\xA9\n");
  EXPECT_EQ(read_utf8_file(dir / "empty.yaml"), "");
  for (const fs::path& p : {dir / "latin1.yaml", dir / "cut.yaml", dir / "pipe", dir.path(), dir / "missing"})
    EXPECT_EQ(read_utf8_file(p), std::nullopt) << p;
}

TEST(ListDir, SortedByNameWithLinksKnownAsLinks) {
  TempDir dir;
  for (auto f : {"b", "A", "a", "\xff", "_"}) write_file(dir / f, "");
  fs::create_directories(dir / "sub");
  fs::create_directory_symlink(dir / "sub", dir / "to_sub");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  auto entries = list_dir(dir.path());
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name + (e.is_dir ? "/" : "") + (e.is_link ? "@" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "_", "a", "b", "dangling@", "sub/", "to_sub/@", "\xff"}));
  EXPECT_EQ(list_dir(dir / "b").error().value(), ENOTDIR);
}

// Records the walk as "rel" lines, folders marked "/", links out marked "!".
class Recorder final : public WalkVisitor {
 public:
  WalkStep visit(const WalkEntry& e) override {
    seen.push_back(e.rel + (e.is_dir ? "/" : "") + (e.leads_out ? "!" : ""));
    depths.push_back(e.depth);
    return e.is_dir ? WalkStep::Enter : WalkStep::Next;
  }
  void begin_folder() override { ++listings; }
  std::vector<std::string> seen;
  std::vector<unsigned> depths;
  int listings = 0;
};

TEST(Walk, NameOrderDepthLimitAndSkips) {
  TempDir dir;
  write_file(dir / "b/z.txt", "");
  write_file(dir / "b/a/deep/x.txt", "");
  write_file(dir / "a.txt", "");
  write_file(dir / "skip_me/hidden.txt", "");
  WalkPolicy policy;
  policy.max_depth = 1;
  policy.skip = [](std::string_view name, bool is_dir) { return is_dir && name == "skip_me"; };
  Recorder r;
  ASSERT_TRUE(walk(dir.path(), dir.path(), policy, r));
  EXPECT_EQ(r.seen, (std::vector<std::string>{"a.txt", "b/", "b/a/", "b/z.txt"}));
  EXPECT_EQ(r.depths, (std::vector<unsigned>{0, 0, 1, 1}));  // b/a is shown but not listed

  // From a folder inside the root: paths are relative to it.
  Recorder inner;
  ASSERT_TRUE(walk(dir.path(), dir / "b", WalkPolicy{}, inner));
  EXPECT_EQ(inner.seen, (std::vector<std::string>{"a/", "a/deep/", "a/deep/x.txt", "z.txt"}));
}

TEST(Walk, BudgetCountsEveryEntryReadSkippedOnesToo) {
  TempDir dir;
  for (int i = 0; i < 5; ++i) write_file(dir / ("d/f" + std::to_string(i)), "");
  write_file(dir / "e/late", "");
  fs::create_directories(dir / "c_skipped");
  std::size_t budget = 4;
  WalkPolicy policy;
  policy.entry_budget = &budget;
  policy.skip = [](std::string_view name, bool) { return name == "c_skipped"; };
  Recorder r;
  ASSERT_TRUE(walk(dir.path(), dir.path(), policy, r));
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"d/", "d/f0", "d/f1"}));
}

TEST(Walk, LinksOutAreNotEnteredAndCyclesEnd) {
  TempDir outside;
  write_file(outside / "secret.txt", "");
  TempDir dir;
  write_file(dir / "lib/a.txt", "");
  fs::create_directory_symlink(outside.path(), dir / "lib/out");
  fs::create_symlink(outside / "secret.txt", dir / "lib/secret_link");
  fs::create_directory_symlink("..", dir / "lib/loop");
  fs::create_directory_symlink(dir / "lib", dir / "alias");

  Recorder chain;
  ASSERT_TRUE(walk(dir.path(), dir.path(), WalkPolicy{}, chain));
  // Only the enclosing folders are refused: the alias is walked, its loop back is not.
  EXPECT_EQ(chain.seen, (std::vector<std::string>{"alias/", "alias/a.txt", "alias/loop/", "alias/out/!",
                                                  "alias/secret_link!", "lib/", "lib/a.txt", "lib/loop/",
                                                  "lib/out/!", "lib/secret_link!"}));

  WalkPolicy once;
  once.each_folder_once = true;
  Recorder each;
  ASSERT_TRUE(walk(dir.path(), dir.path(), once, each));
  EXPECT_EQ(each.listings, 2);  // the root and lib, once
  EXPECT_EQ(std::count(each.seen.begin(), each.seen.end(), "lib/a.txt") +
                std::count(each.seen.begin(), each.seen.end(), "alias/a.txt"),
            1);

  Recorder none;
  EXPECT_EQ(walk(dir / "missing", dir / "missing", WalkPolicy{}, none).error().value(), ENOENT);
}

TEST(ReadRegularFileAt, ReadsRelativeToTheFolderWithTheSameRefusals) {
  TempDir dir;
  write_file(dir / "sub/f.txt", std::string("a\0b", 3));
  write_file(dir / "sub/big.txt", std::string(101, 'x'));
  ASSERT_EQ(::mkfifo((dir / "sub/pipe").c_str(), 0600), 0);  // reading it would wait for a writer
  fs::create_directories(dir / "sub/folder");
  fs::create_symlink("f.txt", dir / "sub/link");  // resolved from the folder, not the working one
  const int folder = ::open((dir / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int dev = ::open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_GE(dev, 0);
  const std::string name_then_more = "f.txt/more";
  struct Case {
    int folder;
    std::string_view name;
    std::size_t cap;
    int error;  // 0: read
    std::string content;
  };
  const Case cases[] = {
      {folder, "f.txt", kNoSizeLimit, 0, std::string("a\0b", 3)},
      {folder, "link", kNoSizeLimit, 0, std::string("a\0b", 3)},
      {folder, std::string_view(name_then_more).substr(0, 5), kNoSizeLimit, 0, std::string("a\0b", 3)},
      {folder, "big.txt", 101, 0, std::string(101, 'x')},
      {folder, "big.txt", 100, EFBIG, ""},
      {folder, "pipe", kNoSizeLimit, EINVAL, ""},
      {dev, "null", kNoSizeLimit, EINVAL, ""},
      {folder, "folder", kNoSizeLimit, EISDIR, ""},
      {folder, "missing", kNoSizeLimit, ENOENT, ""},
      {folder, std::string_view("f.txt\0x", 7), kNoSizeLimit, ENOENT, ""},
  };
  std::string buf = "old content that is longer";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " cap " + std::to_string(c.cap));
    auto r = read_regular_file_at(c.folder, c.name, buf, c.cap);
    EXPECT_EQ(r ? 0 : r.error().value(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(buf, c.content);
    }
  }
  ::close(folder);
  ::close(dev);
}

int open_descriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Reads each file through the folder descriptor the walk hands over.
class FileReader final : public WalkVisitor {
 public:
  WalkStep visit(const WalkEntry& e) override {
    if (e.is_dir) return e.leads_out ? WalkStep::Next : WalkStep::Enter;
    std::string text;
    seen.push_back(e.rel + "=" + (read_regular_file_at(e.folder_fd, e.name, text) ? text : "?"));
    if (e.depth >= deepest) {
      deepest = e.depth;
      descriptors_at_deepest = open_descriptors();
    }
    return WalkStep::Next;
  }
  std::vector<std::string> seen;
  unsigned deepest = 0;
  int descriptors_at_deepest = 0;
};

TEST(Walk, FilesAreReadThroughTheFolderListingThem) {
  TempDir outside;
  write_file(outside / "s.txt", "secret");
  TempDir dir;
  write_file(dir / "lib/a.txt", "A");
  fs::create_symlink("a.txt", dir / "lib/rel");
  fs::create_directory_symlink(dir / "lib", dir / "alias");
  fs::create_directory_symlink(outside.path(), dir / "out");
  FileReader r;
  ASSERT_TRUE(walk(dir.path(), dir.path(), WalkPolicy{}, r));
  EXPECT_EQ(r.seen, (std::vector<std::string>{"alias/a.txt=A", "alias/rel=A", "lib/a.txt=A", "lib/rel=A"}));
}

// Each level holds "a", the next level "d", then "z": listing "z" after the walk came back up from
// below needs the level's folder again, however deep.
TEST(Walk, DeepTreesAreWalkedWholeHoldingFewDescriptors) {
  constexpr int kLevels = 100;
  TempDir dir;
  std::string rel;
  std::vector<std::string> down, up;
  for (int level = 0; level < kLevels; ++level) {
    const std::string prefix = rel.empty() ? "" : rel + "/";
    write_file(dir / (prefix + "a"), std::to_string(level));
    write_file(dir / (prefix + "z"), "");
    down.push_back(prefix + "a=" + std::to_string(level));
    up.insert(up.begin(), prefix + "z=");
    rel = prefix + "d";
  }
  std::vector<std::string> expected = down;
  expected.insert(expected.end(), up.begin(), up.end());

  const int before = open_descriptors();
  FileReader r;
  ASSERT_TRUE(walk(dir.path(), dir.path(), WalkPolicy{}, r));
  EXPECT_EQ(r.seen, expected);
  EXPECT_EQ(r.deepest, static_cast<unsigned>(kLevels - 1));
  EXPECT_LT(r.descriptors_at_deepest - before, kLevels / 2);
  EXPECT_EQ(open_descriptors(), before);
}

TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/p", "/p"));
  EXPECT_TRUE(is_within("/p", "/p/x"));
  EXPECT_TRUE(is_within("/p/", "/p/x"));
  EXPECT_FALSE(is_within("/p", "/p2"));
  EXPECT_FALSE(is_within("/p", "/"));
  EXPECT_TRUE(is_within("/", "/anything"));
}

TEST(WriteAtomic, FailureLeavesTheTargetUntouched) {
  TempDir dir;
  write_file(dir / "f.txt", "before");
  ::chmod(dir.path().c_str(), 0500);  // no new entries: the temporary file cannot be made
  auto r = write_atomic(dir / "f.txt", "after");
  ::chmod(dir.path().c_str(), 0700);
  if (::geteuid() != 0) {
    EXPECT_FALSE(r);
  }
  if (!r) {
    EXPECT_EQ(read_file(dir / "f.txt"), "before");
  }
  auto to_dir = write_atomic(dir.path(), "x");
  EXPECT_FALSE(to_dir);

  // A read-only file stays as it is, although its folder would let a rename replace it.
  write_file(dir / "ro.txt", "kept");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  auto read_only = write_atomic(dir / "ro.txt", "after");
  if (::geteuid() != 0) {
    ASSERT_FALSE(read_only);
    EXPECT_EQ(read_only.error().value(), EACCES);
    EXPECT_EQ(read_file(dir / "ro.txt"), "kept");
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"f.txt", "ro.txt"}));
}

TEST(WriteAtomic, KeepsModeWritesThroughLinksAndLeavesNoTemporaryFile) {
  TempDir dir;
  write_file(dir / "run.sh", "old");
  ::chmod((dir / "run.sh").c_str(), 0750);
  fs::create_symlink("run.sh", dir / "alias");
  ASSERT_TRUE(write_atomic(dir / "alias", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "alias"));
  EXPECT_EQ(read_file(dir / "run.sh"), "new");
  struct stat st{};
  ASSERT_EQ(::stat((dir / "run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_TRUE(write_atomic(dir / "fresh.txt", ""));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"alias", "fresh.txt", "run.sh"}));
}

TEST(WriteAtomic, StaleTemporaryFilesOfTheTargetAreRemovedFirst) {
  TempDir dir;
  const std::vector<std::string> stale = {".map.json.tmp-Ab12Z9", ".map.json.4242.7.tmp"};
  const std::vector<std::string> kept = {
      ".map.json.tmp-held00",   // a live writer holds its lock
      ".other.json.tmp-Ab12Z9", // another target's
      ".map.json.tmp-short",    // not the pattern
      ".map.json.x.7.tmp",
      "map.json.tmp-Ab12Z9",
  };
  for (const auto& n : stale) write_file(dir / n, std::string(1000, 'x'));
  for (const auto& n : kept) write_file(dir / n, "");
  fs::create_directories(dir / ".map.json.tmp-dir000");  // a folder is never removed
  const int held = ::open((dir / ".map.json.tmp-held00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(write_atomic(dir / "map.json", "{}"));
  ::close(held);
  std::vector<std::string> expected = kept;
  expected.push_back(".map.json.tmp-dir000");
  expected.push_back("map.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);
  EXPECT_EQ(read_file(dir / "map.json"), "{}");
}

// One mkdir: with IfExists::Fail anything already of that name, a dangling link included, is EEXIST.
TEST(CreateDir, ExistingNamesPassOrFailAsAsked) {
  TempDir dir;
  fs::create_directories(dir / "folder");
  write_file(dir / "file", "x");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  struct Case {
    const char* name;
    IfExists if_exists;
    int error;  // 0: created or accepted
  };
  const Case cases[] = {
      {"new", IfExists::Fail, 0},       {"folder", IfExists::Ok, 0},        {"folder", IfExists::Fail, EEXIST},
      {"file", IfExists::Fail, EEXIST}, {"dangling", IfExists::Fail, EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.if_exists == IfExists::Ok ? " ok" : " fail"));
    auto made = create_dir(dir / c.name, 0755, c.if_exists);
    EXPECT_EQ(made ? 0 : made.error().value(), c.error);
  }
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));  // the link was not followed
}

TEST(MakeDirsBeneath, CreatesAlongThePathAndNeverThroughALink) {
  TempDir outside;
  TempDir dir;
  fs::create_directory_symlink(outside.path(), dir / "out");
  ASSERT_TRUE(make_dirs_beneath(dir.path(), "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  ASSERT_TRUE(make_dirs_beneath(dir.path(), "a/b"));  // existing folders are fine

  auto through_link = make_dirs_beneath(dir.path(), "out/x");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().value(), ENOTDIR);
  EXPECT_TRUE(fs::is_empty(outside.path()));
  write_file(dir / "file", "");
  EXPECT_EQ(make_dirs_beneath(dir.path(), "file/x").error().value(), ENOTDIR);
}

}  // namespace
}  // namespace zorv::platform
