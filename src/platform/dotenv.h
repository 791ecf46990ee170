#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::platform {

struct DotenvEntry {
  std::string name;
  std::string value;
  bool operator==(const DotenvEntry&) const = default;
};

// The variables of a `.env` text in file order, up to the first line that ends loading (not UTF-8,
// a quote that never closes, a malformed line, a value holding a NUL). $NAME and ${NAME} take the
// environment's value, else the value an earlier line gave. Sets nothing.
std::vector<DotenvEntry> parse_dotenv(std::string_view text);

// Finds the nearest `.env` from start upwards and loads it into the process environment. Variables
// already set keep their values; the first error (no file, unreadable, malformed line) ends loading
// quietly, keeping what earlier lines set. Returns the file that was read, if any.
std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start);

}  // namespace zorv::platform
