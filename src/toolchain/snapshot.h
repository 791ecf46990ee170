#pragma once
// The cached toolchain probe: which tools this machine has, stored under `env.snapshot.v2`, and the
// KNOWN ENVIRONMENT block of the worker's system prompt built from it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/state.h"

namespace zorv::toolchain {

struct ToolFact {
  std::string name;
  bool present = false;
  std::optional<std::string> version;
  std::optional<std::string> path;
};

struct EnvSnapshot {
  std::vector<ToolFact> tools;
  std::uint64_t captured_at = 0;  // whole seconds since 1970
};

inline constexpr std::string_view kEnvSnapshotKey = "env.snapshot.v2";
// A snapshot older than this many seconds is probed again.
inline constexpr std::uint64_t kSnapshotMaxAgeSecs = 86400;

void to_json(Json& j, const ToolFact& f);
void to_json(Json& j, const EnvSnapshot& s);

// Strict reading: `tools` and `captured_at`, and `name` and `present` in every tool, are required;
// anything that does not read gives none.
std::optional<EnvSnapshot> parse_env_snapshot(std::string_view text);

// A failed write is ignored: the snapshot is a cache.
void save_env_snapshot(AppState& state, const EnvSnapshot& snapshot);
// None when unreadable, absent or not a snapshot.
std::optional<EnvSnapshot> load_env_snapshot(AppState& state);

// Stale when missing or older than a day; a stamp in the future counts as age 0.
bool is_stale(const std::optional<EnvSnapshot>& snapshot, std::uint64_t now_secs);

// The block for the given facts (header and one line per fact); empty for no facts.
std::string format_environment_block(const std::vector<ToolFact>& facts);

// Facts found by looking at the file system only, for when no snapshot exists yet.
std::vector<ToolFact> quick_tool_facts();

}  // namespace zorv::toolchain
