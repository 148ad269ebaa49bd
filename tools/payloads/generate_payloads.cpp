// Writes the two fake payload files into the folder given as the only argument.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "payloads/fake_payloads.hpp"

namespace {

bool write_file(const std::filesystem::path& path, const veltor::payloads::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <output folder>\n";
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  try {
    if (!write_file(folder / "tls_clienthello_fake.bin", veltor::payloads::tls_clienthello_fake()) ||
        !write_file(folder / "quic_initial_fake.bin", veltor::payloads::quic_initial_fake())) {
      std::cerr << "cannot write the payloads into " << folder << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
