// The autostart plug-in's page commands answer through the call's reply.
#include <gtest/gtest.h>

#include "framework/invoke.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/executable.hpp"
#include "tray_app.hpp"

namespace veltor {
namespace {

using testing::TrayApp;

// What a reply delivered; answered stays false when the command never replied.
struct Answer {
  bool answered = false;
  bool ok = false;
  Json value;
};

// The reply's callback writes into the local answer by reference, and the answer is returned as it
// stands when invoke returns, so only a reply given during the call shows as answered.
Answer call(TrayApp& t, const std::string& command) {
  Answer answer;
  auto reply = std::make_shared<framework::Reply>([&answer](bool ok, Json value) {
    answer = {true, ok, std::move(value)};
  });
  framework::Invoke invoke(t.app(), "plugin:autostart|" + command, Json::object(), reply);
  // False means the module does not handle this command.
  bool owned = t.app().module("autostart")->invoke(command, invoke);
  EXPECT_TRUE(owned) << command;
  return answer;
}

TEST(AutostartPlugin, PageCommands) {
  TrayApp t;
  struct Step {
    std::string command;
    bool ok;
    Json value;  // for an error: only its kind is checked (a JSON string)
  };
  // The steps share one entry file, so their order matters: disable fails while there is no entry,
  // enabling twice still succeeds, and after a successful disable a second disable fails again.
  const std::vector<Step> steps = {
      {"is_enabled", true, false}, {"disable", false, ""},       {"enable", true, nullptr},
      {"is_enabled", true, true},  {"enable", true, nullptr},    {"disable", true, nullptr},
      {"is_enabled", true, false}, {"disable", false, ""},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + step.command);
    Answer answer = call(t, step.command);
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.ok, step.ok);
    // A success is compared exactly; for a failure only its form is checked, a non-empty string.
    if (step.ok) {
      EXPECT_EQ(answer.value, step.value);
    } else {
      EXPECT_TRUE(answer.value.is_string());
      EXPECT_FALSE(answer.value.get<std::string>().empty());
    }
  }
}

TEST(AutostartPlugin, UnknownCommandIsNotOwned) {
  TrayApp t;
  auto reply = std::make_shared<framework::Reply>([](bool, Json) {});
  framework::Invoke invoke(t.app(), "plugin:autostart|toggle", Json::object(), reply);
  EXPECT_FALSE(t.app().module("autostart")->invoke("toggle", invoke));
  // A command the module does not own leaves the reply unanswered.
  EXPECT_FALSE(reply->answered());
}

TEST(AutostartPlugin, EntryStartsTheRunningExecutable) {
  TrayApp t;
  ASSERT_TRUE(call(t, "enable").ok);
  std::ifstream file(t.entry_file());
  std::stringstream text;
  text << file.rdbuf();
  auto exec = platform::desktop_entry::read_exec_path(text.str());
  ASSERT_TRUE(exec);
  // The path that enable wrote is read back with the same parser and must equal the path of the
  // running test executable.
  EXPECT_EQ(*exec, *platform::executable_path());
}

}  // namespace
}  // namespace veltor
