#pragma once
// The running function-calling agent tasks: task id to cancel flag.
#include "platform/cancel_map.h"

namespace zorv::agent {

struct AgentTaskRuntime : platform::CancelFlagMap {};

}  // namespace zorv::agent
