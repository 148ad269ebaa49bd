#include "lib/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace veltor {

namespace {

constexpr std::size_t kStackSize = 8 * 1024 * 1024;
// Linux allows 15 bytes for a thread's name.
constexpr char kThreadName[] = "veltor-ctx-init";

struct Job {
  std::function<Result<framework::Context>()> build;
  std::optional<framework::Context> context;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), kThreadName);
  try {
    auto built = job->build();
    if (built) job->context = std::move(built).value();
  } catch (...) {
    // A throwing build is a failed build: the caller reports it.
  }
  return nullptr;
}

}  // namespace

Result<std::optional<framework::Context>> build_on_context_thread(
    std::function<Result<framework::Context>()> build) {
  Job job{std::move(build), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, kStackSize);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    return fail("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)));
  }
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

}  // namespace veltor
