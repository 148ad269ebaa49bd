// The checker's argument handling: the file-option rewrite, the string filter and the cut of
// probe-site entries.
#include <gtest/gtest.h>

#include "checker/probe_sites.hpp"
#include "checker/zapret_args.hpp"

namespace veltor {
namespace {

// The hostlist path holds a space and non-ASCII letters, and the rows expect it inserted byte for
// byte, with no quoting or escaping.
constexpr const char* kHostlist = "/opt/Мои программы/res/list-discord.txt";
constexpr const char* kQuic = "/opt/res/quic_initial_fake.bin";
constexpr const char* kTls = "/opt/res/tls_clienthello_fake.bin";
constexpr const char* kIpset = "/opt/res/ipset-discord.txt";

// Per the rows, an item is rewritten only when it begins exactly with a known option prefix, case
// included, and everything after that prefix is replaced by the matching path. The seqovl-pattern
// prefix carries no "=", so "--dpi-desync-split-seqovl-patternXYZ" still becomes that option with
// the TLS file.
TEST(PatchZapretArgs, RewriteRows) {
  const std::string tls = std::string("--dpi-desync-split-seqovl-pattern=") + kTls;
  struct Case {
    std::string item;
    std::string rewritten;
  } cases[] = {
      {"--hostlist=list-general.txt", std::string("--hostlist=") + kHostlist},
      {"--hostlist=", std::string("--hostlist=") + kHostlist},
      {"--dpi-desync-fake-quic=quic.bin", std::string("--dpi-desync-fake-quic=") + kQuic},
      {"--dpi-desync-fake-tls=0x00", std::string("--dpi-desync-fake-tls=") + kTls},
      {"--ipset=ipset-all.txt", std::string("--ipset=") + kIpset},
      {"--dpi-desync-split-seqovl-pattern", tls},
      {"--dpi-desync-split-seqovl-pattern=tls_clienthello_www_google_com.bin", tls},
      {"--dpi-desync-split-seqovl-patternXYZ", tls},
      // Only a shared beginning, capitals, or the prefix elsewhere in the item: unchanged.
      {"--hostlistX=list.txt", "--hostlistX=list.txt"},
      {"--hostlist-exclude=list.txt", "--hostlist-exclude=list.txt"},
      {"--ipsetx=1", "--ipsetx=1"},
      {"--dpi-desync-fake-tls-mod=rnd", "--dpi-desync-fake-tls-mod=rnd"},
      {"--HOSTLIST=list.txt", "--HOSTLIST=list.txt"},
      {"--Dpi-desync-split-seqovl-pattern", "--Dpi-desync-split-seqovl-pattern"},
      {"--dpi-desync-split-seqovl-patter", "--dpi-desync-split-seqovl-patter"},
      {" --hostlist=a", " --hostlist=a"},
      {"--wf-tcp=80,443", "--wf-tcp=80,443"},
      {"", ""},
  };
  // Each row gets an array of its own, so a failing row is named by the streamed item.
  for (const auto& c : cases) {
    Json args = Json::array({c.item});
    patch_zapret_args(args, kHostlist, kQuic, kTls, kIpset);
    EXPECT_EQ(args, Json::array({c.rewritten})) << c.item;
  }
}

// Only top-level strings are rewritten, and each keeps its index. Numbers, booleans, null and
// containers stay as they were, and a matching string inside a nested object key or array (items 4
// and 5) is not visited.
TEST(PatchZapretArgs, KeepsPlacesAndLeavesOtherItemsAlone) {
  Json args = Json::parse(R"(["--ipset=x", 5, true, null, {"--hostlist=": 1}, ["--hostlist=y"],
                              "--new", "--hostlist=z"])");
  patch_zapret_args(args, kHostlist, kQuic, kTls, kIpset);
  Json expected = Json::parse(R"([null, 5, true, null, {"--hostlist=": 1}, ["--hostlist=y"],
                                  "--new", null])");
  // Items 0 and 7 are set after parsing because their expected text joins the path constants.
  expected[0] = std::string("--ipset=") + kIpset;
  expected[7] = std::string("--hostlist=") + kHostlist;
  EXPECT_EQ(args, expected);
}

// Strings come back in array order, the empty string included. Every other kind is dropped, so an
// array with no strings gives an empty vector.
TEST(CollectStringArgs, StringsInOrderOthersSkipped) {
  EXPECT_EQ(collect_string_args(Json::parse(R"(["a", 5, true, "b", null, 1.5, {}, [], "", "c"])")),
            (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_TRUE(collect_string_args(Json::array()).empty());
  EXPECT_TRUE(collect_string_args(Json::parse("[1, false]")).empty());
}

// Only the text before the first colon is kept. "example.org:8443:extra" gives "example.org",
// ":443" gives empty, and an entry without a colon comes back whole.
TEST(ProbeDomain, DropsPortAfterFirstColon) {
  struct Case {
    const char* entry;
    const char* domain;
  } cases[] = {
      {"youtube.com", "youtube.com"},
      {"discord.com:443", "discord.com"},
      {"example.org:8443:extra", "example.org"},
      {":443", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_domain(c.entry), c.domain) << c.entry;
}

}  // namespace
}  // namespace veltor
