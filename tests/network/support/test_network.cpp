/*
 * Isolates a network test. run_in_test_network re-runs the current test under unshare with new
 * network, mount and PID namespaces. TestNetwork, built only inside that copy, mounts a tmpfs at
 * scratch(), raises loopback and bind-mounts its own hosts, resolv.conf and CA bundle over the
 * system files. The tmpfs goes up first so that the written files live in it and vanish with the
 * namespace.
 */
#include "test_network.hpp"

#include <cstdlib>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace veltor::testing {
namespace {

// The constructor checks for this variable so that its mounts and binds never run outside the
// re-run copy.
constexpr const char* kInsideMarker = "VELTOR_TEST_IN_TEST_NETWORK";
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// errno is read while the exception is built, so this must follow the failing call with nothing in
// between that could change errno.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  check(static_cast<bool>(out), "cannot write " + path);
}

void bind_over(const std::string& source, const std::string& target) {
  check(::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0,
        "cannot bind " + source + " over " + target);
}

void bring_loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  check(fd >= 0, "socket");
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  // The flags are read first so that OR-ing in IFF_UP keeps every other flag the interface already
  // has.
  check(::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0, "SIOCGIFFLAGS");
  ifr.ifr_flags |= IFF_UP;
  check(::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0, "SIOCSIFFLAGS");
  ::close(fd);
}

}  // namespace

TestNetworkRun run_in_test_network() {
  return run_current_test_under_unshare(
      {"--net", "--mount", "--pid", "--fork", "--mount-proc", "--kill-child"}, kInsideMarker);
}

TestNetwork::TestNetwork(const std::vector<std::string>& names)
    : names_(names), ca_(make_test_ca("veltor test authority")) {
  if (!std::getenv(kInsideMarker)) throw std::logic_error("TestNetwork outside its namespace");
  // The test's own files live in a tmpfs of this mount namespace. Not over /tmp: the build
  // tree (the stand-ins, the test binary) may itself lie below /tmp.
  const std::string dir = scratch().string();
  // EEXIST is accepted because the folder may be left from an earlier run; a fresh tmpfs is
  // mounted over it either way.
  check(::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST, "cannot create " + dir);
  check(::mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=1777") == 0, "cannot mount " + dir);
  bring_loopback_up();

  std::string hosts = "127.0.0.1 localhost\n";
  for (const auto& name : names_) hosts += "127.0.0.1 " + name + "\n";
  write_file(dir + "/hosts", hosts);
  bind_over(dir + "/hosts", "/etc/hosts");
  // Any name not listed fails at once: the only resolver is on loopback, and nothing answers.
  write_file(dir + "/resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
  bind_over(dir + "/resolv.conf", "/etc/resolv.conf");
  write_file(dir + "/test-ca.pem", ca_.cert_pem());
  // The bundle then holds the test authority alone, so a verifier reading it trusts nothing else.
  bind_over(dir + "/test-ca.pem", kSystemBundle);
}

KeyPair TestNetwork::server_cert() const { return issue_server_cert(ca_, names_); }

// The fresh authority exists only for this call and is never written to the bundle, so a
// certificate it signs fails verification.
KeyPair TestNetwork::untrusted_cert() const {
  return issue_server_cert(make_test_ca("untrusted authority"), names_);
}

}  // namespace veltor::testing
