#pragma once
// Named POSIX shared-memory objects (/dev/shm on Linux).
#include <string>

namespace zorv::platform {

// Removes the name; processes that mapped the object keep their mapping. Missing names are no error.
void unlink_shared_memory(const std::string& name);

}  // namespace zorv::platform
