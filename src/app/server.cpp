// The HTTP server on Boost.Beast: read the header under a 10-second timer, the
// body under the 40 MiB limit, hand the request to the front on a worker, write
// the reply, keep the connection for the next request.
#include "app/server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>

#include "app/front.h"
#include "base/text.h"
#include "platform/platform.h"

namespace app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Bounds on what connections may hold. Past the open connections or the body
// bytes, a new connection or a growing body is answered 503 and closed.
constexpr int kMaxConnections = 512;
constexpr std::size_t kBodyBudget = 320u << 20;
constexpr std::size_t kHeaderLimit = 64u << 10;
// After its first 10 seconds a body must keep coming at 64 KiB a second.
constexpr auto kBodyGrace = std::chrono::seconds(10);
constexpr std::size_t kMinBodyRate = 64u << 10;
constexpr int kHeavyWorkers = 2;

// What every connection shares: the workers, and the counts that bound what
// connections may hold together.
struct Limits {
  std::atomic<int> connections{0};
  std::atomic<std::size_t> bodyBytes{0};
};

struct Listener::Impl {
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  asio::thread_pool pool{24};
  // Word files and PDF exports: a few at a time, queued here rather than on
  // the workers that saves and pages need.
  asio::thread_pool heavy{kHeavyWorkers};
  asio::steady_timer retry{ioc};
  Limits limits;
};

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Splits the request target into host (absolute form only), path and query.
void splitTarget(std::string_view target, Request& req) {
  if (startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://")) {
    std::size_t start = target.find("//") + 2;
    std::size_t slash = target.find_first_of("/?", start);
    req.host = std::string(target.substr(start, slash - start));
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    if (!target.empty() && target[0] == '?') req.path.assign(1, '/');
  }
  std::size_t q = target.find('?');
  if (req.path.empty()) req.path = base::text::percentDecode(target.substr(0, q), false);
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Front& front, Listener::Impl& impl)
      : stream_(std::move(socket)), front_(front), impl_(impl) {
    ++impl_.limits.connections;
  }
  ~Session() {
    releaseBody();
    --impl_.limits.connections;
  }

  void start() { readHeader(); }

  // Answers at once and closes: a connection from another user's process
  // (before a byte of it is read, so no route, page or token is within its
  // reach), or one over the cap on open connections.
  void refuse(int status, std::string_view message) {
    keepAlive_ = false;
    write(textReply(status, message));
  }

 private:
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(std::chrono::seconds(10));
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    // A Content-Length over the limit is refused while the header is read; the
    // header itself is whole, so it is judged first.
    const bool overLimit = ec == http::error::body_limit;
    if (ec && !overLimit) {
      if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
          ec == asio::error::operation_aborted || ec == asio::error::eof ||
          ec == asio::error::connection_reset) {
        return closeNow();
      }
      // Garbage or a header section over the limit: refuse and close.
      keepAlive_ = false;
      const bool tooLong = ec == http::error::header_limit;
      front_.turnedAway(Refusal::BadRequest,
                        tooLong ? "a request header over " + std::to_string(kHeaderLimit) + " bytes"
                                : "a request that is not HTTP: " + ec.message());
      return write(textReply(tooLong ? 431 : 400, "bad request"));
    }
    stream_.expires_never();
    req_ = requestFromHeader();
    keepAlive_ = parser_->get().keep_alive() && !overLimit;
    head_ = parser_->get().method() == http::verb::head;
    // Host, route, token and method are settled before any body byte is read.
    Admission admission = front_.admit(req_);
    if (admission.refusal) {
      // A request without a body leaves the connection in step, so it stays
      // open; one that announced a body is closed with that body unread.
      if (overLimit || !parser_->is_done()) keepAlive_ = false;
      return write(std::move(*admission.refusal));
    }
    heavy_ = admission.heavy;
    if (overLimit) return dispatch(true);
    if (parser_->is_done()) return dispatch(false);
    bodyStart_ = std::chrono::steady_clock::now();
    if (auto length = parser_->content_length(); length && !parser_->chunked()) {
      std::string& body = parser_->get().body();
      std::size_t have = std::min<std::size_t>(buffer_.size(), *length);
      if (!chargeBody(have)) return overBudget();
      body.resize(have);
      asio::buffer_copy(asio::buffer(body.data(), have), buffer_.data());
      buffer_.consume(have);
      return readBody(static_cast<std::size_t>(*length));
    }
    // Chunked: the parser reads it, under the limit and the overall deadline
    // of a body of that size.
    stream_.expires_at(bodyStart_ + kBodyGrace +
                       kBodyLimit / kMinBodyRate * std::chrono::seconds(1));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->stream_.expires_never();
                       if (ec == http::error::body_limit) return self->dispatch(true);
                       if (ec) return self->closeNow();
                       if (!self->chargeBody(self->parser_->get().body().size()))
                         return self->overBudget();
                       self->dispatch(false);
                     });
  }

  void refuse(Response r) {
    keepAlive_ = false;
    write(std::move(r));
  }

  // The bodies held at once are over their budget: this one is refused.
  void overBudget() {
    front_.turnedAway(Refusal::Busy, "a request body while the bodies held are over " +
                                         std::to_string(kBodyBudget >> 20) + " MiB (" +
                                         quotedCut(req_.path) + ")");
    refuse(textReply(503, "busy"));
  }

  // The bytes of a body of known length. The body grows only by what has
  // arrived (a header that merely announces 40 MiB costs nothing), in large
  // reads straight into its string, and must keep coming: after its first
  // 10 seconds at least 64 KiB a second, or the connection is dropped.
  void readBody(std::size_t length) {
    std::string& body = parser_->get().body();
    if (body.size() >= length) return dispatch(false);
    stream_.expires_at(bodyStart_ + kBodyGrace +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(static_cast<double>(body.size()) /
                                                         static_cast<double>(kMinBodyRate))));
    // One byte through the timed stream says that more has come; then all
    // that the socket holds is taken at once.
    stream_.async_read_some(asio::buffer(&first_, 1), [self = shared_from_this(), length](
                                                          beast::error_code ec, std::size_t n) {
      if (ec || n == 0) return self->closeNow();
      self->stream_.expires_never();
      std::string& body = self->parser_->get().body();
      beast::error_code e;
      std::size_t ready = self->stream_.socket().available(e);
      std::size_t want = std::min<std::size_t>(length - body.size(), 1 + (e ? 0 : ready));
      if (!self->chargeBody(want)) return self->overBudget();
      std::size_t old = body.size();
      body.resize(old + want);
      body[old] = self->first_;
      std::size_t got = 1;
      if (want > 1) {
        got += self->stream_.socket().read_some(asio::buffer(body.data() + old + 1, want - 1), e);
        if (e && e != asio::error::would_block) return self->closeNow();
      }
      self->uncharge(want - got);
      body.resize(old + got);
      self->readBody(length);
    });
  }

  // Counts body bytes against what all connections may hold together.
  bool chargeBody(std::size_t n) {
    std::size_t held = impl_.limits.bodyBytes.fetch_add(n) + n;
    if (held > kBodyBudget) {
      impl_.limits.bodyBytes -= n;
      return false;
    }
    charged_ += n;
    return true;
  }
  void uncharge(std::size_t n) {
    impl_.limits.bodyBytes -= n;
    charged_ -= n;
  }
  void releaseBody() {
    impl_.limits.bodyBytes -= charged_;
    charged_ = 0;
  }

  Request requestFromHeader() {
    auto& msg = parser_->get();
    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    splitTarget(req.target, req);
    if (req.host.empty()) {
      auto h = msg.find(http::field::host);
      if (h != msg.end()) req.host = std::string(h->value());
    }
    auto tok = msg.find("X-Token");
    if (tok != msg.end()) req.token = std::string(tok->value());
    auto site = msg.find("Sec-Fetch-Site");
    if (site != msg.end()) req.fetchSite = std::string(site->value());
    return req;
  }

  void dispatch(bool overLimit) {
    auto& msg = parser_->get();
    Request req = std::move(req_);
    req.bodyOverLimit = overLimit;
    if (!overLimit) req.body = std::move(msg.body());
    if (overLimit) keepAlive_ = false;  // the rest of that body is never read

    asio::thread_pool& workers = heavy_ ? impl_.heavy : impl_.pool;
    asio::post(workers, [self = shared_from_this(), req = std::move(req)]() mutable {
      Response res;
      const std::string path = req.path;
      try {
        res = self->front_.run(std::move(req));
      } catch (...) {  // out of memory, above all: this request fails, the host goes on
        self->front_.turnedAway(Refusal::Failed, quotedCut(path) + " failed on its way");
        res = textReply(500, "internal error");
      }
      asio::post(self->stream_.get_executor(), [self, res = std::move(res)]() mutable {
        self->releaseBody();
        self->write(std::move(res));
      });
    });
  }

  void write(Response r) {
    res_ = {};
    res_.version(11);
    res_.result(static_cast<unsigned>(r.status));
    for (auto& [name, value] : r.headers) res_.set(name, value);
    res_.keep_alive(keepAlive_);
    if (r.status == 204) {
      // No content means no length either.
    } else if (head_) {
      // A reply to HEAD announces its length but carries no body, or the next
      // reply on the connection would be read as the rest of this one.
      res_.content_length(r.body.size());
    } else {
      res_.body() = std::move(r.body);
      res_.prepare_payload();
    }
    http::async_write(stream_, res_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->closeNow();
                        if (!self->keepAlive_) return self->lingeringClose();
                        self->readHeader();
                      });
  }

  // Closing with unread bytes would reset the connection and could destroy the
  // reply before the client reads it; so say goodbye, then drain for a moment.
  void lingeringClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(sink_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->closeNow();
                              self->drain();
                            });
  }

  void closeNow() {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  const Front& front_;
  Listener::Impl& impl_;
  Request req_;
  bool heavy_ = false;
  std::chrono::steady_clock::time_point bodyStart_;
  std::size_t charged_ = 0;
  char first_ = 0;
  bool keepAlive_ = true;
  bool head_ = false;
  char sink_[4096];
};

void accept(Listener::Impl& impl, const Front& front) {
  impl.acceptor.async_accept([&impl, &front](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) return;
    if (!ec) {
      bool ours = platform::peerIsSameUser(static_cast<std::intptr_t>(socket.native_handle()));
      bool room = impl.limits.connections.load() < kMaxConnections;
      auto session = std::make_shared<Session>(std::move(socket), front, impl);
      if (!ours) {
        front.turnedAway(Refusal::OtherUser, "a connection from another user's process");
        session->refuse(403, "forbidden");
      } else if (!room) {
        front.turnedAway(Refusal::Busy, "a connection over the cap of " +
                                            std::to_string(kMaxConnections) + " open connections");
        session->refuse(503, "busy");
      } else {
        session->start();
      }
      return accept(impl, front);
    }
    // Out of descriptors, say: wait a moment rather than spin on the error.
    impl.retry.expires_after(std::chrono::milliseconds(100));
    impl.retry.async_wait([&impl, &front](beast::error_code) { accept(impl, front); });
  });
}

}  // namespace

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Listener::~Listener() = default;

std::unique_ptr<Listener> Listener::bind(const std::string& host, int port) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  tcp::endpoint ep(asio::ip::make_address(host, ec), static_cast<unsigned short>(port));
  if (ec) return nullptr;
  impl->acceptor.open(ep.protocol(), ec);
  if (ec) return nullptr;
  platform::prepareListenSocket(static_cast<std::intptr_t>(impl->acceptor.native_handle()));
  impl->acceptor.bind(ep, ec);
  if (ec) return nullptr;
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return nullptr;
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

int Listener::port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void Listener::serve(const Front& front) {
  accept(*impl_, front);
  for (;;) {
    try {
      impl_->ioc.run();
      return;
    } catch (...) {
      // A handler ran out of memory; its connection is gone, the others go on.
    }
  }
}

}  // namespace app
