#pragma once
// The update endpoint's answer: whether a newer release is offered, and where its package and
// signature are.
//
//   204                      no update
//   another status           "Could not fetch a valid release JSON from the remote"
//   2xx with a JSON object   version (alias name; leading "v" ignored), notes, pub_date
//                            (RFC 3339), and url + signature: in platforms[<target>] when
//                            "platforms" is present, else at the top level
// Every field present is checked, whatever the version; an update exists only for a version
// above the running one. Other fields are ignored.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/semver.hpp"

namespace veltor {

inline constexpr std::string_view kUpdateTarget = "linux-x86_64";

struct UpdateRelease {
  framework::SemVer version;
  std::string notes;     // empty when absent
  std::string pub_date;  // as given; empty when absent
  std::string url;       // an https address
  std::string signature;
};

// `status` and `body` of the endpoint's answer. No value: no update is offered.
Result<std::optional<UpdateRelease>> read_update_manifest(long status, std::string_view body,
                                                          const framework::SemVer& running,
                                                          std::string_view target = kUpdateTarget);

}  // namespace veltor
