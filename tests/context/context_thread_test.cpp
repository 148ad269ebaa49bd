// The context is built on a thread of its own: named, with an 8 MiB stack, and a build that
// fails or throws there comes back as nothing rather than ending the program.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "lib/context_thread.hpp"

namespace veltor {
namespace {

// New threads get 1 MiB unless they ask for more, so the 8 MiB cannot come from the default,
// which is 8 MiB on many systems.
class SmallDefaultStack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pthread_getattr_default_np(&saved_), 0);
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 1024 * 1024);
    ASSERT_EQ(pthread_setattr_default_np(&small), 0);
    pthread_attr_destroy(&small);
  }
  void TearDown() override {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  pthread_attr_t saved_;
};

TEST_F(SmallDefaultStack, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  const auto caller = std::this_thread::get_id();
  bool own_thread = false;
  std::string name;
  std::size_t stack = 0;
  auto built = build_on_context_thread([&]() -> Result<framework::Context> {
    own_thread = std::this_thread::get_id() != caller;
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    framework::Context context;
    context.identifier = "built there";
    return context;
  });
  ASSERT_TRUE(built) << built.error().message;
  ASSERT_TRUE(built->has_value());
  EXPECT_EQ((*built)->identifier, "built there");
  EXPECT_TRUE(own_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_NE(name.find("veltor"), std::string::npos) << name;
}

TEST(ContextThread, AFailedOrThrowingBuildGivesNothing) {
  const std::function<Result<framework::Context>()> builds[] = {
      []() -> Result<framework::Context> { return fail("no context"); },
      []() -> Result<framework::Context> { throw std::runtime_error("thrown"); },
      []() -> Result<framework::Context> { throw 7; },
  };
  for (const auto& build : builds) {
    auto built = build_on_context_thread(build);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_FALSE(built->has_value());
  }
}

}  // namespace
}  // namespace veltor
