/*
 * Implements Runtime with two kinds of work and one shared count. Spawned tasks each get a thread
 * and a Task record in tasks_, and later spawns or the destructor join them. Pool jobs go into a
 * queue served by a fixed set of threads. Both kinds raise active_ when started and lower it
 * through finished_one(), which wakes wait_idle().
 */
#include "platform/runtime.h"

namespace zorv::platform {

CancelFlag new_cancel_flag() { return std::make_shared<std::atomic_bool>(false); }

Runtime::Runtime(std::size_t blocking_threads) {
  for (std::size_t i = 0; i < blocking_threads; ++i) {
    pool_.emplace_back([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock l(pool_mutex_);
          pool_cv_.wait(l, [this] { return stopping_ || !pool_jobs_.empty(); });
          // Once stopping_ is set, a pool thread still drains the queue before returning, so a job
          // queued before destruction still runs.
          if (pool_jobs_.empty()) return;
          job = std::move(pool_jobs_.front());
          pool_jobs_.pop_front();
        }
        try {
          job();
        } catch (...) {
        }
        // Releasing the job before finished_one() destroys its captures before active_ drops,
        // matching the rule spawned tasks keep.
        job = nullptr;
        finished_one();
      }
    });
  }
}

void Runtime::join_all_tasks() {
  // A task may start another while we wait, so repeat until none is left.
  for (;;) {
    std::list<std::unique_ptr<Task>> tasks;
    {
      std::lock_guard l(mutex_);
      tasks.swap(tasks_);
    }
    if (tasks.empty()) return;
    for (auto& t : tasks)
      if (t->thread.joinable()) t->thread.join();
  }
}

Runtime::~Runtime() {
  // Tasks are joined before the pool stops, and again after, so a task started meanwhile, such as
  // by a pool job, is also joined.
  join_all_tasks();
  {
    std::lock_guard l(pool_mutex_);
    stopping_ = true;
  }
  pool_cv_.notify_all();
  for (auto& t : pool_)
    if (t.joinable()) t.join();
  join_all_tasks();
}

std::list<std::unique_ptr<Runtime::Task>> Runtime::take_finished_locked() {
  std::list<std::unique_ptr<Task>> finished;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    // The next iterator is saved first because splice moves the node at it into finished.
    auto next = std::next(it);
    if ((*it)->done.load()) finished.splice(finished.end(), tasks_, it);
    it = next;
  }
  return finished;
}

void Runtime::finished_one() {
  {
    std::lock_guard l(mutex_);
    --active_;
  }
  idle_cv_.notify_all();
}

void Runtime::spawn(std::move_only_function<void()> fn) {
  std::list<std::unique_ptr<Task>> finished;
  {
    std::lock_guard l(mutex_);
    finished = take_finished_locked();
    auto task = std::make_unique<Task>();
    Task* raw = task.get();
    ++active_;
    tasks_.push_back(std::move(task));
    raw->thread = std::thread([this, raw, fn = std::move(fn)]() mutable {
      {
        // The task's captures die before it counts as finished, so wait_idle() means "all released".
        auto body = std::move(fn);
        try {
          body();
        } catch (...) {
        }
      }
      finished_one();
      // done is set last, so a task may still be exiting when it is picked up; the join in spawn
      // waits for that.
      raw->done.store(true);
    });
  }
  // Joined outside the lock: a finishing task takes the lock in finished_one().
  for (auto& t : finished)
    if (t->thread.joinable()) t->thread.join();
}

void Runtime::enqueue_blocking(std::function<void()> job) {
  {
    std::lock_guard l(mutex_);
    // active_ rises before the job is queued, so wait_idle() cannot see 0 between queueing and
    // running.
    ++active_;
  }
  {
    std::lock_guard l(pool_mutex_);
    pool_jobs_.push_back(std::move(job));
  }
  pool_cv_.notify_one();
}

std::size_t Runtime::active() const {
  std::lock_guard l(mutex_);
  return active_;
}

bool Runtime::wait_idle(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock l(mutex_);
  if (!timeout) {
    idle_cv_.wait(l, [this] { return active_ == 0; });
    return true;
  }
  return idle_cv_.wait_for(l, *timeout, [this] { return active_ == 0; });
}

}  // namespace zorv::platform
