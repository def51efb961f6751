// Who holds the other end of a loopback connection: the system's TCP table
// names the process that owns the peer's socket, and that process's token
// names its user.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <memory>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

// The user SID of a token; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buf(size);
  if (!GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return {};
  return buf;
}

std::vector<unsigned char> processUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  auto user = tokenUser(token);
  CloseHandle(token);
  return user;
}

const std::vector<unsigned char>& ourUser() {
  static const std::vector<unsigned char> user = processUser(GetCurrentProcess());
  return user;
}

bool sameSid(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.empty() || b.empty()) return false;
  PSID sa = reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid;
  PSID sb = reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid;
  return IsValidSid(sa) && IsValidSid(sb) && EqualSid(sa, sb);
}

// Wine says who it is through ntdll; Windows has no such export.
bool underWine() {
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// The process that owns the IPv4 connection from `peer` to `ours`; 0 when the
// table names none.
DWORD ownerPid(const sockaddr_in& peer, const sockaddr_in& ours) {
  ULONG size = 0;
  std::vector<unsigned char> buf;
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  for (int tries = 0; rc == ERROR_INSUFFICIENT_BUFFER && tries < 5; ++tries) {
    buf.resize(size + 4096);  // the table may grow between the two calls
    size = static_cast<ULONG>(buf.size());
    rc = GetExtendedTcpTable(buf.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  }
  if (rc != NO_ERROR) return 0;
  auto is = [](const MIB_TCPROW_OWNER_PID& row, const sockaddr_in& local,
               const sockaddr_in& remote) {
    return row.dwLocalAddr == local.sin_addr.s_addr &&
           static_cast<u_short>(row.dwLocalPort) == local.sin_port &&
           row.dwRemoteAddr == remote.sin_addr.s_addr &&
           static_cast<u_short>(row.dwRemotePort) == remote.sin_port;
  };
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (is(row, peer, ours)) return row.dwOwningPid;
  }
  return 0;
}

}  // namespace

bool peerIsSameUser(std::intptr_t socket) {
  SOCKET s = static_cast<SOCKET>(socket);
  sockaddr_in ours{}, peer{};
  int n1 = sizeof ours, n2 = sizeof peer;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&ours), &n1) != 0 || ours.sin_family != AF_INET)
    return false;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &n2) != 0 || peer.sin_family != AF_INET)
    return false;
  const DWORD pid = ownerPid(peer, ours);
  // Windows names the owner of every live connection. Wine names only those
  // its own programs opened, not accepted ones nor those of Unix programs; it
  // runs the programs of one Unix user, whose own processes these are.
  if (pid == 0) return underWine();
  if (pid == GetCurrentProcessId()) return true;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;  // another user's process is closed to us
  bool same = sameSid(processUser(process), ourUser());
  CloseHandle(process);
  return same;
}

}  // namespace platform
