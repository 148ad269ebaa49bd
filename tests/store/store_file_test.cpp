// What lands in "store.bin" and what is read back from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "plugins/store/store_registry.hpp"
#include "store/store_test_support.hpp"

namespace veltor {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

using StoreFileTest = testing::StoreInFolderTest;

struct DamagedCase {
  const char* name;
  std::optional<std::string> contents;  // nullopt: no file at all
};

// The object is one level and each bracket pair one more, so depth 3 gives {"a":[[]]}; the tables
// accept depth 512 and reject 513.
std::string nested_arrays(int depth) {
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Every form that is not one JSON object with only whitespace around it counts as no file.
TEST_F(StoreFileTest, DamagedFileGivesEmptyStoreThatTheNextSaveReplaces) {
  // Each damaged form must open as an empty store, and the next save must overwrite it completely.
  const std::vector<DamagedCase> cases = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"whitespace only", " \t\r\n"},
      {"not JSON", "autostart=true"},
      {"truncated", "{\"autostart\":true,\"data\":\"U2FsdGVk"},
      {"array", "[{\"autostart\":false}]"},
      {"string", "\"autostart\""},
      {"number", "42"},
      {"null", "null"},
      {"text after the object", "{\"autostart\":false} x"},
      {"second object", "{\"autostart\":false}{}"},
      {"NUL after the object", std::string("{\"autostart\":false}\0{", 21)},
      {"byte order mark", "\xEF\xBB\xBF{\"autostart\":false}"},
      {"form feed around", "\f{\"autostart\":false}"},
      {"invalid UTF-8", "{\"autostart\":false,\"data\":\"\xFF\"}"},
      {"lone surrogate escape", "{\"autostart\":false,\"data\":\"\\ud800\"}"},
      {"comment", "/**/{\"autostart\":false}"},
      {"number out of range", "{\"autostart\":false,\"n\":1e400}"},
      {"nested 513 deep", nested_arrays(513)},
      {"nested 100,000 deep", nested_arrays(100000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder and registry per case keep one case's map or file from reaching the next.
    TempDir case_dir;
    StoreRegistry case_registry;
    const auto case_file = case_dir.path() / "store.bin";
    // The missing case writes nothing, so the opening finds no file.
    if (c.contents) write_bytes(case_file, *c.contents);

    auto store = case_registry.open("store.bin", case_dir.path());
    EXPECT_EQ(store->length(), 0u);
    store->set("autostart", true);
    ASSERT_TRUE(store->save().ok());
    // Nothing of the damaged text survives; the file holds only the member set after opening.
    EXPECT_EQ(read_bytes(case_file), "{\"autostart\":true}");
  }
}

TEST_F(StoreFileTest, AcceptedFormsAroundTheObject) {
  // Pairs of file text and what a save writes back. Outer whitespace and inner spaces go, a
  // duplicate key keeps its last value ({"a":1,"a":2} gives {"a":2}), and depth 512 round-trips
  // unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" \t\r\n{\"autostart\":false}\n", "{\"autostart\":false}"},
      {"{ \"autostart\" : false , \"data\" : \"x\" }", "{\"autostart\":false,\"data\":\"x\"}"},
      {"{}", "{}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {nested_arrays(511), nested_arrays(511)},
      {nested_arrays(512), nested_arrays(512)},
  };
  for (const auto& [contents, saved] : cases) {
    SCOPED_TRACE(contents.substr(0, 60));
    TempDir case_dir;
    StoreRegistry case_registry;
    write_bytes(case_dir.path() / "store.bin", contents);
    auto store = case_registry.open("store.bin", case_dir.path());
    // The save runs without any set, so the written text is purely the re-serialised map that was
    // read.
    ASSERT_TRUE(store->save().ok());
    EXPECT_EQ(read_bytes(case_dir.path() / "store.bin"), saved);
  }
}

struct EscapeCase {
  std::string value;
  std::string written;  // the string's form in the file, quotes included
};

std::vector<EscapeCase> control_character_cases() {
  const char* names[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  std::vector<EscapeCase> cases;
  for (int c = 0; c < 32; ++c) {
    // The one-character string constructor is used so that byte 0 yields a string holding a NUL
    // rather than an empty one.
    cases.push_back({std::string(1, static_cast<char>(c)), "\"" + std::string(names[c]) + "\""});
  }
  return cases;
}

TEST_F(StoreFileTest, StringsAreEscapedOnlyWhereJsonRequires) {
  auto cases = control_character_cases();
  // Only the quote and the backslash are escaped; slash, DEL, non-ASCII text and U+2028 are
  // written as their raw bytes.
  const std::vector<EscapeCase> others = {
      {"\"", "\"\\\"\""},
      {"\\", "\"\\\\\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"/", "\"/\""},
      {"\x7f", "\"\x7f\""},
      {"Привет, мир", "\"Привет, мир\""},
      {"✓ Автозапуск", "\"✓ Автозапуск\""},
      {"😀🇷🇺", "\"😀🇷🇺\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
      {"U2FsdGVkX1+/=", "\"U2FsdGVkX1+/=\""},
      {"", "\"\""},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    TempDir case_dir;
    StoreRegistry case_registry;
    auto store = case_registry.open("store.bin", case_dir.path());
    store->set("data", c.value);
    ASSERT_TRUE(store->save().ok());
    EXPECT_EQ(read_bytes(case_dir.path() / "store.bin"), "{\"data\":" + c.written + "}");
    // And the text reads back as the same value.
    StoreRegistry again;
    // A new registry makes this opening read the file again instead of sharing the map that was
    // just saved.
    EXPECT_EQ(again.open("store.bin", case_dir.path())->get("data"), Json(c.value));
  }
}

TEST_F(StoreFileTest, KeysAndNestedValuesAreCompact) {
  auto store = open();
  store->set("k\"\n€", Json::parse(R"({"list":[1,-2,2.5,true,null,"x"],"empty":{},"none":[]})"));
  ASSERT_TRUE(store->save().ok());
  // Keys are escaped like values, there are no spaces, and the nested members come out as empty,
  // list, none, though they were given with list first.
  EXPECT_EQ(read_bytes(file()),
            "{\"k\\\"\\n€\":{\"empty\":{},\"list\":[1,-2,2.5,true,null,\"x\"],\"none\":[]}}");
}

// A native caller can hand over any bytes; the save must neither throw nor write bad UTF-8.
TEST_F(StoreFileTest, InvalidUtf8FromANativeCallerIsWrittenAsReplacementCharacters) {
  auto store = open();
  // The literal is split because a hex escape takes every following hex digit, so "\xFFb" would
  // not be the byte FF followed by 'b'.
  store->set("data", std::string("a\xFF"
                                 "b\xC3"));
  auto saved = store->save();
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  // Each invalid byte, the stray FF and the unfinished lead byte C3 at the end, becomes one
  // U+FFFD, bytes EF BF BD.
  EXPECT_EQ(read_bytes(file()),
            "{\"data\":\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"}");
}

TEST_F(StoreFileTest, MembersNobodyUsesSurviveSaves) {
  // Members the program never sets, with mixed types, nesting and a non-ASCII key.
  const std::string others = R"("other":{"n":[1,2.5,"ü",{"deep":[null]}]},"zzz":null,"число":-7)";
  write_bytes(file(), "{\"autostart\":false,\"data\":\"U2FsdGVkX1abc\"," + others + "}");
  auto store = open();
  store->set("autostart", true);
  ASSERT_TRUE(store->save().ok());
  store->set("data", "U2FsdGVkX1new");
  ASSERT_TRUE(store->save().ok());
  // After two saves the unknown members are unchanged and keep their place after data, the
  // non-ASCII key last.
  EXPECT_EQ(read_bytes(file()), "{\"autostart\":true,\"data\":\"U2FsdGVkX1new\"," + others + "}");
}

TEST_F(StoreFileTest, FileIsReadOnlyAtTheFirstOpening) {
  write_bytes(file(), R"({"autostart":false})");
  auto first = open();
  // Rewritten after the first opening; the second opening must still show the values of the first
  // reading.
  write_bytes(file(), R"({"autostart":true,"data":"x"})");
  auto second = open();
  EXPECT_EQ(second->get("autostart"), Json(false));
  EXPECT_FALSE(second->has("data"));
}

TEST_F(StoreFileTest, SaveLeavesNoTemporaryFileAndWritesThePrivateMode) {
  auto store = open();
  store->set("data", "x");
  ASSERT_TRUE(store->save().ok());
  // A second save replaces an existing file, which must leave no temporary behind either.
  ASSERT_TRUE(store->save().ok());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // The folder holds exactly one entry, so no save temporary remains after either save.
  EXPECT_EQ(names, std::vector<std::string>{"store.bin"});
  // Exactly owner read and write, with no group or other bits.
  EXPECT_EQ(std::filesystem::status(file()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A kill between creating a save's temporary file and renaming it leaves that file: the first
// opening of the store removes such files of its own, and nothing else.
TEST_F(StoreFileTest, FirstOpeningRemovesTheTemporariesOfKilledSaves) {
  namespace fs = std::filesystem;
  enum class Kind { File, Folder, Link, Pipe };
  struct Case {
    std::string name;
    Kind kind;
    bool removed;
  };
  // Only regular files named ".store.bin." plus exactly six letters or digits are removed; a wrong
  // length, a dash, another prefix, or a folder, link or pipe with a valid name stays.
  const std::vector<Case> cases = {
      {".store.bin.Ab3xZ9", Kind::File, true},
      {".store.bin.000000", Kind::File, true},
      {".store.bin.Ab3xZ", Kind::File, false},    // five characters
      {".store.bin.Ab3xZ90", Kind::File, false},  // seven
      {".store.bin.Ab3-Z9", Kind::File, false},
      {"store.bin.Ab3xZ9", Kind::File, false},
      {".store.bin~Ab3xZ9", Kind::File, false},
      {".other.bin.Ab3xZ9", Kind::File, false},
      {".store.bin.Fold3r", Kind::Folder, false},
      {".store.bin.L1nked", Kind::Link, false},
      {".store.bin.P1pe00", Kind::Pipe, false},
  };
  write_bytes(file(), R"({"data":"record"})");
  const auto link_target = dir.path() / "target";
  // Outside the name pattern; checked afterwards to show the link was not followed when its name
  // was looked at.
  write_bytes(link_target, "not ours");
  for (const auto& c : cases) {
    const auto at = dir.path() / c.name;
    switch (c.kind) {
      // Temporaries hold an older record, so reading "record" below shows the opening read
      // store.bin and not one of them.
      case Kind::File: write_bytes(at, R"({"data":"an older record"})"); break;
      case Kind::Folder: fs::create_directory(at); break;
      case Kind::Link: fs::create_symlink(link_target, at); break;
      case Kind::Pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    }
  }

  auto store = open();
  EXPECT_EQ(store->get("data"), Json("record"));
  for (const auto& c : cases) {
    // symlink_status judges a link by itself, so a removed link is told apart from a missing
    // target.
    EXPECT_EQ(fs::symlink_status(dir.path() / c.name).type() == fs::file_type::not_found,
              c.removed)
        << c.name;
  }
  EXPECT_EQ(read_bytes(link_target), "not ours");

  // Later openings share the map and look at the folder no more.
  write_bytes(dir.path() / ".store.bin.Later1", "x");
  // The file is made after the first opening, so if it survives, later openings did not scan the
  // folder again.
  open();
  EXPECT_TRUE(fs::exists(dir.path() / ".store.bin.Later1"));
}

}  // namespace
}  // namespace veltor
