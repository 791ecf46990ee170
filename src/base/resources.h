#pragma once
// Long fixed texts (prompt sections, templates) compiled into the program from resources/, byte for
// byte. Names are paths under resources/, such as "worker/tool_use.txt".
#include <optional>
#include <span>
#include <string_view>

namespace zorv {

struct Resource {
  std::string_view name;
  std::string_view bytes;
};

// Every embedded resource, sorted by name.
std::span<const Resource> all_resources();

std::optional<std::string_view> find_resource(std::string_view name);
// The resource's bytes; an unknown name is a programming error and gives the empty text.
std::string_view resource_text(std::string_view name);

}  // namespace zorv
