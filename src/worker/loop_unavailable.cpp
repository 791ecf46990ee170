// Stands in for the agent loop until it is built: every task ends with this error instead of running.
// Delete this file when the loop's own definition lands.
#include "worker/loop.h"

namespace zorv::worker {

Status worker_loop(const WorkerConfig&, bool, bool, AppContext&, const std::string&, const platform::CancelFlag&,
                   const SharedFlag&, const std::string&, const std::string&, const std::string&) {
  return fail("The agent loop is not available in this build.");
}

}  // namespace zorv::worker
