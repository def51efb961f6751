// Who holds the other end of a loopback connection on Linux: the socket
// tables' lines as /proc/net/tcp and tcp6 write them, and real connections
// looked up both by sock_diag and through the tables, from our user and from
// another one.
#include "platform/peer_linux.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace {

using platform::peer::tableAddress;
using platform::peer::tableOwner;

// Lines as a little-endian machine writes them: a listener on 47928, a
// connection to it from port 40506 of user 1000 and its other end (ours,
// root), and in tcp6 an IPv4 client seen through a dual-stack socket (user
// 1001), one over ::1 (user 1002) and an entry whose uid cannot be read.
constexpr std::string_view kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 0100007F:BB38 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
    "23456 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0100007F:9E3A 0100007F:BB38 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "34567 1 0000000000000000 20 4 30 10 -1\n"
    "   2: 0100007F:BB38 0100007F:9E3A 01 00000000:00000000 00:00000000 00000000     0        0 "
    "34568 1 0000000000000000 20 4 31 10 -1";  // the last line without its line feed
constexpr std::string_view kTcp6 =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:BB38 01 "
    "00000000:00000000 00:00000000 00000000  1001        0 45678 1 0000000000000000 20 4 30 10 "
    "-1\n"
    "   1: 00000000000000000000000001000000:A000 00000000000000000000000001000000:BB38 01 "
    "00000000:00000000 00:00000000 00000000  1002        0 45679 1 0000000000000000 20 4 30 10 "
    "-1\n"
    "   2: 00000000000000000000000001000000:A001 00000000000000000000000001000000:BB38 01 "
    "00000000:00000000 00:00000000 00000000  10x2        0 45680 1 0000000000000000 20 4 30 10 "
    "-1\n";

TEST(PeerTables, TheEntryOfBothAddressesNamesItsOwner) {
  struct Case {
    std::string_view table, local, remote;
    std::optional<long long> uid;
  };
  const Case cases[] = {
      {kTcp, "0100007F:9E3A", "0100007F:BB38", 1000},
      {kTcp, "0100007F:BB38", "0100007F:9E3A", 0},             // the other end, the last line
      {kTcp, "0100007F:BB38", "00000000:0000", 0},             // the listener
      {kTcp, "0100007F:9E3B", "0100007F:BB38", std::nullopt},  // no such port
      {kTcp, "0100007F:BB38", "0100007F:BB38", std::nullopt},
      {kTcp, "BB38", "0100007F", std::nullopt},  // fields, not parts of them
      {kTcp6, "0000000000000000FFFF00000100007F:D431", "0000000000000000FFFF00000100007F:BB38",
       1001},
      {kTcp6, "00000000000000000000000001000000:A000", "00000000000000000000000001000000:BB38",
       1002},
      {kTcp6, "00000000000000000000000001000000:A001", "00000000000000000000000001000000:BB38",
       std::nullopt},  // an unreadable uid
      {kTcp.substr(0, kTcp.find('\n') + 1), "0100007F:9E3A", "0100007F:BB38", std::nullopt},
      {"", "0100007F:9E3A", "0100007F:BB38", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tableOwner(c.table, c.local, c.remote), c.uid) << c.local << " " << c.remote;
}

TEST(PeerTables, AddressesAreWrittenAsTheTablesWriteThem) {
  in_addr v4{};
  inet_pton(AF_INET, "127.0.0.1", &v4);
  in6_addr one{}, mapped{};
  inet_pton(AF_INET6, "::1", &one);
  inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped);
  auto bytes = [](const auto& a) {
    return std::string_view(reinterpret_cast<const char*>(&a), sizeof a);
  };
  // Native order: what this little-endian machine's tables show.
  EXPECT_EQ(tableAddress(bytes(v4), 47928), "0100007F:BB38");
  EXPECT_EQ(tableAddress(bytes(one), 40960), "00000000000000000000000001000000:A000");
  EXPECT_EQ(tableAddress(bytes(mapped), 54321), "0000000000000000FFFF00000100007F:D431");
}

// A listener on a free loopback port of the family, and its address.
struct Listener {
  int fd = -1;
  sockaddr_storage addr{};
  socklen_t len = 0;
};
std::optional<Listener> listenOn(int family) {
  Listener l;
  l.fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.fd < 0) return std::nullopt;
  if (family == AF_INET) {
    auto& in = reinterpret_cast<sockaddr_in&>(l.addr);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    l.len = sizeof in;
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(l.addr);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    l.len = sizeof in6;
  }
  // A client that never comes must not hold the test: accept gives up after 5 s.
  const timeval wait{5, 0};
  ::setsockopt(l.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&l.addr), l.len) != 0 || ::listen(l.fd, 4) != 0 ||
      ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&l.addr), &l.len) != 0) {
    ::close(l.fd);
    return std::nullopt;
  }
  return l;
}

// The address a client of `family` dials for the listener: an IPv6 client of
// an IPv4 listener dials the mapped address.
sockaddr_storage dialled(const Listener& l, int family, socklen_t& len) {
  if (family == l.addr.ss_family) {
    len = l.len;
    return l.addr;
  }
  sockaddr_storage out{};
  auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = reinterpret_cast<const sockaddr_in&>(l.addr).sin_port;
  inet_pton(AF_INET6, "::ffff:127.0.0.1", &in6.sin6_addr);
  len = sizeof in6;
  return out;
}

// Connects a client of `family` to the listener, as user `uid` (a child
// process that drops to it) or as ourselves (-1); the accepted socket, or -1.
// `child` is the child's pid, to be waited for once the lookups are done.
int connectAs(const Listener& l, int family, int uid, pid_t& child, int& hold) {
  socklen_t len = 0;
  const sockaddr_storage to = dialled(l, family, len);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  child = ::fork();
  if (child == 0) {
    // In the child: only calls that are safe after fork.
    ::close(pipeFds[1]);
    if (uid >= 0 && ::setresgid(uid, uid, uid) != 0) ::_exit(2);
    if (uid >= 0 && ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), len) != 0) ::_exit(3);
    char c;
    // Holds the connection until the parent has looked it up.
    while (::read(pipeFds[0], &c, 1) < 0) {
    }
    ::_exit(0);
  }
  ::close(pipeFds[0]);
  hold = pipeFds[1];
  return ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
}

TEST(PeerOwner, RealConnectionsAreFoundBySockDiagAndThroughTheTables) {
  struct Case {
    const char* what;
    int listener, client;
    bool otherUser;
  };
  const Case cases[] = {
      {"IPv4", AF_INET, AF_INET, false},
      {"IPv6", AF_INET6, AF_INET6, false},
      {"IPv4 from a dual-stack IPv6 socket", AF_INET, AF_INET6, false},
      {"IPv4 from another user", AF_INET, AF_INET, true},
      {"IPv4 from another user's dual-stack socket", AF_INET, AF_INET6, true},
  };
  const long long me = ::geteuid();
  constexpr int kNobody = 65534;
  for (const auto& c : cases) {
    if (c.otherUser && me != 0) continue;  // only root can be another user
    auto l = listenOn(c.listener);
    if (!l && c.listener == AF_INET6) {
      std::printf("no IPv6 loopback here: %s left out\n", c.what);
      continue;
    }
    if (!l) {
      ADD_FAILURE() << c.what << ": no listener";
      continue;
    }
    pid_t child = -1;
    int hold = -1;
    const int fd = connectAs(*l, c.client, c.otherUser ? kNobody : -1, child, hold);
    const long long want = c.otherUser ? kNobody : me;
    if (fd >= 0) {
      EXPECT_EQ(platform::peer::diagPeerOwner(fd), want) << c.what;
      EXPECT_EQ(platform::peer::tablePeerOwner(fd), want) << c.what;
      EXPECT_EQ(platform::peerIsSameUser(fd), !c.otherUser) << c.what;
      ::close(fd);
    } else {
      ADD_FAILURE() << c.what << ": not connected";
    }
    ::close(hold);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    ::close(l->fd);
  }
}

}  // namespace
