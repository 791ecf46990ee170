#pragma once
// Background work: a thread per task (agent runs, builds, set-up tasks), a small blocking pool for
// probes, one-shot channels and shared cancel flags.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorv::platform {

using CancelFlag = std::shared_ptr<std::atomic_bool>;
CancelFlag new_cancel_flag();
inline bool is_cancelled(const CancelFlag& f) { return f && f->load(std::memory_order_acquire); }

class Runtime {
 public:
  explicit Runtime(std::size_t blocking_threads = 4);
  ~Runtime();  // waits for every task; tasks must watch their cancel flags
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts fn on a thread of its own; fn may own move-only values such as a OneShot sender. An
  // exception escaping fn is swallowed (tasks report their own failures through events).
  void spawn(std::move_only_function<void()> fn);

  // Runs fn on the blocking pool.
  template <class F>
  auto spawn_blocking(F fn) -> std::future<decltype(fn())> {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto fut = task->get_future();
    enqueue_blocking([task] { (*task)(); });
    return fut;
  }

  // Tasks started by spawn and not finished yet, plus pool jobs queued or running.
  std::size_t active() const;
  // Waits until active() is 0; false when the time ran out first.
  bool wait_idle(std::optional<std::chrono::milliseconds> timeout);

 private:
  struct Task {
    std::thread thread;
    std::atomic_bool done{false};
  };
  void enqueue_blocking(std::function<void()> job);
  std::list<std::unique_ptr<Task>> take_finished_locked();
  void join_all_tasks();
  void finished_one();

  mutable std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::list<std::unique_ptr<Task>> tasks_;
  std::size_t active_ = 0;

  std::mutex pool_mutex_;
  std::condition_variable pool_cv_;
  std::deque<std::function<void()>> pool_jobs_;
  bool stopping_ = false;
  std::vector<std::thread> pool_;
};

enum class RecvStatus { Value, Closed, Cancelled, TimedOut };

// A channel that carries one value. The sender can tell that the receiver is gone, and the
// receiver can tell that the sender was dropped without sending.
template <class T>
class OneShot {
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& o) noexcept {
      drop();
      s_ = std::move(o.s_);
      return *this;
    }
    ~Sender() { drop(); }
    // False when the receiver is gone or a value was already sent.
    bool send(T v) {
      if (!s_) return false;
      {
        std::lock_guard l(s_->m);
        if (!s_->receiver_alive || s_->value) return false;
        s_->value = std::move(v);
      }
      s_->cv.notify_all();
      return true;
    }
    bool receiver_alive() const {
      if (!s_) return false;
      std::lock_guard l(s_->m);
      return s_->receiver_alive;
    }

   private:
    void drop() {
      if (!s_) return;
      {
        std::lock_guard l(s_->m);
        s_->sender_alive = false;
      }
      s_->cv.notify_all();
      s_.reset();
    }
    std::shared_ptr<Shared> s_;
  };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
      drop();
      s_ = std::move(o.s_);
      return *this;
    }
    ~Receiver() { drop(); }

    // Waits for the value, checking cancel at least every poll interval.
    RecvStatus recv(std::optional<T>& out, const CancelFlag& cancel = nullptr,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                    std::chrono::milliseconds poll = std::chrono::milliseconds(50)) {
      if (!s_) return RecvStatus::Closed;  // a moved-from or default receiver has no sender
      const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                                    : std::chrono::steady_clock::time_point::max();
      std::unique_lock l(s_->m);
      for (;;) {
        if (s_->value) {
          out = std::move(s_->value);
          s_->value.reset();
          return RecvStatus::Value;
        }
        if (!s_->sender_alive) return RecvStatus::Closed;
        if (is_cancelled(cancel)) return RecvStatus::Cancelled;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return RecvStatus::TimedOut;
        s_->cv.wait_until(l, std::min(deadline, now + poll));
      }
    }

   private:
    void drop() {
      if (!s_) return;
      std::lock_guard l(s_->m);
      s_->receiver_alive = false;
    }
    std::shared_ptr<Shared> s_;
  };

  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<Shared>();
    return {Sender(s), Receiver(s)};
  }
};

}  // namespace zorv::platform
