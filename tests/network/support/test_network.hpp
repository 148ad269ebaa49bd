#pragma once
// Runs a test in a private network, mount and PID namespace where chosen host names resolve to
// 127.0.0.1 and a test certificate authority replaces the system bundle, so the probe runs its
// production path unchanged and nothing can leave the machine:
//
//   TEST(Suite, Name) {
//     VELTOR_IN_TEST_NETWORK();
//     TestNetwork net({"probe.test"});  // only in the copy inside the namespaces
//     ...
//   }
//
// Outside, the macro re-runs just this test under `unshare -n -m -p -f --mount-proc` and checks
// that the copy passed; needs root, skips otherwise. Inside, scratch() is a fresh tmpfs and every
// process the test leaves behind ends with the PID namespace.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_pki.hpp"
#include "../../stand-ins/pid_namespace.hpp"

namespace veltor::testing {

using TestNetworkRun = NamespaceRun;
TestNetworkRun run_in_test_network();

class TestNetwork {
 public:
  // Brings loopback up, maps `names` to 127.0.0.1 and trusts only the new test authority.
  explicit TestNetwork(const std::vector<std::string>& names);

  // A folder of this namespace's own (a fresh tmpfs) for the test's files.
  static std::filesystem::path scratch() { return "/run/veltor-test-network"; }

  const KeyPair& ca() const { return ca_; }
  // A certificate for every mapped name, from the trusted authority.
  KeyPair server_cert() const;
  // The same names, signed by an authority nobody trusts.
  KeyPair untrusted_cert() const;

 private:
  std::vector<std::string> names_;
  KeyPair ca_;
};

}  // namespace veltor::testing

#define VELTOR_IN_TEST_NETWORK()                                                  \
  do {                                                                            \
    auto run_ = ::veltor::testing::run_in_test_network();                         \
    if (run_ == ::veltor::testing::TestNetworkRun::Unavailable)                   \
      GTEST_SKIP() << "needs root for private network and mount namespaces";      \
    if (run_ == ::veltor::testing::TestNetworkRun::RanOutside) return;            \
  } while (0)
