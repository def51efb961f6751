// One HTTPS GET through the platform's own client (libcurl on Linux, WinHTTP on
// Windows), with certificate checks on and only secure addresses followed.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpsGet {
  std::string url;  // must begin with "https://"
  std::vector<std::pair<std::string, std::string>> headers;
  // The whole exchange (name lookup, connection, redirects, body) ends by then.
  std::chrono::milliseconds timeout{8000};
  // At most this many body bytes are read; the rest is left unread.
  std::size_t bodyLimit = 1048576;
  int maxRedirects = 10;
  // A PEM file of certificate authorities to trust instead of the system's
  // store; empty means the system's store. Honoured by the libcurl client only.
  std::string caFile;
};

struct HttpsReply {
  int status = 0;
  // Status 200 only: the body, cut at the limit. Any other status leaves it empty
  // and the body unread.
  std::string body;
};

// An error is a failure to send or to get a reply (name lookup, connection,
// certificate, time-out, a redirect to anything but https, too many redirects).
std::expected<HttpsReply, std::string> httpsGet(const HttpsGet& request);

}  // namespace platform
