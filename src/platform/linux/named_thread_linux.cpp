/*
 * Runs a job on a new thread with a chosen name and stack size, then blocks until it finishes. The
 * name and job reach the thread in a Job record on the caller's stack, which stays alive because
 * pthread_join waits for the thread.
 */
#include <pthread.h>

#include <cstring>

#include "platform/named_thread.hpp"

namespace veltor::platform {

namespace {

struct Job {
  std::string name;
  std::function<void()> run;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  // The name is cut to 15 bytes because Linux keeps no more than that.
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  job->run();
  return nullptr;
}

}  // namespace

Result<void> run_on_named_thread(const std::string& name, std::size_t stack_size,
                                 std::function<void()> job) {
  Job state{name, std::move(job)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, run_job, &state);
  pthread_attr_destroy(&attr);
  if (error != 0) return fail(std::strerror(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace veltor::platform
