#include "context/asset_table.hpp"

#include <brotli/decode.h>

namespace veltor::context {

const AssetEntry* AssetTable::find(std::string_view key) const {
  if (entries.empty() || displacements.empty()) return nullptr;
  const AssetEntry& entry = entries[asset_slot(key, hash_key, displacements, entries.size())];
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return decompress_body(*entry);
}

std::optional<std::vector<std::uint8_t>> decompress_body(const AssetEntry& entry) {
  std::vector<std::uint8_t> out(entry.size);
  std::size_t produced = out.size();
  // One call into a buffer of the known size: a stream that needs more room, ends early or is
  // malformed is not SUCCESS.
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(entry.body.size(), entry.body.data(), &produced, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || produced != out.size()) return std::nullopt;
  return out;
}

}  // namespace veltor::context
