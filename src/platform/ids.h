#pragma once
// Ids of projects, memories, vault entries and tasks: UUID v4, 36 lower-case characters.
#include <functional>
#include <string>

namespace zorv::platform {

std::string new_uuid_v4();

// Replaces the generator (an empty function restores the random one).
void pin_ids_for_tests(std::function<std::string()> generator);

}  // namespace zorv::platform
