// The two ways the Linux owner check finds who holds the other end of a
// loopback connection, apart so that each can be tried on its own: an exact
// sock_diag lookup, and the socket tables of /proc/net/tcp and tcp6.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::peer {

// The uid of the entry of a socket table (the text of /proc/net/tcp or tcp6,
// heading first) whose local and remote addresses are these, written as the
// table writes them (tableAddress); nothing when there is no such entry or
// its uid cannot be read.
std::optional<long long> tableOwner(std::string_view table, std::string_view local,
                                    std::string_view remote);

// An address and port as the tables write them: the address words as
// native-order hex, a colon, the port in hex. `bytes` is the address in
// network order, 4 bytes for IPv4 or 16 for IPv6.
std::string tableAddress(std::string_view bytes, unsigned port);

// The owner of the peer of a connected loopback socket, by sock_diag: its
// uid, -1 when the kernel says there is no such socket, nothing when the
// kernel could not answer.
std::optional<long long> diagPeerOwner(int socket);

// The same from the socket tables; nothing when no entry was found.
std::optional<long long> tablePeerOwner(int socket);

}  // namespace platform::peer
