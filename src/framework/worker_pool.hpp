#pragma once
// The asynchronous run time: a multi-threaded worker pool. It keeps at least `min_workers`
// threads and starts another whenever a task is queued while no worker is idle, so a task that
// blocks waiting for another task of the pool (a launcher waiting for its writer) can never
// starve it. Extra workers end after a while without work. Thread-safe.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace veltor::framework {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t min_workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; nothing holds or cancels it. An exception leaving the task is swallowed.
  void spawn(std::function<void()> task);

  // Queues a task and gives a future for its result (the exception, if it throws).
  template <class F>
  auto run(F f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto future = task->get_future();
    spawn([task] { (*task)(); });
    return future;
  }

  std::size_t min_workers() const { return min_workers_; }

 private:
  struct State;
  static void worker_loop(std::shared_ptr<State> state, bool permanent);
  std::shared_ptr<State> state_;
  std::size_t min_workers_;
};

}  // namespace veltor::framework
