#pragma once
#include <filesystem>
#include <optional>

namespace zorv::platform {

// Finds the nearest `.env` from start upwards and loads it into the process environment. Variables
// already set keep their values; the first error (no file, unreadable, malformed line) ends loading
// quietly, keeping what earlier lines set. Returns the file that was read, if any.
std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start);

}  // namespace zorv::platform
