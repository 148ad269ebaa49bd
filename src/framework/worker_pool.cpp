#include "framework/worker_pool.hpp"

#include <chrono>
#include <thread>

namespace veltor::framework {

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {
// How long a worker beyond the minimum waits for work before it ends.
constexpr auto kExtraWorkerIdle = std::chrono::seconds(10);
}  // namespace

void WorkerPool::worker_loop(std::shared_ptr<State> state, bool permanent) {
  std::unique_lock lock(state->mutex);
  while (true) {
    if (state->queue.empty()) {
      if (state->stopping) return;
      ++state->idle;
      auto has_work = [&] { return !state->queue.empty() || state->stopping; };
      bool woke = true;
      if (permanent) {
        state->wake.wait(lock, has_work);
      } else {
        woke = state->wake.wait_for(lock, kExtraWorkerIdle, has_work);
      }
      --state->idle;
      if (!woke) return;
      continue;
    }
    auto next = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    try {
      next();
    } catch (...) {
      // A task's failure is its own; the worker goes on serving others.
    }
    lock.lock();
  }
}

WorkerPool::WorkerPool(std::size_t min_workers)
    : state_(std::make_shared<State>()), min_workers_(min_workers < 2 ? 2 : min_workers) {
  for (std::size_t i = 0; i < min_workers_; ++i) {
    std::thread(worker_loop, state_, true).detach();
  }
}

WorkerPool::~WorkerPool() {
  // Workers are detached and share the state: running tasks finish on their own and nobody
  // waits for them, so the program can exit while a long probe is still under way.
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_all();
}

void WorkerPool::spawn(std::function<void()> task) {
  bool grow = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    // Each idle worker already has a queued task to take: one more is needed.
    grow = state_->idle < state_->queue.size();
    if (!grow) state_->wake.notify_one();
  }
  if (grow) std::thread(worker_loop, state_, false).detach();
}

}  // namespace veltor::framework
