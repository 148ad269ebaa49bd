// asset_packer --out FILE.cpp [--quality N] FOLDER...
// Packs the files below the folders into the asset table's generated source.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pack.hpp"

namespace {

// Status 2 marks bad arguments, 1 a failed run.
int usage() {
  std::fputs("usage: asset_packer --out FILE.cpp [--quality 0..11] FOLDER...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out_path;
  int quality = 11;
  std::vector<std::filesystem::path> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A flag with no value after it reaches the starts_with branch and shows usage; a repeated
    // --out replaces the earlier path.
    if (arg == "--out" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (arg == "--quality" && i + 1 < argc) {
      quality = std::stoi(argv[++i]);
      // std::stoi reads the number; values outside 0..11 stop with usage.
      if (quality < 0 || quality > 11) return usage();
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      // Folders keep their command-line order for collect_files.
      folders.emplace_back(arg);
    }
  }
  if (out_path.empty() || folders.empty()) return usage();

  auto files = veltor::tools::collect_files(folders);
  if (!files) {
    std::fprintf(stderr, "asset_packer: %s\n", files.error().message.c_str());
    return 1;
  }
  auto table = veltor::tools::pack(*files, quality);
  if (!table) {
    std::fprintf(stderr, "asset_packer: %s\n", table.error().message.c_str());
    return 1;
  }
  // Written beside the target and renamed, so an interrupted run never leaves half a source.
  const std::filesystem::path temporary = out_path.string() + ".tmp";
  {
    // Scoped so the file is closed before it is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << veltor::tools::render_source(*table);
    // The stream's failure state persists, so this flush also reports any earlier failed write.
    if (!out.flush()) {
      std::fprintf(stderr, "asset_packer: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::error_code error;
  // Replaces an existing output file in one step.
  std::filesystem::rename(temporary, out_path, error);
  if (error) {
    std::fprintf(stderr, "asset_packer: cannot write %s: %s\n", out_path.c_str(),
                 error.message().c_str());
    return 1;
  }
  // Distinct bodies can be fewer than files, since identical contents share one.
  std::printf("asset_packer: %zu files, %zu bodies, %llu bytes stored for %llu bytes\n",
              table->entries.size(), table->bodies.size(),
              static_cast<unsigned long long>(table->stored_bytes()),
              static_cast<unsigned long long>(table->file_bytes()));
  return 0;
}
