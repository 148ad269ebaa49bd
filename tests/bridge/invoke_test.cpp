// Taking arguments out of a call, and the application's own command set.
#include "bridge_fixture.hpp"
#include "lib/handle_invoke.hpp"

namespace veltor::testing {
namespace {

// Builds Invoke objects directly, so argument extraction is tested without posting a message
// through the bridge.
class InvokeTest : public BridgeFixture {
 protected:
  // Wraps a command name and body in an Invoke against the fixture's app. The reply callback
  // throws away whatever it is sent, because these tests read what the extraction returns, not
  // what is replied.
  framework::Invoke make(std::string command, std::variant<Json, framework::Bytes> body) {
    auto reply = std::make_shared<framework::Reply>([](bool, Json) {});
    return framework::Invoke(*app_, std::move(command), std::move(body), reply);
  }
};

TEST_F(InvokeTest, ArgumentExtractionTexts) {
  // Each case is read through string_arg when as_string is set and through arg otherwise. When
  // value is empty the call must fail, and its message must equal error exactly.
  struct Case {
    std::variant<Json, framework::Bytes> body;
    bool as_string;
    std::optional<Json> value;  // none: an error with `error`
    std::string error;
  };
  const std::string bytes_error =
      "invalid args `uuid` for command `fuck_discord`: command fuck_discord expected a value for "
      "key uuid but the IPC call used a bytes payload";
  const std::string missing =
      "invalid args `uuid` for command `fuck_discord`: command fuck_discord missing required key "
      "uuid";
  const std::string wrong_type = "invalid args `uuid` for command `fuck_discord`: ";
  // The two readers differ. arg accepts any JSON value under the key, null and objects included.
  // string_arg passes on the JSON library's type error for a number, null or array. Lookup is case
  // sensitive, so "Uuid" counts as missing. A null or array body also counts as missing the key.
  // Any bytes body, even an empty one, gets the bytes-payload message.
  const Case cases[] = {
      {Json{{"uuid", "u-1"}}, true, Json("u-1"), ""},
      {Json{{"uuid", ""}}, true, Json(""), ""},
      {Json{{"uuid", "u"}, {"handle", 5}, {"extra", true}}, true, Json("u"), ""},
      {framework::Bytes{1, 2}, true, std::nullopt, bytes_error},
      {framework::Bytes{}, false, std::nullopt, bytes_error},
      {Json::object(), true, std::nullopt, missing},
      {Json::object(), false, std::nullopt, missing},
      {Json(nullptr), false, std::nullopt, missing},
      {Json::array({"uuid"}), false, std::nullopt, missing},
      {Json{{"Uuid", "u"}}, true, std::nullopt, missing},
      {Json{{"uuid", 5}}, true, std::nullopt,
       wrong_type + "[json.exception.type_error.302] type must be string, but is number"},
      {Json{{"uuid", nullptr}}, true, std::nullopt,
       wrong_type + "[json.exception.type_error.302] type must be string, but is null"},
      {Json{{"uuid", {1}}}, true, std::nullopt,
       wrong_type + "[json.exception.type_error.302] type must be string, but is array"},
      // Any JSON value is an argument, null included.
      {Json{{"uuid", nullptr}}, false, Json(nullptr), ""},
      {Json{{"uuid", {{"a", 1}}}}, false, Json({{"a", 1}}), ""},
  };
  for (const auto& c : cases) {
    auto invoke = make("fuck_discord", c.body);
    // string_arg yields a plain string, so it is wrapped back into Json. That lets both readers be
    // compared against the same expected value.
    Result<Json> got = c.as_string ? [&]() -> Result<Json> {
      auto s = invoke.string_arg("uuid");
      if (!s) return s.error();
      return Json(*s);
    }()
                                   : invoke.arg("uuid");
    if (c.value) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(*got, *c.value);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message, c.error);
    }
  }
}

// Installs the application's handle_invoke as the invoke handler, so calls reach its command set
// and not only the framework modules.
class CommandSetTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    app_->set_invoke_handler(handle_invoke);
  }
  // Posts a raw message that carries the bridge key and a bytes field instead of a payload, which
  // call() cannot produce. settle lets the reply arrive before the outcome is read.
  Outcome post_bytes(const std::string& cmd) {
    auto outcome = post(Json{{"key", app_->bridge().key()}, {"cmd", cmd}, {"bytes", {1}}}.dump());
    settle(outcome);
    return outcome;
  }
};

// Every error here comes before a body would run, so nothing is started.
TEST_F(CommandSetTest, ArgumentErrorsOfTheCommandSet) {
  EXPECT_EQ(call("start_checker").error(),
            "invalid args `configToCheck` for command `start_checker`: command start_checker "
            "missing required key configToCheck");
  // Key matching is exact: "configtocheck" differs from configToCheck only in case and is still
  // reported as missing.
  EXPECT_EQ(call("start_checker", {{"configtocheck", 1}}).error(),
            "invalid args `configToCheck` for command `start_checker`: command start_checker "
            "missing required key configToCheck");
  EXPECT_EQ(post_bytes("start_checker").error(),
            "invalid args `configToCheck` for command `start_checker`: command start_checker "
            "expected a value for key configToCheck but the IPC call used a bytes payload");
  // Another key in the payload does not stand in for the required uuid.
  EXPECT_EQ(call("fuck_discord", {{"handle", "x"}}).error(),
            "invalid args `uuid` for command `fuck_discord`: command fuck_discord missing "
            "required key uuid");
  EXPECT_EQ(call("fuck_discord", {{"uuid", 5}}).error(),
            "invalid args `uuid` for command `fuck_discord`: [json.exception.type_error.302] type "
            "must be string, but is number");
  EXPECT_EQ(post_bytes("fuck_discord").error(),
            "invalid args `uuid` for command `fuck_discord`: command fuck_discord expected a "
            "value for key uuid but the IPC call used a bytes payload");
}

// Lookup does no case folding, trimming or prefix matching. Each near miss, and the empty name,
// gets "Command <name> not found".
TEST_F(CommandSetTest, NamesAreComparedExactly) {
  for (std::string name : {"Disable_method", "disable_methodx", "disable_metho", "",
                           "ZAPRET_METHOD", "start_checker ", " fuck_discord", "restart"}) {
    EXPECT_EQ(call(name).error(), "Command " + name + " not found") << name;
  }
}

}  // namespace
}  // namespace veltor::testing
