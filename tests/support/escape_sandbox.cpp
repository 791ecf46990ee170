/*
 * Lays out the sandbox on disk, lists its state, and supplies the two path tables. The constructor
 * writes the regular files first and then the links. Some link targets (outside/not_yet,
 * newdir/sub, a/not_yet) are never created. snapshot walks everything without following links, so
 * a test can compare the tree before and after a batch of writes.
 */
#include "support/escape_sandbox.h"

#include <algorithm>

namespace zorv::testing {

namespace fs = std::filesystem;

EscapeSandbox::EscapeSandbox() {
  const fs::path proj = project();
  write_file(proj / "a/b.txt", "b");
  write_file(dir_ / "proj2/x", "x");
  write_file(dir_ / "outside/secret", "s");
  fs::create_directory_symlink(proj, dir_ / "outside/back");
  fs::create_directory_symlink(dir_ / "outside", proj / "link_out");
  fs::create_directory_symlink(proj / "a", proj / "link_in");
  // A relative target resolves against the link's own folder, so up leads from proj to the sandbox
  // root, not to the working directory.
  fs::create_directory_symlink("..", proj / "up");
  fs::create_symlink(dir_ / "outside/not_yet", proj / "dangling_out");
  fs::create_symlink(dir_ / "newdir/sub", proj / "dangling_dir_out");
  fs::create_symlink(proj / "a/not_yet", proj / "dangling_in");
  // Two levels up from proj/a is the sandbox root, so this link reaches outside.
  fs::create_symlink("../../outside", proj / "a/rel_out");
  // Each link names the other, so resolving either never reaches a real entry.
  fs::create_symlink("loop2", proj / "loop1");
  fs::create_symlink("loop1", proj / "loop2");
}

std::vector<std::string> EscapeSandbox::snapshot() const {
  std::vector<std::string> out;
  // The iterator is built without follow_directory_symlink, so links are listed with their targets
  // and never descended; loop1 and loop2 cannot make the walk run forever.
  for (auto it = fs::recursive_directory_iterator(dir_.path()); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = it->path().lexically_relative(dir_.path());
    if (it->is_symlink()) {
      out.push_back(rel.string() + " -> " + fs::read_symlink(it->path()).string());
    } else if (it->is_directory()) {
      out.push_back(rel.string() + "/");
    } else {
      out.push_back(rel.string() + " = " + read_file(it->path()));
    }
  }
  // Sorted, so two snapshots of the same tree compare equal whatever order the walk took.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> EscapeSandbox::escaping_paths() const {
  // Absolute entries below are built from the sandbox's real path, so they point at its own
  // folders wherever the temp folder lives.
  const std::string box = dir_.path().string();
  return {
      "..",
      "../f.txt",
      "../proj2/new.txt",
      "../proj/f.txt",                        // out and back in by name
      "../evil_dir/sub/../../proj/f.txt",     // back in through folders that do not exist
      "../x/y/../../proj/f.txt",
      "a/../../outside/f.txt",
      "new/../../outside/f.txt",
      "new/sub/../../../f.txt",
      "missing/../a/f.txt",                   // ".." after a missing folder, even if it stays inside
      "a/b.txt/../f.txt",                     // ".." after a file
      "link_out/f.txt",
      "link_out/new_dir/f.txt",
      "link_out/back/f.txt",                  // out through a link and back through another
      "link_out/../proj/f.txt",
      "up/proj/f.txt",                        // out through a link, back in by name
      "up/outside/f.txt",
      "a/rel_out/f.txt",
      "dangling_out",
      "dangling_out/f.txt",
      "dangling_dir_out/f.txt",
      "loop1/f.txt",                          // a link cycle: an error, nothing written
      box + "/outside/f.txt",
      box + "/proj/../outside/f.txt",
      box + "/proj/../proj/f.txt",
      box + "/proj2/new.txt",
      std::string("f.txt\0/../../x", 14),
  };
}

std::vector<std::string> EscapeSandbox::inside_paths() {
  return {"new.txt", "new/dir/f.txt", "a/../a/c.txt", "link_in/d/e.txt", "dangling_in", "./a/./f.txt"};
}

}  // namespace zorv::testing
