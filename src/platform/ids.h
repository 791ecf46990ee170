#pragma once
// Ids of projects, memories, vault entries and tasks: UUID v4, 36 lower-case characters.
#include <string>

namespace zorv::platform {

std::string new_uuid_v4();

}  // namespace zorv::platform
