// JSON text from outside: the nesting bound holds before any value is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_parse.hpp"

namespace veltor {
namespace {

using State = JsonReading::State;

// arrays(3) is "[[[]]]", three levels deep.
std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// objects(2) is {"a":{"a":1}}: two levels of objects around a scalar.
std::string objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(ReadJson, NestingUpToTheBoundIsReadAndBeyondItIsRefused) {
  struct Case {
    const char* name;
    std::string text;
    int envelope_levels;
    State state;
  };
  // The bound is 512 levels plus envelope_levels, so 513 passes with one envelope level and 514
  // does not. The deep member sits 514 levels down: the outer array, the object, then 512 arrays.
  // A text that is never closed counts as NotJson, not TooDeep.
  const std::vector<Case> cases = {
      {"arrays 511 deep", arrays(511), 0, State::Value},
      {"arrays 512 deep", arrays(512), 0, State::Value},
      {"arrays 513 deep", arrays(513), 0, State::TooDeep},
      {"objects 512 deep", objects(512), 0, State::Value},
      {"objects 513 deep", objects(513), 0, State::TooDeep},
      {"a deep member beside shallow ones", "[1,{\"b\":" + arrays(512) + "},2]", 0, State::TooDeep},
      {"100,000 deep", arrays(100000), 0, State::TooDeep},
      {"100,000 deep and never closed", std::string(100000, '['), 0, State::NotJson},
      {"brackets inside a string are text", "[\"" + std::string(1000, '[') + "\"]", 0, State::Value},
      {"an envelope level: 513 deep", arrays(513), 1, State::Value},
      {"an envelope level: 514 deep", arrays(514), 1, State::TooDeep},
      {"a scalar", "7", 0, State::Value},
      {"not JSON", "[1,", 0, State::NotJson},
      {"text after the value", "[] []", 0, State::NotJson},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonReading reading = read_json(c.text, c.envelope_levels);
    EXPECT_EQ(reading.state, c.state);
    if (c.state == State::Value) {
      // Only for values: the result must match what Json::parse builds from the same text.
      EXPECT_EQ(reading.value.dump(), Json::parse(c.text).dump());
    }
  }
}

// What a wire format needs to answer a refused message: its outer members.
TEST(ReadJson, ATooDeepTextKeepsItsOuterMembers) {
  // The outer members come before a payload far beyond the bound.
  const std::string text = R"({"key":"k","cmd":"c","payload":)" + arrays(100000) + "}";
  JsonReading reading = read_json(text, 1);
  ASSERT_EQ(reading.state, State::TooDeep);
  // Even when the text is refused, the value keeps the members read at the top level.
  EXPECT_EQ(reading.value.at("key"), "k");
  EXPECT_EQ(reading.value.at("cmd"), "c");
}

TEST(ParseJson, SaysWhyThereIsNoValue) {
  auto deep = parse_json(arrays(513));
  ASSERT_FALSE(deep.ok());
  // Messages are compared exactly.
  EXPECT_EQ(deep.error().message, "JSON text nested deeper than 512 levels");
  auto broken = parse_json("{\"a\":");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, "not JSON text");
  // Whitespace around the value is accepted.
  auto fine = parse_json(" {\"a\":[1]}\n");
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(*fine, Json({{"a", {1}}}));
}

TEST(JsonDepth, CountsLevelsOfArraysAndObjects) {
  EXPECT_EQ(json_depth(Json(5)), 0);
  EXPECT_EQ(json_depth(Json::array()), 1);
  // Depth 4 comes from the outer array, then [[{}]], [{}] and {}; the scalar 3 adds none.
  EXPECT_EQ(json_depth(Json::parse(R"([[],[[{}]],3])")), 4);
  // The outer object, "a"'s object and "b"'s array give 3 levels.
  EXPECT_EQ(json_depth(Json::parse(R"({"a":{"b":[1]},"c":2})")), 3);
  EXPECT_EQ(json_depth(*parse_json(arrays(512))), 512);
}

}  // namespace
}  // namespace veltor
