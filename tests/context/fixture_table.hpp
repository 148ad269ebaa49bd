#pragma once
// Asset tables for the tests, packed by the real packer: from the committed fixture site and
// the artwork output (as the build without node packs them), or from files listed in a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asset_pack.hpp"

namespace veltor::testing {

struct TestTable {
  tools::PackedTable packed;
  std::unique_ptr<tools::PackedTableView> view;
  const context::AssetTable& table() const { return view->table(); }
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Quality 5: the tests check the layout, not the ratio, and stay fast.
inline std::unique_ptr<TestTable> pack_files(const std::vector<tools::SourceFile>& files) {
  auto packed = tools::pack(files, 5);
  if (!packed) {
    ADD_FAILURE() << packed.error().message;
    return nullptr;
  }
  auto out = std::make_unique<TestTable>();
  out->packed = std::move(*packed);
  out->view = std::make_unique<tools::PackedTableView>(out->packed);
  return out;
}

inline std::vector<tools::SourceFile> fixture_files() {
  const std::vector<std::filesystem::path> folders{VELTOR_FIXTURE_SITE, VELTOR_ARTWORK_DIR};
  auto files = tools::collect_files(folders);
  if (!files) {
    ADD_FAILURE() << files.error().message;
    return {};
  }
  return std::move(*files);
}

}  // namespace veltor::testing
