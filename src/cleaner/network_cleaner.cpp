// network-cleaner: removes what a killed method leaves in the network set-up, the proxy
// program's tunnel interface "sarno_tun" and the nftables tables "zapret" and "sing-box" (of
// every family), and nothing else. The install step gives it cap_net_admin, so the desktop
// user's cleaner script can run it; for that reason its job is fixed: it takes no arguments,
// reads no environment and no file, and names exactly these three things.
//
// Exit status: 0 when none of them is left (removed, or not there), 1 when one could not be
// removed (the reason on standard error), 2 when it was given arguments.
#include <endian.h>
#include <linux/if_link.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view tunnel_name = "sarno_tun";
constexpr std::string_view table_names[] = {"zapret", "sing-box"};
constexpr std::uint8_t table_families[] = {NFPROTO_INET, NFPROTO_IPV4, NFPROTO_IPV6,
                                           NFPROTO_ARP,  NFPROTO_BRIDGE, NFPROTO_NETDEV};

// One netlink request being put together: messages one after another, each aligned.
class Request {
 public:
  // Starts a message; its header's length grows with what follows.
  void begin(std::uint16_t type, std::uint16_t flags) {
    current_ = bytes_.size();
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_HDRLEN;
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = ++sequence_;
    append(&header, sizeof header);
  }
  void body(const void* data, std::size_t size) { append(data, size); }
  void text_attribute(std::uint16_t type, std::string_view text) {
    nlattr attribute{};
    attribute.nla_type = type;
    attribute.nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + text.size() + 1);
    append(&attribute, sizeof attribute);
    std::vector<char> terminated(text.begin(), text.end());
    terminated.push_back('\0');
    append(terminated.data(), terminated.size());
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::uint32_t last_sequence() const { return sequence_; }

 private:
  void append(const void* data, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
    bytes_.resize(NLMSG_ALIGN(bytes_.size()), 0);
    reinterpret_cast<nlmsghdr*>(bytes_.data() + current_)->nlmsg_len =
        static_cast<std::uint32_t>(bytes_.size() - current_);
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t current_ = 0;
  std::uint32_t sequence_ = 0;
};

// Sends `request` and waits for the kernel's answer: the first error it reports for any of the
// messages (a refused batch is answered on its first message), else the acknowledgement of
// `acked_sequence`. Gives 0 or the negative error number.
int exchange(int protocol, const Request& request, std::uint32_t acked_sequence) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
  if (fd < 0) return -errno;
  // The kernel answers at once; this only keeps a lost answer from holding the cleaner.
  timeval patience{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  int result = -EIO;
  if (::sendto(fd, request.bytes().data(), request.bytes().size(), 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
    result = -errno;
  } else {
    alignas(nlmsghdr) std::uint8_t buffer[8192];
    bool answered = false;
    while (!answered) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        result = -errno;
        break;
      }
      auto* message = reinterpret_cast<nlmsghdr*>(buffer);
      for (int left = static_cast<int>(n); NLMSG_OK(message, left);
           message = NLMSG_NEXT(message, left)) {
        if (message->nlmsg_type != NLMSG_ERROR) continue;
        const int error = static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
        if (error == 0 && message->nlmsg_seq != acked_sequence) continue;
        result = error;
        answered = true;
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

int delete_tunnel() {
  Request request;
  request.begin(RTM_DELLINK, NLM_F_REQUEST | NLM_F_ACK);
  ifinfomsg link{};
  link.ifi_family = AF_UNSPEC;  // index 0: the kernel finds the interface by its exact name
  request.body(&link, sizeof link);
  request.text_attribute(IFLA_IFNAME, tunnel_name);
  return exchange(NETLINK_ROUTE, request, request.last_sequence());
}

// nftables takes changes only in a batch, which is one transaction: one table per batch, so a
// table that is not there does not keep another from going.
int delete_table(std::uint8_t family, std::string_view name) {
  Request request;
  nfgenmsg batch{};
  batch.nfgen_family = AF_UNSPEC;
  batch.version = NFNETLINK_V0;
  batch.res_id = htobe16(NFNL_SUBSYS_NFTABLES);
  request.begin(NFNL_MSG_BATCH_BEGIN, NLM_F_REQUEST);
  request.body(&batch, sizeof batch);

  request.begin((NFNL_SUBSYS_NFTABLES << 8) | NFT_MSG_DELTABLE, NLM_F_REQUEST | NLM_F_ACK);
  nfgenmsg table{};
  table.nfgen_family = family;
  table.version = NFNETLINK_V0;
  request.body(&table, sizeof table);
  request.text_attribute(NFTA_TABLE_NAME, name);
  const std::uint32_t acked = request.last_sequence();

  request.begin(NFNL_MSG_BATCH_END, NLM_F_REQUEST);
  request.body(&batch, sizeof batch);
  return exchange(NETLINK_NETFILTER, request, acked);
}

// Not there counts as removed.
bool report(int result, const char* what) {
  if (result == 0 || result == -ENODEV || result == -ENOENT) return true;
  std::fprintf(stderr, "network-cleaner: cannot remove %s: %s\n", what, std::strerror(-result));
  return false;
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fputs("network-cleaner takes no arguments\n", stderr);
    return 2;
  }
  bool clean = report(delete_tunnel(), "the interface sarno_tun");
  for (std::string_view name : table_names) {
    for (std::uint8_t family : table_families) {
      const std::string what = "the nftables table " + std::string(name);
      clean = report(delete_table(family, name), what.c_str()) && clean;
    }
  }
  return clean ? 0 : 1;
}
