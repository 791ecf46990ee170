#pragma once
// A project folder among other folders, with links leading in, out and around, and the paths that a
// writer given a project-relative path must refuse without creating anything anywhere. Every writer
// of such paths (fs_write, the agent's write tools) runs the same table.
//
//   EscapeSandbox box;
//   const auto before = box.snapshot();
//   for (const auto& p : EscapeSandbox::escaping_paths()) { write(box.project(), p); }
//   EXPECT_EQ(box.snapshot(), before);
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zorv::testing {

class EscapeSandbox {
 public:
  // <sandbox>/proj with a/b.txt; <sandbox>/proj2/x (a sibling whose name begins like the project's);
  // <sandbox>/outside/secret and outside/back -> proj. Links in proj: link_out -> outside,
  // link_in -> a, up -> .., dangling_out -> outside/not_yet, dangling_dir_out -> newdir/sub,
  // dangling_in -> a/not_yet, a/rel_out -> ../../outside, loop1 <-> loop2.
  EscapeSandbox();
  std::filesystem::path project() const { return dir_ / "proj"; }
  std::filesystem::path root() const { return dir_.path(); }

  // Every entry below the sandbox (links not followed) with its kind and content or link target.
  std::vector<std::string> snapshot() const;

  // Paths that leave the project at some step: plain ".." runs, out and back in, out through links
  // and back through links or by name, dangling links out, absolute paths, a NUL.
  std::vector<std::string> escaping_paths() const;
  // Paths that stay inside and may be written (folders created inside only).
  static std::vector<std::string> inside_paths();

 private:
  TempDir dir_;
};

}  // namespace zorv::testing
