// Verification against signatures that Debian's minisign made, and against each way of
// spoiling them: only the untouched package, signature and comment pass.
#include <stdlib.h>

#include <functional>

#include "minisign_fixture.hpp"
#include "plugins/updater/minisign.hpp"

namespace veltor::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    std::string pattern = (fs::temp_directory_path() / "minisign-test-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable string
    // whose buffer is passed and then taken as the directory path.
    dir_ = ::mkdtemp(pattern.data());
    // The package is over 70,000 bytes long, holds the non-text bytes 0x01 and 0x02 and has no
    // final newline, so verification runs on more than a short line of text.
    package_ = "a package of the test build\n" + std::string(70000, 'x') + "\x01\x02 end";
    write_text(dir_ / "package", package_);
    // pubkey_ is the public key text in the same form that minisign::verify takes as its key
    // argument.
    pubkey_ = public_key_setting(update_keys_dir() / "update-test.pub");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each call signs the package file as it is on disk at that moment; legacy picks between the two
  // signature forms.
  std::string sign(bool legacy) {
    return minisign_sign(dir_ / "package", update_keys_dir() / "update-test.key", legacy);
  }

  fs::path dir_;
  std::string package_;
  std::string pubkey_;
};

TEST_F(MinisignTest, BothFormsThatMinisignWritesVerify) {
  // Each pass makes a new signature, so both forms are checked against the same package and key.
  for (bool legacy : {false, true}) {
    const auto signature = sign(legacy);
    auto parsed = minisign::parse_signature(signature);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    // A signature made without legacy is pre-hashed, so prehashed must always be the opposite of
    // legacy.
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, "veltor test package");
    auto verified = minisign::verify(bytes_of(package_), pubkey_, signature);
    // The failure text is prefixed "Ed" for the legacy pass and "ED" for the pre-hashed one, which
    // tells which form failed.
    EXPECT_TRUE(verified.ok()) << (legacy ? "Ed: " : "ED: ") << verified.error().message;
  }
}

TEST_F(MinisignTest, TheKeyIdOfTheCommittedKeyIsTheOneItsCommentNames) {
  auto key = minisign::parse_public_key(pubkey_);
  ASSERT_TRUE(key.ok()) << key.error().message;
  const auto lines = signature_lines(pubkey_);
  ASSERT_FALSE(lines.empty());
  // "untrusted comment: minisign public key EE9FDD8A2990E73C"
  const std::string named = lines[0].substr(lines[0].rfind(' ') + 1);
  // A signature from the matching secret key must carry the same key id as the public key.
  auto other = minisign::parse_signature(sign(false));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->key_id, key->key_id);
  char hex[17];
  // Writes the eight id bytes from last to first, two upper-case hex digits each; a size of 3
  // leaves room for the terminator, and the last one lands in hex[16], so the string is exactly 16
  // characters long.
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", key->key_id[7 - i]);
  EXPECT_EQ(std::string(hex), named);
}

// Each case spoils one part of a good signature, package or key.
struct Spoiled {
  const char* name;
  bool legacy;
  // spoil gets copies made fresh for its case, so nothing one case changes can reach the next
  // case.
  std::function<void(std::string& package, std::string& signature, std::string& pubkey)> spoil;
  // error_part only has to occur somewhere in the error message, not match it whole.
  const char* error_part;
};

TEST_F(MinisignTest, EverySpoiledPartFailsWithAClearError) {
  auto with_line = [](std::string& signature, std::size_t index,
                      const std::function<void(std::string&)>& change) {
    auto lines = signature_lines(signature);
    ASSERT_GT(lines.size(), index);
    change(lines[index]);
    signature = join_lines(lines);
  };
  // Decodes the Base64 line, lets change edit the raw bytes and encodes them again, so the spoiled
  // line is still valid Base64 and the damage is only found by the checks that come after
  // decoding.
  auto with_raw_line = [&](std::string& signature, std::size_t index,
                           const std::function<void(std::string&)>& change) {
    with_line(signature, index, [&](std::string& line) {
      std::string raw = from_base64(line);
      change(raw);
      line = to_base64(raw);
    });
  };
  const auto other = minisign_key_pair(dir_);
  const std::vector<Spoiled> cases = {
      {"a flipped bit in the package", false,
       [](std::string& p, std::string&, std::string&) { p[100] ^= 0x01; },
       "signature does not verify"},
      {"a flipped bit in the legacy package", true,
       [](std::string& p, std::string&, std::string&) { p[p.size() - 1] ^= 0x40; },
       "signature does not verify"},
      {"a flipped bit in the signature", false,
       [&](std::string&, std::string& s, std::string&) {
         // The raw signature line holds two algorithm bytes, then the eight key id bytes (bytes 2
         // to 9), then the signature, so byte 30 falls inside the signature itself.
         with_raw_line(s, 1, [](std::string& raw) { raw[30] ^= 0x04; });
       },
       "signature does not verify"},
      {"a changed trusted comment", false,
       [&](std::string&, std::string& s, std::string&) {
         with_line(s, 2, [](std::string& line) { line += " (changed)"; });
       },
       "trusted comment does not verify"},
      {"a flipped bit in the global signature", true,
       [&](std::string&, std::string& s, std::string&) {
         with_raw_line(s, 3, [](std::string& raw) { raw[0] ^= 0x80; });
       },
       "trusted comment does not verify"},
      {"a pre-hashed signature relabelled as legacy", false,
       [&](std::string&, std::string& s, std::string&) {
         // Byte 1 set to 'd' makes a pre-hashed signature claim the legacy form, and it must then
         // fail the signature check rather than pass.
         with_raw_line(s, 1, [](std::string& raw) { raw[1] = 'd'; });
       },
       "signature does not verify"},
      {"an unknown algorithm", false,
       [&](std::string&, std::string& s, std::string&) {
         // A second algorithm byte that neither form uses must be rejected by name before any
         // signature check.
         with_raw_line(s, 1, [](std::string& raw) { raw[1] = 'X'; });
       },
       "unknown algorithm"},
      {"a signature from another key", false,
       [&](std::string& p, std::string& s, std::string&) {
         // The package file is written again so that the other key signs the package of this case.
         write_text(dir_ / "package", p);
         s = minisign_sign(dir_ / "package", other.second, false);
       },
       "signed with another key"},
      {"another key's signature under our key id", false,
       [&](std::string& p, std::string& s, std::string& k) {
         write_text(dir_ / "package", p);
         s = minisign_sign(dir_ / "package", other.second, false);
         // Our key id is bytes 2 to 9 of the decoded second line of our public key; put into the
         // other key's signature, it passes the key id match, so the signature check itself must
         // reject it.
         const std::string ours = from_base64(signature_lines(k)[1]).substr(2, 8);
         with_raw_line(s, 1, [&](std::string& raw) { raw.replace(2, 8, ours); });
       },
       "signature does not verify"},
      {"a garbage signature", false,
       [](std::string&, std::string& s, std::string&) { s = "this is no signature"; },
       "not valid Base64"},
      {"Base64 of something else", false,
       [](std::string&, std::string& s, std::string&) { s = to_base64("just some text\n"); },
       "not a minisign signature"},
      {"an empty signature", false, [](std::string&, std::string& s, std::string&) { s = ""; },
       "not a minisign signature"},
      {"a signature file cut after its second line", false,
       [&](std::string&, std::string& s, std::string&) {
         auto lines = signature_lines(s);
         // Keeping two lines drops the trusted comment and the global signature lines.
         lines.resize(2);
         s = join_lines(lines);
       },
       "not a minisign signature"},
      {"a signature line cut short", false,
       [&](std::string&, std::string& s, std::string&) {
         // Forty decoded bytes cannot hold the two algorithm bytes, the eight key id bytes and a
         // full signature.
         with_raw_line(s, 1, [](std::string& raw) { raw.resize(40); });
       },
       "not a minisign signature"},
      {"a public key that is not Base64", false,
       [](std::string&, std::string&, std::string& k) { k = "RWQ!!"; }, "not valid Base64"},
      {"a public key cut short", false,
       [&](std::string&, std::string&, std::string& k) {
         // Thirty decoded bytes cannot hold the two algorithm bytes, the eight key id bytes and a
         // full public key.
         with_raw_line(k, 1, [](std::string& raw) { raw.resize(30); });
       },
       "not a minisign public key"},
  };
  // Each case starts from the untouched package and key and a fresh signature of the form it asks
  // for, so the spoil is the only difference.
  for (const auto& c : cases) {
    std::string package = package_;
    std::string signature = sign(c.legacy);
    std::string pubkey = pubkey_;
    c.spoil(package, signature, pubkey);
    auto verified = minisign::verify(bytes_of(package), pubkey, signature);
    // ASSERT stops the test at the first case that verifies, since its message could not be
    // checked.
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_NE(verified.error().message.find(c.error_part), std::string::npos)
        << c.name << ": " << verified.error().message;
  }
}

}  // namespace
}  // namespace veltor::testing
