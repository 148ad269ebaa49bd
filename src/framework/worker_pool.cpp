#include "framework/worker_pool.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace veltor::framework {

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> queue;
  std::size_t idle = 0;
  std::size_t threads = 0;
  bool stopping = false;
};

namespace {
// How long a worker beyond the minimum waits for work before it ends.
constexpr auto kExtraWorkerIdle = std::chrono::seconds(10);
}  // namespace

bool WorkerPool::Job::run_once() {
  if (taken_.exchange(true)) return false;
  auto body = std::move(body_);
  try {
    body();
  } catch (...) {
    // A task's failure is its own; whoever ran it goes on with its own work.
  }
  return true;
}

void WorkerPool::worker_loop(std::shared_ptr<State> state, bool permanent) {
  std::unique_lock lock(state->mutex);
  while (true) {
    if (state->queue.empty()) {
      bool woke = !state->stopping;
      if (woke) {
        ++state->idle;
        auto has_work = [&] { return !state->queue.empty() || state->stopping; };
        if (permanent) {
          state->wake.wait(lock, has_work);
        } else {
          woke = state->wake.wait_for(lock, kExtraWorkerIdle, has_work);
        }
        --state->idle;
      }
      if (!woke || (state->stopping && state->queue.empty())) {
        --state->threads;
        return;
      }
      continue;
    }
    auto next = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    next->run_once();  // does nothing when a waiter has run it already
    next.reset();
    lock.lock();
  }
}

WorkerPool::WorkerPool(std::size_t min_workers)
    : state_(std::make_shared<State>()),
      min_workers_(std::clamp<std::size_t>(min_workers, 2, kMaxWorkers)) {
  std::lock_guard lock(state_->mutex);
  for (std::size_t i = 0; i < min_workers_; ++i) {
    std::thread(worker_loop, state_, true).detach();
    ++state_->threads;
  }
}

WorkerPool::~WorkerPool() {
  // Workers are detached and share the state: running tasks finish on their own and nobody
  // waits for them, so the program can exit while a long probe is still under way.
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_all();
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

void WorkerPool::queue(std::shared_ptr<Job> job) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(job));
  // Each idle worker already has a queued task to take: one more is needed, if the cap allows.
  if (state_->idle < state_->queue.size() && state_->threads < kMaxWorkers) {
    try {
      std::thread(worker_loop, state_, false).detach();
      ++state_->threads;
      return;
    } catch (const std::system_error&) {
      // No thread to be had just now: the task waits for one of the workers there are.
    }
  }
  state_->wake.notify_one();
}

}  // namespace veltor::framework
