#pragma once
// Paths as the status list shows them, read back into the names git knows. `git status --porcelain`
// puts a name with a space, a quote, a control character or a non-ASCII byte in double quotes with
// C-style escapes, and shows a rename as "old -> new"; the UI sends that same text back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::git {

struct PanelPath {
  std::string old_name;  // a rename's old name; empty otherwise
  std::string name;      // the path, or a rename's new name
  bool is_rename() const { return !old_name.empty(); }
  // The old name (for a rename) and the name, in that order.
  std::vector<std::string> both() const;
};

// Undoes git's quoting of one name: `quoted` must start with '"'; escapes are \a \b \f \n \r \t \v
// \\ \" and three octal digits for a byte. Gives the bytes and sets `consumed` to the length up to
// and including the closing quote; nothing when the text is not such a quoted name.
std::optional<std::string> unquote_c_style(std::string_view quoted, std::size_t& consumed);

// A part in double quotes is unquoted; " -> " outside quotes separates a rename's two names. Any
// other text, a malformed quoted part included, is one plain path taken as it is.
PanelPath read_panel_path(std::string_view text);

}  // namespace zorv::git
