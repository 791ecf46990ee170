/*
 * Tests the worker's file tools: line numbering, applying SEARCH/REPLACE diffs to a text, reading
 * and writing files as UTF-8 text, listing and searching a project tree, and checking that a path
 * is a folder. Most tests are tables: each case feeds apply_search_replace an old text and a diff,
 * then compares either the new text or the exact error text. The Walks fixture builds a small
 * project in a temp folder, and the listing and search tests walk it. The file tests write raw
 * bytes with write_file, go through read_file_text, read_file_head or write_file_text, and check
 * the bytes again with read_file.
 */
#include "worker/file_tools.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace zorv::worker {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Error texts are compared character for character, so these must match the ones
// apply_search_replace produces.
constexpr std::string_view kNotClosed = "Malformed diff — SEARCH/REPLACE block not closed.";
constexpr std::string_view kOrder = "SEARCH blocks must be ordered as they appear in the file.";

// Builds the no-match error around the block's search text, which the cases below pass already
// trimmed of trailing blanks.
std::string no_match(std::string_view block) {
  return "The SEARCH block:\n" + std::string(block) + "\n...does not match anything in the file.";
}

// An empty text gives an empty result. Every other line gets an "N | " prefix and a final "\n". A
// CRLF ending is dropped, but a lone "\r" stays as content, so "a\r" gives "1 | a\r\n". A single
// "\n" is one empty line, not two.
TEST(NumberLines, SplitsLikeALineIterator) {
  struct Case {
    std::string_view text, expected;
  };
  for (const Case& c : {Case{"", ""}, Case{"a", "1 | a\n"}, Case{"a\r\nb\r\n", "1 | a\n2 | b\n"},
                        Case{"a\n\nb", "1 | a\n2 | \n3 | b\n"}, Case{"a\r", "1 | a\r\n"}, Case{"\n", "1 | \n"}}) {
    EXPECT_EQ(number_lines(c.text), c.expected) << c.text;
  }
}

// The cases cover the accepted marker forms (angle runs, dash and plus runs, and three-character
// runs), prose and fences around blocks, line matching that ignores indentation, line-break and
// byte-order-mark handling, and each error the parser reports.
TEST(ApplySearchReplace, Table) {
  struct Case {
    const char* name;
    std::string old_text;
    std::string diff;
    std::string expected;  // new text, or the error message when `error`
    bool error = false;
  };
  // Two short functions. Most cases change one of their lines, so the rest of the text shows what
  // stayed untouched.
  const std::string file = "fn a() {\n    one();\n}\nfn b() {\n    two();\n}\n";
  // In "out of order", the search for one() starts after the first block, so the error is no_match
  // rather than kOrder. An empty search is only allowed as the first block. A second SEARCH marker
  // before the divider restarts the search part.
  const std::vector<Case> cases = {
      {"angle markers", file, "<<<<<<< SEARCH\n    one();\n=======\n    uno();\n>>>>>>> REPLACE\n",
       "fn a() {\n    uno();\n}\nfn b() {\n    two();\n}\n"},
      {"dash markers", file, "------- SEARCH\n    two();\n=======\n    dos();\n+++++++ REPLACE",
       "fn a() {\n    one();\n}\nfn b() {\n    dos();\n}\n"},
      {"prose and fences ignored", file,
       "Here:\n```\n<<< SEARCH\nfn a() {\n===\nfn alpha() {\n>>> REPLACE\n```\nthanks\n=====\n",
       "fn alpha() {\n    one();\n}\nfn b() {\n    two();\n}\n"},
      {"two blocks in order", file,
       "<<< SEARCH\n    one();\n===\n    1();\n>>> REPLACE\n<<< SEARCH\n    two();\n===\n    2();\n>>> REPLACE",
       "fn a() {\n    1();\n}\nfn b() {\n    2();\n}\n"},
      {"indentation differs: whole lines replaced as written", file,
       "<<< SEARCH\nfn b() {\n  two();  \n===\nfn b() {\n\tTWO();\n>>> REPLACE", "fn a() {\n    one();\n}\nfn b() {\n\tTWO();\n}\n"},
      {"line match at the end without a final break", "x\n  last", "<<< SEARCH\nlast\n===\nLAST\n>>> REPLACE", "x\nLAST\n"},
      {"CRLF file and CRLF diff", "a\r\nb\r\nc\r\n", "<<< SEARCH\r\nb\r\n===\r\nB\r\n>>> REPLACE\r\n", "a\r\nB\r\nc\r\n"},
      // The model reads a file without its carriage returns and writes its blocks with LF.
      {"CRLF file and LF diff keep CRLF", "a\r\nb\r\nc\r\n", "<<< SEARCH\nb\n===\nB\n\nB2\n>>> REPLACE",
       "a\r\nB\r\n\r\nB2\r\nc\r\n"},
      {"CRLF file, whole text replaced", "a\r\nb", "<<< SEARCH\n===\nx\ny\n>>> REPLACE", "x\r\ny\r\n"},
      {"mixed breaks: replacement lines as written", "a\r\nb\nc\r\n", "<<< SEARCH\nc\n===\nC\n>>> REPLACE",
       "a\r\nb\nC\n"},
      {"byte-order mark kept when the first lines match line by line", "\xEF\xBB\xBFimport a;\r\nimport b;\r\nx\r\n",
       "<<< SEARCH\nimport a;\nimport b;\n===\nimport c;\n>>> REPLACE", "\xEF\xBB\xBFimport c;\r\nx\r\n"},
      {"byte-order mark kept, indented first line", "\xEF\xBB\xBF  one\ntwo\n", "<<< SEARCH\n\tone\n===\nONE\n>>> REPLACE",
       "\xEF\xBB\xBFONE\ntwo\n"},
      // read_file shows the mark as the first character of line 1, so a block may copy it or not.
      {"byte-order mark kept when the whole text is replaced", "\xEF\xBB\xBF" "a\nb\n", "<<< SEARCH\n===\nx\n>>> REPLACE",
       "\xEF\xBB\xBFx\n"},
      {"byte-order mark kept when the block copies it", "\xEF\xBB\xBF" "a\nb\n", "<<< SEARCH\n\xEF\xBB\xBF" "a\n===\nA\n>>> REPLACE",
       "\xEF\xBB\xBF" "A\nb\n"},
      {"byte-order mark not doubled when both parts copy it", "\xEF\xBB\xBF  a\nb\n",
       "<<< SEARCH\n\xEF\xBB\xBF" "a\n===\n\xEF\xBB\xBF" "A\n>>> REPLACE", "\xEF\xBB\xBF" "A\nb\n"},
      {"byte-order mark copied into a block for a Windows file", "\xEF\xBB\xBF" "a\r\nb\r\n",
       "<<< SEARCH\n\xEF\xBB\xBF" "a\nb\n===\nA\n>>> REPLACE", "\xEF\xBB\xBF" "A\r\n"},
      {"empty search replaces everything", file, "<<< SEARCH\n===\nnew\n>>> REPLACE", "new\n"},
      {"no blocks: unchanged", file, "just prose", file},
      {"empty diff: unchanged", file, "", file},
      {"arrow line before divider is search text", "a\n>>> REPLACE\nb\n",
       "<<< SEARCH\n>>> REPLACE\n===\nX\n>>> REPLACE", "a\nX\nb\n"},
      {"out of order", file,
       "<<< SEARCH\n    two();\n===\n2\n>>> REPLACE\n<<< SEARCH\n    one();\n===\n1\n>>> REPLACE", no_match("    one();"), true},
      {"empty search after a block", file,
       "<<< SEARCH\n    one();\n===\n1\n>>> REPLACE\n<<< SEARCH\n===\nall\n>>> REPLACE", std::string(kOrder), true},
      {"no match quotes the block trimmed", file, "<<< SEARCH\nnothing here  \n===\nx\n>>> REPLACE",
       no_match("nothing here"), true},
      {"unclosed after divider", file, "<<< SEARCH\n    one();\n===\nuno", std::string(kNotClosed), true},
      {"search without divider", file, "<<< SEARCH\n    one();\n", std::string(kNotClosed), true},
      {"SEARCH marker inside an open REPLACE part", file,
       "<<< SEARCH\n    one();\n===\nuno\n<<< SEARCH\n    two();\n===\ndos\n>>> REPLACE", std::string(kNotClosed), true},
      {"restarted SEARCH part drops earlier lines", file,
       "<<< SEARCH\nnot in file\n<<< SEARCH\n    one();\n===\n    1();\n>>> REPLACE",
       "fn a() {\n    1();\n}\nfn b() {\n    two();\n}\n"},
  };
  for (const auto& c : cases) {
    auto r = apply_search_replace(c.old_text, c.diff);
    if (c.error) {
      // gtest streams the message only when the assertion fails, so *r is read only when r
      // unexpectedly holds a value.
      ASSERT_FALSE(r) << c.name << " gave " << *r;
      EXPECT_EQ(r.error().text, c.expected) << c.name;
    } else {
      // Likewise, r.error() is read only when r failed.
      ASSERT_TRUE(r) << c.name << ": " << r.error().text;
      EXPECT_EQ(*r, c.expected) << c.name;
    }
  }
}

// Blocks far from where the last one ended in a large file: the exact text wins wherever it starts,
// even inside a line, and the first occurrence after the previous block is the one replaced. Each
// case runs alone and after blocks that make the exact search look through the whole rest of the
// file several times, so that its blocks are looked up in the index of the file's lines instead.
TEST(ApplySearchReplace, BlocksFarApartInALargeFile) {
  std::string file;
  auto lines = [](int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += (i % 1000 == 0 ? "}" : "line " + std::to_string(i)) + "\n";
    return out;
  };
  file = lines(0, 20000);
  // Uses full-length angle markers. Search and replace must carry their own final "\n", and an
  // empty replace deletes the matched lines.
  auto block = [](std::string_view search, std::string_view replace) {
    return "<<<<<<< SEARCH\n" + std::string(search) + "=======\n" + std::string(replace) + ">>>>>>> REPLACE\n";
  };
  struct Case {
    std::string name;
    std::string diff;
    std::string expected;  // new text, or the error
    bool error = false;
  };
  const std::vector<Case> cases = {
      {"one line ending an old line", block("ine 15001\n", "INE\n"), lines(0, 15001) + "lINE\n" + lines(15002, 20000)},
      {"first line ending an old line, then whole lines", block("ne 12001\nline 12002\n", "X\n"),
       lines(0, 12001) + "liX\n" + lines(12003, 20000)},
      {"the first occurrence after the previous block: a repeated line",
       block("line 4999\n", "A\n") + block("line 5999\n}\n", "B\n") + block("}\nline 7001\n", "C\n"),
       lines(0, 4999) + "A\n" + lines(5000, 5999) + "B\n" + lines(6001, 7000) + "C\n" + lines(7002, 20000)},
      {"exact then trimmed", block("line 3001\n", "") + block("  line 17001\n  line 17002 \n", "Z\n"),
       lines(0, 3001) + lines(3002, 17001) + "Z\n" + lines(17003, 20000)},
      {"only before the previous block", block("line 9001\n", "") + block("line 101\n", "x\n"), no_match("line 101"),
       true},
  };
  // Indented unlike the file, so only the line-by-line match finds them; each puts its line back.
  std::string look_through;
  for (int i = 11; i < 17; ++i) look_through += block("  line " + std::to_string(i) + "\n", "line " + std::to_string(i) + "\n");
  for (const auto& c : cases) {
    // Each case runs twice: once with its own blocks alone, and once after the look-through
    // blocks. Both runs must give the same result.
    for (const std::string& before : {std::string(), look_through}) {
      SCOPED_TRACE(c.name + (before.empty() ? "" : " (looked up)"));
      auto r = apply_search_replace(file, before + c.diff);
      if (c.error) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, c.expected);
      } else {
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_TRUE(*r == c.expected);  // too long to print
      }
    }
  }
}

// The expander runs on each replacement line before it is written. The error for a failed search
// quotes the placeholder unexpanded.
TEST(ApplySearchReplace, ExpanderFillsLinesButErrorsQuoteTheDiffAsWritten) {
  auto expand = [](std::string_view line) {
    std::string s(line);
    // 11 is the length of "{{vault:K}}".
    if (auto at = s.find("{{vault:K}}"); at != std::string::npos) s.replace(at, 11, "s3cret");
    return s;
  };
  auto ok = apply_search_replace("key = old\n", "<<< SEARCH\nkey = old\n===\nkey = {{vault:K}}\n>>> REPLACE", expand);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "key = s3cret\n");
  auto bad = apply_search_replace("x\n", "<<< SEARCH\n{{vault:K}}\n===\ny\n>>> REPLACE", expand);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, no_match("{{vault:K}}"));
}

// The file mixes a CRLF line, an LF line and a final two-byte UTF-8 character with no line break
// after it.
TEST(FileText, FailedPatchLeavesTheFileByteIdentical) {
  TempDir dir;
  const auto f = dir / "f.txt";
  const std::string original = "a\r\nb\n\xC3\xA9";
  write_file(f, original);
  auto text = read_file_text(f);
  ASSERT_TRUE(text);
  // The three diffs fail in three ways: no match, a SEARCH marker inside an open replace part, and
  // a block never closed.
  for (auto diff : {"<<< SEARCH\nzzz\n===\ny\n>>> REPLACE", "<<< SEARCH\na\n===\nA\n<<< SEARCH\nb\n===\nB\n>>> REPLACE",
                    "<<< SEARCH\na\n===\nA"}) {
    auto patched = apply_search_replace(*text, diff);
    ASSERT_FALSE(patched);
  }
  // Failed patches never reach the file, so its bytes are unchanged.
  EXPECT_EQ(read_file(f), original);

  auto patched = apply_search_replace(*text, "<<< SEARCH\nb\n===\nB\n>>> REPLACE");
  ASSERT_TRUE(patched);
  ASSERT_TRUE(write_file_text(f, *patched));
  // Only line b changes. The CRLF on line a, the LF on line b and the final character survive the
  // read and write.
  EXPECT_EQ(read_file(f), "a\r\nB\n\xC3\xA9");

  // A Windows file with a byte-order mark, patched as the model writes its blocks, keeps both.
  const auto win = dir / "win.dart";
  write_file(win, "\xEF\xBB\xBFvoid main() {\r\n  print(\"hi\");\r\n  run();\r\n}");
  auto win_text = read_file_text(win);
  ASSERT_TRUE(win_text);
  // The diff uses LF and leaves out the mark, as the model writes it. The result must keep the
  // mark and the file's CRLF breaks.
  auto win_patched =
      apply_search_replace(*win_text, "<<< SEARCH\nvoid main() {\n  print(\"hi\");\n===\nvoid main() {\n  log();\n>>> REPLACE");
  ASSERT_TRUE(win_patched) << win_patched.error().text;
  ASSERT_TRUE(write_file_text(win, *win_patched));
  EXPECT_EQ(read_file(win), "\xEF\xBB\xBFvoid main() {\r\n  log();\r\n  run();\r\n}");

  // A lone 0xFF byte is not valid UTF-8, so the read fails with a "read <path>: " message instead
  // of returning text.
  write_file(dir / "bad.bin", "\xff\xfe");
  auto bad = read_file_text(dir / "bad.bin");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "read " + (dir / "bad.bin").string() + ": stream did not contain valid UTF-8");
  auto missing = read_file_text(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "read " + (dir / "nope").string() + ": " + os_error_text(ENOENT));
  // A named pipe fails with EINVAL and a folder with EISDIR. Neither is a regular file.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const auto& [name, err] : {std::pair{"pipe", EINVAL}, std::pair{".", EISDIR}}) {
    auto not_regular = read_file_text(dir / name);
    ASSERT_FALSE(not_regular) << name;
    EXPECT_EQ(not_regular.error().text, "read " + (dir / name).string() + ": " + os_error_text(err));
  }
  // Missing parent folders are not created, so the write fails with ENOENT.
  auto unwritable = write_file_text(dir / "no/such/dir/f", "x");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().text, "write " + (dir / "no/such/dir/f").string() + ": " + os_error_text(ENOENT));
}

class Walks : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto p = root();
    write_file(p / "lib/main.dart", "void main() {\n  runApp(App());\n}\n");
    write_file(p / "lib/src/app.dart", "class App {}\n// TODO: Fix this\n");
    write_file(p / "lib/src/notes.txt", "todo later\na.b\naxb\n");
    write_file(p / "README.md", "# readme\n");
    write_file(p / "bin.dat", "todo \xff\n");
    // Each of these folder names is left out of walks, whatever its contents.
    for (auto skipped : {"node_modules/x.dart", "build/x.dart", ".dart_tool/x.dart", ".git/x", ".zorv/x", "Pods/x",
                         "target/x", "dist/x", ".gradle/x"})
      write_file(p / skipped, "TODO\n");
    write_file(p / "outside_tree/secret.txt", "TODO secret\n");
  }
  fs::path root() const { return dir_ / "proj"; }
  TempDir dir_;
};

TEST_F(Walks, ListingSkipsAndMarksFolders) {
  // Paths are relative to the listed folder and sorted. Folders end in "/". Skipped folders do not
  // appear.
  EXPECT_EQ(join_listing(list_project_files(root(), root(), false)), "README.md\nbin.dat\nlib/\noutside_tree/");
  EXPECT_EQ(join_listing(list_project_files(root(), root() / "lib", true)),
            "main.dart\nsrc/\nsrc/app.dart\nsrc/notes.txt");
  fs::create_directories(root() / "empty");
  // A folder with nothing in it joins to the text "(empty)".
  EXPECT_EQ(join_listing(list_project_files(root(), root() / "empty", true)), "(empty)");
}

TEST_F(Walks, ListingLimits) {
  const auto wide = root() / "wide";
  // A non-recursive listing returns all 1000 files.
  for (int i = 0; i < 1000; ++i) write_file(wide / ("f" + std::to_string(i)), "");
  EXPECT_EQ(list_project_files(root(), wide, false).size(), 1000u);

  // Recursive: once more than 400 entries exist no further folder is entered.
  const auto tree = root() / "tree";
  // Ten folders of 100 files would give 1010 entries. Because no new folder is entered past 400
  // entries, the count stays between 400 and 520.
  for (int d = 0; d < 10; ++d)
    for (int i = 0; i < 100; ++i) write_file(tree / ("d" + std::to_string(d)) / ("f" + std::to_string(i)), "");
  const auto entries = list_project_files(root(), tree, true);
  EXPECT_GT(entries.size(), 400u);
  EXPECT_LT(entries.size(), 520u);

  fs::path deep = root() / "deep";
  // Nine nested d folders. Counting the slashes in each entry shows the walk goes no deeper than
  // seven folders.
  for (int i = 0; i < 9; ++i) deep /= "d";
  write_file(deep / "f", "");
  std::size_t max_depth = 0;
  for (const auto& e : list_project_files(root(), root() / "deep", true))
    max_depth = std::max<std::size_t>(max_depth, std::count(e.begin(), e.end(), '/'));
  EXPECT_EQ(max_depth, 7u);  // "d/…/d/" with 7 folders: listings at depths 0 to 6
}

TEST_F(Walks, WalksDoNotFollowLinksOutOrAroundCycles) {
  // lib/out links to a folder outside the root. It is listed as "lib/out/" but never entered.
  // lib/src/back links back to lib and would form a cycle. leak_link.dart links to a file outside
  // the root.
  fs::create_symlink(dir_ / "outside", root() / "lib/out");
  write_file(dir_ / "outside/leak.dart", "TODO leak\n");
  fs::create_symlink(root() / "lib", root() / "lib/src/back");
  fs::create_symlink(dir_ / "outside/leak.dart", root() / "lib/leak_link.dart");
  const auto listing = list_project_files(root(), root(), true);
  EXPECT_NE(std::find(listing.begin(), listing.end(), "lib/out/"), listing.end());
  for (const auto& e : listing) {
    EXPECT_EQ(e.find("lib/out/leak"), std::string::npos) << e;
    // find equals rfind only when "back/" occurs at most once in the entry.
    EXPECT_EQ(e.find("back/"), e.rfind("back/")) << e;  // never entered twice
  }
  const auto hits = search_project_files(root(), root(), parse_search_pattern("leak"), "");
  // hits.front() is only read when the check fails, which means hits is not empty.
  EXPECT_TRUE(hits.empty()) << hits.front();
}

TEST_F(Walks, SearchIsLiteralWithOptionalIgnoreCase) {
  struct Case {
    std::string pattern;
    std::string file_pattern;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"TODO", "", {"lib/src/app.dart:2: // TODO: Fix this", "outside_tree/secret.txt:1: TODO secret"}},
      {"(?i)todo", "*.dart", {"lib/src/app.dart:2: // TODO: Fix this"}},
      {"a.b", "", {"lib/src/notes.txt:2: a.b"}},
      {"runApp", "lib/*.dart", {"lib/main.dart:2: runApp(App());"}},
      {"runApp", "*", {"lib/main.dart:2: runApp(App());"}},
      {"runApp", "*.txt", {}},
      {"(?i", "", {}},  // too short for the flag: the literal text
  };
  for (const auto& c : cases) {
    auto hits = search_project_files(root(), root(), parse_search_pattern(c.pattern), c.file_pattern);
    // Sorted before comparing, so the order of the walk does not matter.
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, c.expected) << c.pattern << " " << c.file_pattern;
  }
  auto all = search_project_files(root(), root() / "lib", parse_search_pattern(""), "");
  // main.dart has three lines, app.dart two and notes.txt three, which makes 8.
  EXPECT_EQ(all.size(), 8u);  // every line of the three text files under lib, paths relative to lib
  EXPECT_EQ(std::count(all.begin(), all.end(), "main.dart:1: void main() {"), 1);
  EXPECT_EQ(join_search_results({}), "No matches found.");
}

TEST_F(Walks, SearchStopsAfterEightyOneLines) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += "hit\n";
  write_file(root() / "many/a.txt", many);
  write_file(root() / "many/b.txt", many);
  // 400 matching lines exist across the two files, but the search returns 81.
  const auto hits = search_project_files(root(), root() / "many", parse_search_pattern("hit"), "");
  EXPECT_EQ(hits.size(), 81u);
  const std::string shown = join_search_results(hits);
  // The joined text of those 81 hits holds 79 line breaks.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 79);
}

// The head reader reads in pieces of 1 MiB: characters and faults placed across their seams, each
// file judged as the whole-file reader judges it.
TEST(FileText, TheHeadOfAFileIsJudgedAsTheWholeFileIs) {
  // Each case is written to one file and read both whole and as a 1000-byte head.
  TempDir dir;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The middle starts at byte seam-1, so a multi-byte character begins just before the seam and
  // ends after it. For example, with seam = kMiB a two-byte character fills indexes kMiB-1 and
  // kMiB. Then 'b' fills the text to 3 MiB before the end bytes are added.
  const auto spanning = [&](std::string_view middle, std::size_t seam, std::string_view end) {
    std::string t(seam - 1, 'a');
    t.append(middle);
    t.append(3 * kMiB - t.size(), 'b');
    return t.append(end);
  };
  const std::pair<std::string, std::string> cases[] = {
      {"short", "x\n\xC3\xA9\n"},
      {"a two-byte character across the first seam", spanning("\xC3\xA9", kMiB, "")},
      {"a three-byte one across the second", spanning("\xE2\x82\xAC", 2 * kMiB, "\n")},
      {"a bad byte at the end", spanning("", kMiB, "\xFF")},
      {"a cut character at the end", spanning("", kMiB, "\xE2\x82")},
      {"a character cut by a seam", spanning("\xE2\x82z", kMiB, "")},
      {"continuation bytes across a seam", spanning(std::string(5, '\x80'), kMiB, "")},
      {"a megabyte of continuation bytes", std::string(2 * kMiB, '\xA0')},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    write_file(dir / "f", content);
    const auto whole = read_file_text(dir / "f");
    const auto head = read_file_head(dir / "f", 1000);
    // The head read fails exactly when the whole read does, even when the fault lies far beyond
    // the first 1000 bytes.
    ASSERT_EQ(head.has_value(), whole.has_value());
    if (head) {
      // On success the head must equal the whole text's first 1000 bytes.
      EXPECT_EQ(*head, whole->substr(0, 1000));
    } else {
      EXPECT_EQ(head.error().text, whole.error().text);
    }
  }
  // A missing file fails with a head read too.
  EXPECT_FALSE(read_file_head(dir / "nope", 10));
}

TEST(IsDirUnder, OnlyExistingFolders) {
  TempDir dir;
  write_file(dir / "a/f", "");
  // The relative path must exist and be a folder. A file and a missing path both give false.
  EXPECT_TRUE(is_dir_under(dir.path(), "a"));
  EXPECT_FALSE(is_dir_under(dir.path(), "a/f"));
  EXPECT_FALSE(is_dir_under(dir.path(), "b"));
}

}  // namespace
}  // namespace zorv::worker
