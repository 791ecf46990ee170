#pragma once
// Every file and folder the program touches goes through here: whole-file reads, sorted folder
// listings, the one walker with its guards, atomic writes and folder creation.
//
// A path holding a NUL names nothing (ENOENT): the system would read it only up to the NUL, so it
// could name another file. Failures carry the system's error number; callers word them.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/unique_fd.h"

namespace zorv::platform {

template <class T>
using FsResult = std::expected<T, std::error_code>;
using FsStatus = FsResult<void>;

// ---- Looking at one path -------------------------------------------------------------------------

enum class FileKind { Regular, Directory, Link, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  unsigned mode = 0;  // permission bits
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

enum class Links { Follow, DontFollow };

FsResult<FileInfo> file_info(const std::filesystem::path& path, Links links = Links::Follow);
// Whether the path names a folder (links followed); false on any failure.
bool is_directory(const std::filesystem::path& path);
// Whether the path names a regular file (links followed); false on any failure.
bool is_regular_file(const std::filesystem::path& path);
// Whether anything, a dangling link included, has this name.
bool entry_exists(const std::filesystem::path& path);
// The target text of a link.
FsResult<std::string> read_link(const std::filesystem::path& path);
// The absolute form with every link, "." and ".." resolved; the path must exist.
FsResult<std::filesystem::path> canonical(const std::filesystem::path& path);
// Component-wise prefix test ("/proj2" is not inside "/proj"); both paths canonical.
bool is_within(const std::filesystem::path& canonical_root, const std::filesystem::path& canonical_path);

// ---- Reading -------------------------------------------------------------------------------------

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// The whole content of a regular file (links followed). A folder fails with EISDIR and anything else
// that is not a regular file (a pipe, a device: reading could wait forever) with EINVAL, before a
// byte is read; a file larger than `max_bytes` fails with EFBIG.
FsResult<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes = kNoSizeLimit);
// The text of a regular file when it is valid UTF-8; nothing for a missing or unreadable file, one
// that is not a regular file, or bytes that are not UTF-8. For files the program only reads when
// they are there and are text.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);
// The same into a buffer that the caller reuses between files.
FsStatus read_regular_file_into(const std::filesystem::path& path, std::string& out,
                                std::size_t max_bytes = kNoSizeLimit);
// The same file read piece by piece, each handed to `piece` in order, for a reader that keeps only a
// part of it: memory stays at one piece whatever the file's size. Checked as read_regular_file does.
FsStatus read_regular_file_pieces(const std::filesystem::path& path,
                                  const std::function<void(std::string_view)>& piece);
// The same for `name` relative to an open folder (a walk's WalkEntry::folder_fd), so the kernel
// looks up one name instead of the whole path from the root; links are followed alike.
FsStatus read_regular_file_at(int folder_fd, std::string_view name, std::string& out,
                              std::size_t max_bytes = kNoSizeLimit);

// ---- Listing and walking -------------------------------------------------------------------------

struct DirEntry {
  std::string name;  // as stored, raw bytes
  bool is_dir = false;   // links followed
  bool is_link = false;
};

// A folder's entries without "." and "..", in byte order of their names. Entries whose type the
// file system does not report are looked up, so links are always known as links.
FsResult<std::vector<DirEntry>> list_dir(const std::filesystem::path& folder);

// Valid while the visit lasts: `rel` is one buffer the walk reuses, `folder_fd` is closed by the walk.
struct WalkEntry {
  std::string_view name;   // as stored, raw bytes
  const std::string& rel;  // relative to the walk's start folder, "/" between components
  int folder_fd;           // the open folder listing it: open the entry relative to it, by `name`
  unsigned depth;          // of the folder listing it; the start folder is depth 0
  bool is_dir;             // links followed
  bool is_link;
  bool leads_out;          // a link whose target is outside the root or cannot be resolved
};

enum class WalkStep {
  Next,       // go on with the folder's next entry
  Enter,      // walk this folder now (when the guards allow it), then go on
  EndFolder,  // leave the rest of this folder's listing
};

class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  // Asked before each folder is listed: false leaves it, and so everything below it, unlisted.
  virtual bool wants_more() { return true; }
  virtual WalkStep visit(const WalkEntry& entry) = 0;
  // Around each listing that happens (the start folder's too).
  virtual void begin_folder() {}
  virtual void end_folder() {}
};

struct WalkPolicy {
  // Folders are listed at depths 0 to max_depth.
  unsigned max_depth = std::numeric_limits<unsigned>::max();
  // Entries neither visited nor entered.
  bool (*skip)(std::string_view name, bool is_dir) = nullptr;
  // When given, the entries the walk may still read, shared by every listing and spent one per entry
  // before the skip test; at 0 the listing ends and no further folder is listed.
  std::size_t* entry_budget = nullptr;
  // When given, set once the spent budget leaves an entry unread or a folder unlisted.
  bool* budget_cut = nullptr;
  // true: each folder is listed at most once in the walk; false: a folder is refused only while it is
  // being walked (a link back into an enclosing folder).
  bool each_folder_once = false;
};

// Walks `start` (the root or a folder inside it) depth first, each folder's entries in byte order
// of their names. A folder link is entered only when its target lies inside the root; a folder
// reached again through a cycle is never listed twice. Folders that cannot be listed are passed
// over. Folders are opened relative to the open folder above them, and only the top levels keep
// theirs open while a subfolder is walked, so a deep tree holds few descriptors. Fails only when the
// root cannot be made canonical.
FsStatus walk(const std::filesystem::path& root, const std::filesystem::path& start, const WalkPolicy& policy,
              WalkVisitor& visitor);

// ---- Writing -------------------------------------------------------------------------------------

// A file's new content, written as it is made and put in place whole by commit(): into a temporary
// file ".NAME.tmp-XXXXXX" in the same folder, synced, then renamed over the target, so a crash or a
// concurrent writer never leaves a torn file. Temporary files of the same target that a crashed
// writer left behind are removed first. An existing target keeps its mode bits; a link is written
// through (its final target is replaced); a target that cannot be written in place is refused
// (EACCES) as writing in place would be. Large content starts going to the disk while the rest is
// still being made, so the final sync finds little left to wait for. Without a commit, or on any
// failure, the target is unchanged and no temporary file is left.
class ReplacingFile {
 public:
  static FsResult<ReplacingFile> begin(const std::filesystem::path& target);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // Appends bytes. A failure is kept and reported by commit(); later writes do nothing.
  void write(std::string_view bytes);
  // Syncs the content and renames it over the target.
  FsStatus commit();

 private:
  ReplacingFile() = default;

  std::filesystem::path target_;  // the final target, links resolved
  std::string temp_;              // removed unless renamed
  UniqueFd fd_;
  unsigned mode_ = 0;
  std::size_t written_ = 0, started_ = 0;  // bytes written; bytes whose writeback was started
  int error_ = 0;
};

// The whole content at once.
FsStatus write_atomic(const std::filesystem::path& target, std::string_view bytes);

// Creates each component of `rel` below the existing folder `base`, one at a time, never through a
// link (ENOTDIR when a link or a file is in the way); existing folders are no error.
FsStatus make_dirs_beneath(const std::filesystem::path& base, const std::filesystem::path& rel);
// Creates the folder and every missing folder above it (links followed); an existing one is no error.
FsStatus create_directories(const std::filesystem::path& folder);
enum class IfExists { Ok, Fail };
// Creates one folder with these mode bits (before the umask). An existing one keeps its mode and is no
// error, or with IfExists::Fail fails with EEXIST, as anything else of that name does (a dangling link
// too: it is not followed), so the one mkdir decides whether the folder is new.
FsStatus create_dir(const std::filesystem::path& folder, unsigned mode, IfExists if_exists = IfExists::Ok);
// Creates the file with these mode bits when missing; an existing file is left as it is.
FsStatus create_file(const std::filesystem::path& file, unsigned mode);
// Opens the file `rel` below the existing folder `base` to write from its start (created with mode
// 0644, truncated). Its missing folders are created as make_dirs_beneath does, and no component of
// `rel` is followed through a link (ENOTDIR or ELOOP).
FsResult<UniqueFd> open_for_output_beneath(const std::filesystem::path& base, const std::filesystem::path& rel);

}  // namespace zorv::platform
