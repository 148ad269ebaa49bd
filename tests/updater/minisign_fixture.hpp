#pragma once
// Signatures made by Debian's minisign with the committed test key (and with a key made on the
// spot), as the Base64 texts the updater receives, and ways to spoil them.
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace veltor::testing {

inline std::filesystem::path update_keys_dir() {
  return std::filesystem::path(VELTOR_SOURCE_DIR) / "tests/updater/keys";
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    ADD_FAILURE() << "not Base64: " << text;
  }
  out.resize(length);
  return out;
}

// Runs a program and waits; its exit code (-1 when it could not start).
inline int run_program(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The public key setting of a key file: the Base64 text of the whole file.
inline std::string public_key_setting(const std::filesystem::path& pub) {
  return to_base64(read_text(pub));
}

// Signs `file` with minisign; `legacy` makes the old "Ed" form, otherwise the pre-hashed "ED".
// Returns the Base64 text of the signature file, as a manifest carries it.
inline std::string minisign_sign(const std::filesystem::path& file,
                                 const std::filesystem::path& secret_key, bool legacy,
                                 const std::string& trusted_comment = "veltor test package") {
  const auto sig = file.string() + ".minisig";
  std::vector<std::string> words{"minisign", "-S", "-s", secret_key.string(), "-m", file.string(),
                                 "-x", sig, "-t", trusted_comment};
  if (legacy) words.push_back("-l");
  EXPECT_EQ(run_program(words), 0) << "minisign -S failed";
  return to_base64(read_text(sig));
}

// A fresh key pair in `dir`: {public key file, secret key file}.
inline std::pair<std::filesystem::path, std::filesystem::path> minisign_key_pair(
    const std::filesystem::path& dir) {
  const auto pub = dir / "other.pub";
  const auto key = dir / "other.key";
  EXPECT_EQ(run_program({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", key.string()}),
            0);
  return {pub, key};
}

// The signature file's lines, and back.
inline std::vector<std::string> signature_lines(const std::string& encoded) {
  std::vector<std::string> lines;
  std::string text = from_base64(encoded);
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return to_base64(text);
}

}  // namespace veltor::testing
