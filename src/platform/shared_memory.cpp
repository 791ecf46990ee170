/*
 * Removes a named POSIX shared-memory object, ignoring shm_unlink's result.
 */
#include "platform/shared_memory.h"

#include <sys/mman.h>

namespace zorv::platform {

void unlink_shared_memory(const std::string& name) { (void)::shm_unlink(name.c_str()); }

}  // namespace zorv::platform
