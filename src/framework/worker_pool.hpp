#pragma once
// The asynchronous run time: a multi-threaded worker pool of at most `kMaxWorkers` threads.
// It keeps `min_workers` threads and starts another, up to the cap, whenever a task is queued
// while no worker is idle; beyond the cap tasks wait in the queue, in order. Extra workers end
// after a while without work. Thread-safe.
//
// A body may wait for a task it queued itself (a launcher waits for its writer) without ever
// deadlocking the pool, however busy: waiting on a `Task` that no worker has taken yet runs it
// on the waiting thread instead.
#include <atomic>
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
  // A figure of ours: enough for every command the page can have under way at once, small
  // enough that a burst of calls queues instead of using up the machine's threads.
  static constexpr std::size_t kMaxWorkers = 32;

  // One queued body, run once by whoever takes it first: a worker or a waiter.
  class Job {
   public:
    explicit Job(std::function<void()> body) : body_(std::move(body)) {}
    // Runs the body unless it has been taken already; true when it ran here.
    bool run_once();

   private:
    std::atomic<bool> taken_{false};
    std::function<void()> body_;
  };

  // The result of `run`.
  template <class R>
  class Task {
   public:
    Task(std::shared_ptr<Job> job, std::future<R> result)
        : job_(std::move(job)), result_(std::move(result)) {}
    // Until the task has ended; a task that no worker has taken yet runs here.
    void wait() {
      job_->run_once();
      result_.wait();
    }
    // Its result, or the exception it ended with.
    R get() {
      wait();
      return result_.get();
    }

   private:
    std::shared_ptr<Job> job_;
    std::future<R> result_;
  };

  explicit WorkerPool(std::size_t min_workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; nothing holds or cancels it. An exception leaving the task is swallowed.
  void spawn(std::function<void()> task) { queue(std::make_shared<Job>(std::move(task))); }

  // Queues a task and gives a handle to wait for its result.
  template <class F>
  auto run(F f) -> Task<decltype(f())> {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto result = task->get_future();
    auto job = std::make_shared<Job>([task] { (*task)(); });
    queue(job);
    return Task<R>(std::move(job), std::move(result));
  }

  std::size_t min_workers() const { return min_workers_; }
  // Worker threads alive now.
  std::size_t threads() const;

 private:
  struct State;
  void queue(std::shared_ptr<Job> job);
  static void worker_loop(std::shared_ptr<State> state, bool permanent);
  std::shared_ptr<State> state_;
  std::size_t min_workers_;
};

}  // namespace veltor::framework
