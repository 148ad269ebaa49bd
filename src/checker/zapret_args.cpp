#include "checker/zapret_args.hpp"

#include <array>

namespace veltor {
namespace {

enum class ShippedFile { Hostlist, QuicPayload, TlsPayload, Ipset };

struct Rewrite {
  std::string_view prefix;       // compared exactly, case-sensitively
  std::string_view replacement;  // followed by the shipped file's path text
  ShippedFile file;
};

// The prefixes exclude one another, so at most one row applies to an item.
constexpr std::array<Rewrite, 5> kRewrites{{
    {"--hostlist=", "--hostlist=", ShippedFile::Hostlist},
    {"--dpi-desync-fake-quic=", "--dpi-desync-fake-quic=", ShippedFile::QuicPayload},
    {"--dpi-desync-fake-tls=", "--dpi-desync-fake-tls=", ShippedFile::TlsPayload},
    {"--ipset=", "--ipset=", ShippedFile::Ipset},
    // Without "=": the option and whatever follows it, value or not.
    {"--dpi-desync-split-seqovl-pattern", "--dpi-desync-split-seqovl-pattern=",
     ShippedFile::TlsPayload},
}};

}  // namespace

void patch_zapret_args(Json& args, std::string_view hostlist, std::string_view quic_payload,
                       std::string_view tls_payload, std::string_view ipset) {
  if (!args.is_array()) return;
  const auto path_of = [&](ShippedFile file) {
    switch (file) {
      case ShippedFile::Hostlist: return hostlist;
      case ShippedFile::QuicPayload: return quic_payload;
      case ShippedFile::TlsPayload: return tls_payload;
      case ShippedFile::Ipset: return ipset;
    }
    return std::string_view{};
  };
  for (Json& item : args) {
    if (!item.is_string()) continue;
    const std::string& text = item.get_ref<const std::string&>();
    for (const Rewrite& row : kRewrites) {
      if (!text.starts_with(row.prefix)) continue;
      item = std::string(row.replacement) + std::string(path_of(row.file));
      break;
    }
  }
}

std::vector<std::string> collect_string_args(const Json& args) {
  std::vector<std::string> texts;
  if (!args.is_array()) return texts;
  for (const Json& item : args) {
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace veltor
