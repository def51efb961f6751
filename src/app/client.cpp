// Loopback HTTP client on Boost.Beast, bounded by one deadline and a body limit.
#include "app/client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <limits>

#include "platform/platform.h"

namespace app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<std::string> fetchLocal(const std::string& address, const LocalRequest& r) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = address.substr(0, colon);
  std::string port = address.substr(colon + 1);

  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::flat_buffer buffer;
  http::request<http::string_body> req{http::string_to_verb(r.method), r.target, 11};
  req.set(http::field::host, address);
  for (const auto& [name, value] : r.headers) req.set(name, value);
  req.body() = r.body;
  req.prepare_payload();
  http::response_parser<http::string_body> parser;
  // No limit of Beast's own (reading stops at maxBody below). Not boost::none:
  // Boost 1.74 compares the length with the empty optional and then refuses
  // every reply that carries a Content-Length.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  parser.header_limit(1 << 20);

  bool ok = false;
  std::string body;
  beast::error_code ec;
  tcp::endpoint ep(asio::ip::make_address(host, ec), static_cast<unsigned short>(std::stoi(port)));
  if (ec) return std::nullopt;

  stream.expires_after(r.timeout);
  std::function<void()> readMore;
  readMore = [&]() {
    http::async_read_some(stream, buffer, parser, [&](beast::error_code e, std::size_t) {
      if (e && e != http::error::end_of_stream) return;
      if (parser.get().body().size() >= r.maxBody || parser.is_done() || e) {
        body = parser.get().body().substr(0, r.maxBody);
        ok = parser.is_header_done();
        return;
      }
      readMore();
    });
  };
  stream.async_connect(ep, [&](beast::error_code e) {
    if (e) return;
    // Only a listener of our own user is ever spoken to: another account's
    // server on the port is neither asked to quit nor handed a window.
    if (!platform::peerIsSameUser(static_cast<std::intptr_t>(stream.socket().native_handle())))
      return;
    http::async_write(stream, req, [&](beast::error_code e2, std::size_t) {
      if (e2) return;
      http::async_read_header(stream, buffer, parser, [&](beast::error_code e3, std::size_t) {
        if (e3) return;
        if (parser.is_done()) {
          ok = true;
          return;
        }
        readMore();
      });
    });
  });
  ioc.run();
  beast::error_code ignored;
  stream.socket().close(ignored);
  if (!ok) return std::nullopt;
  return body;
}

}  // namespace app
