#pragma once
// Repair rounds: the failures of an execution handed to the agent worker, which runs inside the
// run's own task with automatic approval and edits the application code.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "test_agent/executor.h"
#include "test_agent/options.h"
#include "test_agent/run.h"

namespace zorv::test_agent {

inline constexpr unsigned kMaxRepairRounds = 3;

// "TestBug", "CodeBug", "EnvironmentBug", "Flaky".
std::string_view failure_kind_name(FailureType t);

// The fixed instructions, then "{n}. [{kind}] {test} ({file}): {first 600 characters}" per failure.
std::string repair_prompt(const std::vector<TestFailure>& failures);

// One round (events 15 and 16): the worker runs under a new task id in the chat "qa-{run id}".
// A failed worker round is reported and is no error; the error is Cancelled when the run's flag was
// set during the pause or the round (the round's worker is then cancelled as worker_cancel does).
Status run_repair_round(const TestAgentServices& services, const TestRunInputs& in, unsigned round,
                        const std::vector<TestFailure>& failures, const TestAgentOptions& options);

}  // namespace zorv::test_agent
