// Who holds the other end of a loopback connection, from the kernel's socket
// table: the peer's socket is the entry whose local address is our peer's and
// whose remote address is ours, and the table names its owner's uid. The entry
// is looked up by its addresses over sock_diag (one hash lookup in the kernel);
// /proc/net/tcp, which lists every socket of the system, is the fallback.
#include "platform/peer_linux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {
namespace {

// A socket address as the tables write it.
std::string addressOf(const sockaddr_storage& sa) {
  if (sa.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
    return peer::tableAddress(
        std::string_view(reinterpret_cast<const char*>(&in.sin_addr), sizeof in.sin_addr),
        ntohs(in.sin_port));
  }
  const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
  return peer::tableAddress(
      std::string_view(reinterpret_cast<const char*>(&in6.sin6_addr), sizeof in6.sin6_addr),
      ntohs(in6.sin6_port));
}

// The same IPv4 address as an IPv6 socket sees it (::ffff:a.b.c.d).
sockaddr_storage mapped(const sockaddr_storage& sa) {
  if (sa.ss_family != AF_INET) return sa;
  const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
  sockaddr_storage out{};
  auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = in.sin_port;
  in6.sin6_addr.s6_addr[10] = 0xff;
  in6.sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&in6.sin6_addr.s6_addr[12], &in.sin_addr, 4);
  return out;
}

std::string readAll(const char* path) {
  std::string text;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The n-th blank-separated field of a line (0 is the first).
std::string_view field(std::string_view line, int n) {
  std::size_t i = 0;
  for (int k = 0;; ++k) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos) end = line.size();
    if (k == n) return line.substr(i, end - i);
    if (end == line.size()) return {};
    i = end;
  }
}

// The owner of the socket from `local` to `remote` (both of one family), by an
// exact sock_diag lookup; nothing when the kernel could not answer.
std::optional<long long> diagOwner(const sockaddr_storage& local, const sockaddr_storage& remote) {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 req;
  } msg{};
  msg.header.nlmsg_len = sizeof msg;
  msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.header.nlmsg_flags = NLM_F_REQUEST;
  msg.req.sdiag_family = static_cast<__u8>(local.ss_family);
  msg.req.sdiag_protocol = IPPROTO_TCP;
  msg.req.idiag_states = ~0u;
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  // One end of the socket into the request: its port and address bytes.
  auto put = [](const sockaddr_storage& sa, __be16& port, __be32* addr) {
    if (sa.ss_family == AF_INET) {
      const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
      port = in.sin_port;
      std::memcpy(addr, &in.sin_addr, sizeof in.sin_addr);
    } else {
      const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
      port = in6.sin6_port;
      std::memcpy(addr, &in6.sin6_addr, sizeof in6.sin6_addr);
    }
  };
  put(local, msg.req.id.idiag_sport, msg.req.id.idiag_src);
  put(remote, msg.req.id.idiag_dport, msg.req.id.idiag_dst);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<long long> owner;
  if (::sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof msg)) {
    alignas(nlmsghdr) char buf[8192];
    ssize_t n;
    do {
      n = ::recv(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    auto* h = reinterpret_cast<nlmsghdr*>(buf);
    if (n > 0 && NLMSG_OK(h, static_cast<unsigned>(n))) {
      if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
        owner = reinterpret_cast<const inet_diag_msg*>(NLMSG_DATA(h))->idiag_uid;
      } else if (h->nlmsg_type == NLMSG_ERROR &&
                 reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(h))->error == -ENOENT) {
        owner = -1;  // the kernel answered: there is no such socket
      }
    }
  }
  ::close(fd);
  return owner;
}

// Our end and the peer's end of a connected TCP socket.
struct Ends {
  sockaddr_storage ours{}, peer{};
};
std::optional<Ends> ends(int fd) {
  Ends e;
  socklen_t n1 = sizeof e.ours, n2 = sizeof e.peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&e.ours), &n1) != 0) return std::nullopt;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&e.peer), &n2) != 0) return std::nullopt;
  if (e.peer.ss_family != AF_INET && e.peer.ss_family != AF_INET6) return std::nullopt;
  return e;
}

}  // namespace

namespace peer {

std::string tableAddress(std::string_view bytes, unsigned port) {
  char out[64];
  std::uint32_t words[4] = {};
  std::memcpy(words, bytes.data(), std::min(bytes.size(), sizeof words));
  if (bytes.size() == 4) {
    std::snprintf(out, sizeof out, "%08X:%04X", static_cast<unsigned>(words[0]), port);
  } else {
    std::snprintf(out, sizeof out, "%08X%08X%08X%08X:%04X", static_cast<unsigned>(words[0]),
                  static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]),
                  static_cast<unsigned>(words[3]), port);
  }
  return out;
}

std::optional<long long> tableOwner(std::string_view table, std::string_view local,
                                    std::string_view remote) {
  std::size_t start = table.find('\n');  // the heading
  while (start != std::string_view::npos && start + 1 < table.size()) {
    std::size_t end = table.find('\n', start + 1);
    std::string_view line = table.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    if (field(line, 1) == local && field(line, 2) == remote) {
      std::string uid(field(line, 7));
      if (uid.empty() || uid.find_first_not_of("0123456789") != std::string::npos) return {};
      return std::stoll(uid);
    }
    start = end;
  }
  return std::nullopt;
}

std::optional<long long> diagPeerOwner(int socket) {
  auto e = ends(socket);
  if (!e) return std::nullopt;
  // The peer's socket may be IPv4, or IPv6 speaking to our IPv4 address.
  std::optional<long long> owner = diagOwner(e->peer, e->ours);
  if (owner && *owner < 0 && e->peer.ss_family == AF_INET)
    owner = diagOwner(mapped(e->peer), mapped(e->ours));
  return owner;
}

std::optional<long long> tablePeerOwner(int socket) {
  auto e = ends(socket);
  if (!e) return std::nullopt;
  std::optional<long long> owner;
  if (e->peer.ss_family == AF_INET)
    owner = tableOwner(readAll("/proc/net/tcp"), addressOf(e->peer), addressOf(e->ours));
  if (!owner) {
    owner = tableOwner(readAll("/proc/net/tcp6"), addressOf(mapped(e->peer)),
                       addressOf(mapped(e->ours)));
  }
  return owner;
}

}  // namespace peer

bool peerIsSameUser(std::intptr_t socket) {
  const int fd = static_cast<int>(socket);
  // No answer over sock_diag (the module is missing, say): read the tables.
  std::optional<long long> owner = peer::diagPeerOwner(fd);
  if (!owner) owner = peer::tablePeerOwner(fd);
  return owner && *owner >= 0 && *owner == static_cast<long long>(::geteuid());
}

}  // namespace platform
