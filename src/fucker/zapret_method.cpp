#include "fucker/zapret_method.hpp"

#include "fucker/resources.hpp"
#include "platform/spawn.hpp"

namespace veltor {

Result<void> zapret_method(framework::AppHandle handle) {
  constexpr std::string_view no_exe = "no exe found";
  auto program = resolve_resource(handle, "resources/main/winws.exe", no_exe);
  if (!program) return program.error();
  auto list = resolve_resource_arg(handle, "resources/main/list-discord.txt", no_exe);
  if (!list) return list.error();
  auto quic = resolve_resource_arg(handle, "resources/main/quic_initial_fake.bin", no_exe);
  if (!quic) return quic.error();
  auto tls = resolve_resource_arg(handle, "resources/main/tls_clienthello_fake.bin", no_exe);
  if (!tls) return tls.error();

  const std::vector<std::string> args{
      // QUIC to the host list.
      "--wf-tcp=443-65535", "--wf-udp=443-65535", "--filter-udp=443", "--hostlist=" + *list,
      "--dpi-desync=fake", "--dpi-desync-repeats=6", "--dpi-desync-fake-quic=" + *quic,
      "--new",
      // The voice ports, whatever the host.
      "--filter-udp=50000-65535", "--dpi-desync=fake", "--dpi-desync-any-protocol",
      "--dpi-desync-cutoff=d3", "--dpi-desync-repeats=6",
      "--new",
      // TLS to the host list.
      "--filter-tcp=443", "--hostlist=" + *list, "--dpi-desync=fake,split",
      "--dpi-desync-autottl=2", "--dpi-desync-repeats=6", "--dpi-desync-fooling=badseq",
      "--dpi-desync-fake-tls=" + *tls};
  auto child = platform::spawn_hidden(*program, args, platform::StdinMode::Inherit,
                                      "Failed to start zapret process");
  if (!child) return child.error();
  return {};
}

}  // namespace veltor
