#pragma once
// A mutex around a value that remembers when a holder unwound by exception while holding it.
// The database lock reports that as "db lock poisoned" instead of handing out half-updated state.
#include <exception>
#include <expected>
#include <mutex>

namespace zorv::platform {

struct Poisoned {};

template <class T>
class Poisonable {
 public:
  template <class... A>
  explicit Poisonable(A&&... a) : value_(std::forward<A>(a)...) {}

  class Guard {
   public:
    Guard(Guard&& o) noexcept : owner_(o.owner_), lock_(std::move(o.lock_)), exceptions_(o.exceptions_) {
      o.owner_ = nullptr;
    }
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Poisonable;
    explicit Guard(Poisonable* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  std::expected<Guard, Poisoned> lock() {
    Guard g(this);
    if (poisoned_) return std::unexpected(Poisoned{});
    return g;
  }

  // For teardown that must reach the value whatever an earlier holder left behind.
  Guard lock_even_if_poisoned() { return Guard(this); }

  bool is_poisoned() {
    std::lock_guard l(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;
};

}  // namespace zorv::platform
