// HTTPS GET through WinHTTP: the system's certificate store and proxy settings,
// https only (an https -> http redirect is not followed), one overall time-out,
// a cap on the body read.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/https.h"
#include "platform/win32.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string failure(const char* what) {
  return std::string(what) + " failed (" + std::to_string(GetLastError()) + ")";
}

struct CloseInternet {
  BOOL operator()(HINTERNET h) const { return WinHttpCloseHandle(h); }
};
using Handle = win32::Owned<CloseInternet>;

void setDword(HINTERNET h, DWORD option, DWORD value) {
  WinHttpSetOption(h, option, &value, sizeof value);
}

// The whole exchange on the calling thread. WinHTTP's own time-outs bound each
// phase; `cancelled` stops the body loop once the caller has given up.
std::expected<HttpsReply, std::string> transfer(const HttpsGet& request,
                                                const std::atomic<bool>& cancelled) {
  const std::wstring url = win32::wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return std::unexpected(failure("WinHttpCrackUrl"));
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return std::unexpected("not an https address");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // No agent name: the program sends nothing that identifies it.
  Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.get())
    session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.get()) return std::unexpected(failure("WinHttpOpen"));
  const int ms = static_cast<int>(request.timeout.count());
  WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);

  Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection.get()) return std::unexpected(failure("WinHttpConnect"));
  Handle req(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!req.get()) return std::unexpected(failure("WinHttpOpenRequest"));
  // A redirect to plain http is answered as the redirect itself (not status 200).
  setDword(req.get(), WINHTTP_OPTION_REDIRECT_POLICY,
           WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP);
  setDword(req.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS,
           static_cast<DWORD>(request.maxRedirects));

  std::wstring headers;
  for (const auto& [name, value] : request.headers)
    headers += win32::wide(name + ": " + value + "\r\n");
  if (!WinHttpSendRequest(req.get(),
                          headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return std::unexpected(failure("WinHttpSendRequest"));
  if (!WinHttpReceiveResponse(req.get(), nullptr))
    return std::unexpected(failure("WinHttpReceiveResponse"));

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return std::unexpected(failure("WinHttpQueryHeaders"));

  HttpsReply reply;
  reply.status = static_cast<int>(status);
  if (status != 200) return reply;  // the body stays unread
  char buffer[16384];
  while (reply.body.size() < request.bodyLimit) {
    if (cancelled) return std::unexpected("cancelled");
    const std::size_t room = request.bodyLimit - reply.body.size();
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(room < sizeof buffer ? room : sizeof buffer);
    if (!WinHttpReadData(req.get(), buffer, want, &got))
      return std::unexpected(failure("WinHttpReadData"));
    if (got == 0) break;
    reply.body.append(buffer, got);
  }
  return reply;
}

struct Outcome {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> cancelled{false};
  std::expected<HttpsReply, std::string> result = std::unexpected(std::string("not run"));
};

}  // namespace

// WinHTTP has no overall time-out, only one per phase; so the exchange runs on a
// thread of its own and the caller stops waiting at the deadline. A late thread
// ends on its own within WinHTTP's phase time-outs and its result is dropped.
std::expected<HttpsReply, std::string> httpsGet(const HttpsGet& request) {
  auto outcome = std::make_shared<Outcome>();
  const auto deadline = Clock::now() + request.timeout;
  std::thread([outcome, request] {
    auto result = transfer(request, outcome->cancelled);
    std::lock_guard lock(outcome->m);
    outcome->result = std::move(result);
    outcome->done = true;
    outcome->cv.notify_all();
  }).detach();

  std::unique_lock lock(outcome->m);
  if (!outcome->cv.wait_until(lock, deadline, [&] { return outcome->done; })) {
    outcome->cancelled = true;
    return std::unexpected("timed out");
  }
  return std::move(outcome->result);
}

}  // namespace platform
