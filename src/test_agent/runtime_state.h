#pragma once
// The running test-agent runs: task id to cancel flag.
#include "platform/cancel_map.h"

namespace zorv::test_agent {

struct TestAgentRuntime : platform::CancelFlagMap {};

}  // namespace zorv::test_agent
