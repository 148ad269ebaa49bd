// Saves from several threads while others set values: every file a save leaves parses, no
// save ever writes an older state than the one before it, and the last save holds the final
// map.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plugins/store/store_registry.hpp"
#include "store/store_test_support.hpp"

namespace veltor {
namespace {

using testing::read_bytes;
using testing::TempDir;

TEST(StoreConcurrency, SavesWhileSettingAlwaysLeaveAWholeAndOrderedFile) {
  TempDir dir;
  StoreRegistry registry;
  const auto file = dir.path() / "store.bin";
  constexpr int kSetters = 4;
  constexpr int kSavers = 4;
  constexpr int kSetsEach = 3000;

  // Several openings at once still give one map.
  std::vector<std::shared_ptr<Store>> handles(kSetters + kSavers);
  {
    std::vector<std::jthread> openers;
    for (auto& handle : handles) {
      openers.emplace_back([&] { handle = registry.open("store.bin", dir.path()); });
    }
  }
  for (const auto& handle : handles) ASSERT_EQ(handle, handles.front());

  std::atomic<bool> setting{true};
  std::atomic<int> failed_saves{0};
  std::atomic<int> saves{0};
  std::vector<std::string> bad_files;
  std::atomic<int> reads{0};
  int regressions = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kSetters; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 1; i <= kSetsEach; ++i) handles[t]->set("t" + std::to_string(t), i);
      });
    }
    for (int t = 0; t < kSavers; ++t) {
      threads.emplace_back([&, t] {
        while (setting) {
          if (!handles[kSetters + t]->save()) ++failed_saves;
          ++saves;
        }
      });
    }
    // Each setter's counter only grows, so a later file never holds a smaller one.
    threads.emplace_back([&] {
      std::map<std::string, int> last;
      while (setting) {
        auto text = read_bytes(file);
        if (!text) continue;
        ++reads;
        Json stored = Json::parse(*text, nullptr, false);
        if (!stored.is_object()) {
          bad_files.push_back(text->substr(0, 80));
          continue;
        }
        for (auto& [key, value] : stored.items()) {
          if (value.get<int>() < last[key]) ++regressions;
          last[key] = value.get<int>();
        }
      }
    });
    for (int t = 0; t < kSetters; ++t) threads[t].join();
    // On a busy machine the setters can finish before the reader has seen a file; keep the
    // savers and the reader going until it has (bounded, so a broken save still ends the test).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reads.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    setting = false;
  }
  EXPECT_EQ(failed_saves, 0);
  EXPECT_TRUE(bad_files.empty()) << bad_files.front();
  EXPECT_EQ(regressions, 0);
  EXPECT_GT(saves, 0);
  EXPECT_GT(reads, 0);

  ASSERT_TRUE(handles.back()->save().ok());
  EXPECT_EQ(read_bytes(file), R"({"t0":3000,"t1":3000,"t2":3000,"t3":3000})");
  std::printf("store concurrency test: %d saves, %d file reads\n", saves.load(), reads.load());
}

}  // namespace
}  // namespace veltor
