#pragma once
// Turns folders of interface files into an asset table: Brotli bodies, identical files stored
// once, laid out in perfect-hash order, and rendered as a C++ source.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "context/asset_table.hpp"
#include "base/result.hpp"

namespace veltor::tools {

struct SourceFile {
  std::string key;  // "/" + the path below its folder, "/" between names
  std::vector<std::uint8_t> content;
};

struct PackedEntry {
  std::string key;
  std::size_t body = 0;  // index into PackedTable::bodies
  std::uint32_t size = 0;
};

struct PackedTable {
  std::uint64_t hash_key = 0;
  std::vector<context::Displacement> displacements;
  std::vector<PackedEntry> entries;               // in slot order
  std::vector<std::vector<std::uint8_t>> bodies;  // distinct Brotli streams

  std::uint64_t stored_bytes() const;
  std::uint64_t file_bytes() const;
};

// Every regular file below each folder, sorted by key. Fails when two folders hold the same
// key or a file cannot be read.
Result<std::vector<SourceFile>> collect_files(std::span<const std::filesystem::path> folders);

// Compresses each distinct content once (in parallel) at `quality` (0..11).
Result<PackedTable> pack(std::span<const SourceFile> files, int quality);

// The C++ source that defines context::embedded_asset_table() over the table.
std::string render_source(const PackedTable& table);

// A lookup table over a packed table, as the program sees the embedded one; `packed` must
// outlive it.
class PackedTableView {
 public:
  explicit PackedTableView(const PackedTable& packed);
  PackedTableView(const PackedTableView&) = delete;
  PackedTableView& operator=(const PackedTableView&) = delete;
  const context::AssetTable& table() const { return table_; }

 private:
  std::vector<context::AssetEntry> entries_;
  context::AssetTable table_;
};

}  // namespace veltor::tools
