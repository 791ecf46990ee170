#pragma once
// The worker tasks' managed state: cancel flags, pending reply channels and auto-approve flags,
// each map behind its own lock.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime.h"

namespace zorv::worker {

// The user's answer to a waiting worker, or the cancel that wakes it.
struct UserResponse {
  // Cancel never comes from the UI (parse_user_response knows only the other three): worker_cancel
  // sends it, so no rejection text can pass for a cancel.
  enum class Type { Approve, Reject, Answer, Cancel };
  Type type = Type::Approve;
  std::string message{};  // reject
  std::string text{};     // answer
};

using ReplySender = platform::OneShot<UserResponse>::Sender;
using ReplyReceiver = platform::OneShot<UserResponse>::Receiver;
using SharedFlag = std::shared_ptr<std::atomic_bool>;

// The two flags a running task keeps for its whole life.
struct WorkerTaskFlags {
  platform::CancelFlag cancel;
  SharedFlag auto_approve;
};

struct WorkerRuntime {
  std::mutex cancel_mutex;
  std::map<std::string, platform::CancelFlag, std::less<>> cancel_flags;
  std::mutex pending_mutex;
  std::map<std::string, ReplySender, std::less<>> pending;
  std::mutex auto_approve_mutex;
  std::map<std::string, SharedFlag, std::less<>> auto_approve;

  // At shutdown: every task sees its cancel flag and every waiting reply closes, so no task keeps
  // the runtime from joining it while it waits for a user who is gone.
  void cancel_all() {
    {
      std::lock_guard l(cancel_mutex);
      for (auto& [id, flag] : cancel_flags) flag->exchange(true);
    }
    std::map<std::string, ReplySender, std::less<>> dropped;
    {
      std::lock_guard l(pending_mutex);
      dropped.swap(pending);
    }
  }
};

}  // namespace zorv::worker
