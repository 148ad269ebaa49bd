// The packer's table: every key found at its own slot, nothing else found, identical files
// stored once, damaged streams not found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "context/embedded_assets.hpp"
#include "fixture_table.hpp"
#include "perfect_hash.hpp"

namespace veltor::testing {
namespace {

// Keys run "/file-0.js", "/file-1.js" and so on, with distinct bodies "body 0", "body 1", so no
// two files share storage.
std::vector<tools::SourceFile> numbered_files(std::size_t count) {
  std::vector<tools::SourceFile> files;
  for (std::size_t i = 0; i < count; ++i)
    files.push_back({"/file-" + std::to_string(i) + ".js", bytes_of("body " + std::to_string(i))});
  return files;
}

// Every key found with its own content; each key changed in any one byte (every position,
// a few values) not found.
void expect_exact_lookup(const std::vector<tools::SourceFile>& files) {
  // Packing must succeed and give one entry per file before any lookup is checked.
  auto packed = pack_files(files);
  ASSERT_TRUE(packed);
  const auto& table = packed->table();
  ASSERT_EQ(table.entries.size(), files.size());
  std::set<std::string> keys;
  for (const auto& file : files) keys.insert(file.key);
  for (const auto& file : files) {
    const context::AssetEntry* entry = table.find(file.key);
    ASSERT_NE(entry, nullptr) << file.key;
    EXPECT_EQ(entry->key, file.key);
    // read decompresses the stored body, which must equal the original content.
    EXPECT_EQ(table.read(file.key), file.content) << file.key;
    for (std::size_t at = 0; at < file.key.size(); ++at) {
      // XOR 1 flips the low bit, 0x20 toggles ASCII letter case and 0x80 moves the byte outside
      // ASCII. A variant that is itself another key is skipped because it must be found; for
      // example "/file-0.js" becomes "/file-1.js".
      for (int delta : {1, 0x20, 0x80}) {
        std::string other = file.key;
        other[at] = char(other[at] ^ delta);
        if (keys.count(other)) continue;
        EXPECT_EQ(table.find(other), nullptr) << other;
      }
    }
    // One byte more and one byte fewer must both miss, so a match needs the whole key, not a
    // prefix or a shared slot.
    EXPECT_EQ(table.find(file.key + "x"), nullptr);
    EXPECT_EQ(table.find(file.key.substr(0, file.key.size() - 1)), nullptr);
  }
  // The empty key misses even in a one-entry table.
  EXPECT_EQ(table.find(""), nullptr);
}

TEST(AssetPacker, FindsEveryKeyAndNoOtherForTablesOfManySizes) {
  // Table sizes range from a single key up to 200, and SCOPED_TRACE names the size of a failing
  // run.
  for (std::size_t count : {1u, 2u, 5u, 6u, 33u, 200u}) {
    SCOPED_TRACE(count);
    expect_exact_lookup(numbered_files(count));
  }
}

TEST(AssetPacker, FindsEveryKeyOfTheFixtureSite) {
  const auto files = fixture_files();
  ASSERT_FALSE(files.empty());
  expect_exact_lookup(files);
}

TEST(AssetPacker, EveryKeyHasASlotOfItsOwn) {
  std::vector<std::string> keys;
  for (const auto& file : numbered_files(100)) keys.push_back(file.key);
  auto layout = tools::build_perfect_hash(keys);
  // On failure the layout carries an error whose message is streamed.
  ASSERT_TRUE(layout) << layout.error().message;
  // The test pins the displacement count for 100 keys at 20. 100 distinct values in slot_of means
  // no two keys share a slot.
  EXPECT_EQ(layout->displacements.size(), 20u);
  EXPECT_EQ(std::set<std::size_t>(layout->slot_of.begin(), layout->slot_of.end()).size(), 100u);
  // asset_slot must recompute, from hash_key, the displacements and the key count, the same slot
  // the builder assigned.
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(context::asset_slot(keys[i], layout->hash_key, layout->displacements, keys.size()),
              layout->slot_of[i]);
}

TEST(AssetPacker, RefusesDuplicateKeys) {
  const std::vector<std::string> keys{"/a", "/b", "/a"};
  // A repeated key "/a" makes the build report failure.
  EXPECT_FALSE(tools::build_perfect_hash(keys));
}

TEST(AssetPacker, EmptyTableFindsNothing) {
  // Packing no files still succeeds, and both find and read miss on the resulting empty table.
  auto packed = pack_files({});
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->table().find("/index.html"), nullptr);
  EXPECT_FALSE(packed->table().read("/index.html"));
}

TEST(AssetPacker, StoresIdenticalFilesOnce) {
  auto packed = pack_files({{"/200.html", bytes_of("<!DOCTYPE html>same")},
                            {"/404.html", bytes_of("<!DOCTYPE html>same")},
                            {"/index.html", bytes_of("<!DOCTYPE html>other")},
                            {"/Logo.png", bytes_of("\x89PNG logo")},
                            {"/_app/Logo.abc.png", bytes_of("\x89PNG logo")}});
  ASSERT_TRUE(packed);
  // Two pairs of identical contents leave three stored bodies, and each pair points at one body.
  EXPECT_EQ(packed->packed.bodies.size(), 3u);
  const auto& table = packed->table();
  EXPECT_EQ(table.find("/200.html")->body.data(), table.find("/404.html")->body.data());
  EXPECT_EQ(table.find("/Logo.png")->body.data(), table.find("/_app/Logo.abc.png")->body.data());
  EXPECT_NE(table.find("/200.html")->body.data(), table.find("/index.html")->body.data());
  EXPECT_EQ(table.read("/404.html"), bytes_of("<!DOCTYPE html>same"));
  // file_bytes counts every file's original size, shared or not: 19 + 19 + 20 + 9 + 9 = 76.
  EXPECT_EQ(packed->packed.file_bytes(), 19u + 19u + 20u + 9u + 9u);
}

TEST(AssetPacker, FixtureSiteSharesTheErrorPagesAndTheLogo) {
  auto packed = pack_files(fixture_files());
  ASSERT_TRUE(packed);
  const auto& table = packed->table();
  EXPECT_EQ(table.find("/200.html")->body.data(), table.find("/404.html")->body.data());
  EXPECT_EQ(table.find("/Logo.png")->body.data(),
            table.find("/assets/Logo.fixture.png")->body.data());
  // The fixture site has exactly these two duplicates, so there are two fewer bodies than entries.
  EXPECT_EQ(packed->packed.bodies.size(), packed->packed.entries.size() - 2);
}

TEST(AssetPacker, EmptyFileRoundTrips) {
  auto packed = pack_files({{"/empty.txt", {}}, {"/index.html", bytes_of("<html>")}});
  ASSERT_TRUE(packed);
  // An empty file reads back as present but empty, which differs from the false result for a
  // missing key.
  auto body = packed->table().read("/empty.txt");
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->empty());
}

TEST(AssetPacker, DamagedStreamsAreNotFound) {
  auto packed = pack_files({{"/a.js", bytes_of(std::string(1000, 'a') + "tail")}});
  ASSERT_TRUE(packed);
  const context::AssetEntry& good = *packed->table().find("/a.js");
  // Copies the good compressed bytes so that each case can damage its own copy.
  std::vector<std::uint8_t> body(good.body.begin(), good.body.end());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> body;
    std::uint32_t size;
  };
  std::vector<std::uint8_t> flipped = body;
  flipped[0] ^= 0xff;
  // Three cases break the stream itself. The last two keep it intact but record a size one byte
  // off either way, so decompress_body must also check the decoded length against size.
  const std::vector<Case> cases{
      {"truncated", {body.begin(), body.end() - 2}, good.size},
      {"garbage", bytes_of("not a brotli stream at all"), good.size},
      {"first byte flipped", flipped, good.size},
      {"longer than recorded", body, good.size - 1},
      {"shorter than recorded", body, good.size + 1},
  };
  for (const auto& c : cases) {
    context::AssetEntry entry{"/a.js", c.body, c.size};
    EXPECT_FALSE(context::decompress_body(entry)) << c.name;
  }
  // The undamaged entry still decodes, so each failure above comes from its damage alone.
  EXPECT_TRUE(context::decompress_body(good));
}

TEST(AssetPacker, RefusesTheSameKeyInTwoFolders) {
  // The process id keeps parallel runs apart, and the folder is cleared first in case an earlier
  // run left it.
  const auto root = std::filesystem::temp_directory_path() /
                    ("veltor-packer-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "one" / "sub");
  std::filesystem::create_directories(root / "two" / "sub");
  std::ofstream(root / "one" / "sub" / "x.js") << "1";
  std::ofstream(root / "two" / "sub" / "x.js") << "2";
  std::ofstream(root / "two" / "y.js") << "3";
  const std::vector<std::filesystem::path> both{root / "one", root / "two"};
  // Both folders hold "sub/x.js", so collecting them together fails on the shared key "/sub/x.js".
  EXPECT_FALSE(tools::collect_files(both));
  const std::vector<std::filesystem::path> second{root / "two"};
  // One folder alone yields keys relative to it with a leading "/", nested files included.
  auto files = tools::collect_files(second);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[0].key, "/sub/x.js");
  EXPECT_EQ((*files)[1].key, "/y.js");
  std::filesystem::remove_all(root);
}

// The table compiled into the program: whatever the build packed, every entry is found under
// its key and decompresses to its recorded size.
TEST(AssetPacker, EmbeddedTableFindsAndDecompressesEveryEntry) {
  const context::AssetTable& table = context::embedded_asset_table();
  ASSERT_FALSE(table.entries.empty());
  // find must return the address of this very entry, and read must decode to exactly the recorded
  // size.
  for (const auto& entry : table.entries) {
    EXPECT_EQ(table.find(entry.key), &entry) << entry.key;
    auto body = table.read(entry.key);
    ASSERT_TRUE(body) << entry.key;
    EXPECT_EQ(body->size(), entry.size);
  }
  // These pages and icons must be present in whatever the build packed.
  for (const char* key : {"/index.html", "/fucker/index.html", "/200.html", "/404.html",
                          "/favicon.ico", "/128x128.png"})
    EXPECT_NE(table.find(key), nullptr) << key;
}

}  // namespace
}  // namespace veltor::testing
