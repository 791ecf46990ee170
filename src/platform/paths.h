#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace zorv::platform {

// The per-user data folder for this application: $XDG_DATA_HOME (or ~/.local/share when unset or
// relative, the home folder being home_dir or else the account's) joined with the application
// identifier. Nothing when no home or no identifier is known.
std::optional<std::filesystem::path> app_data_dir(std::string_view app_identifier);

// The user's home folder, the one look-up every caller uses: $HOME, else $USERPROFILE. A value that
// is empty, relative or not valid text counts as unset: the folder is used as a base for created
// folders and goes back to the UI as text.
std::optional<std::filesystem::path> home_dir();

// The value of an environment variable, nothing when unset.
std::optional<std::string> env_var(const char* name);

}  // namespace zorv::platform
