// HTTPS GET through libcurl: certificate checks on, https only (also for
// redirects), one overall time-out, a cap on the body read.
#include "platform/https_linux.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

#include "platform/https.h"

namespace platform {
namespace {

// libcurl, and the thirty-odd libraries it brings (TLS, Kerberos, LDAP...),
// are loaded at the first feed fetch rather than at start: they are over half
// of an idle host's resident memory, and most runs fetch the feed once or not.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_perform)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

const Curl* loadCurl() {
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  static Curl api;
  bool ok = true;
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    ok = ok && fn != nullptr;
  };
  get(api.global_init, "curl_global_init");
  get(api.easy_init, "curl_easy_init");
  get(api.easy_cleanup, "curl_easy_cleanup");
  get(api.easy_setopt, "curl_easy_setopt");
  get(api.easy_getinfo, "curl_easy_getinfo");
  get(api.easy_perform, "curl_easy_perform");
  get(api.easy_strerror, "curl_easy_strerror");
  get(api.slist_append, "curl_slist_append");
  get(api.slist_free_all, "curl_slist_free_all");
  if (!ok) return nullptr;
  api.global_init(CURL_GLOBAL_DEFAULT);
  return &api;
}

const Curl* curl() {
  static const Curl* api = loadCurl();
  return api;
}

struct Sink {
  CURL* handle = nullptr;
  std::size_t limit = 0;
  std::string body;
  bool full = false;   // the limit was reached; the rest stays unread
  bool notOk = false;  // the final status is not 200; its body stays unread
};

// Bodies of redirects that curl follows never reach this callback, so the
// status seen here is the final one.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  long status = 0;
  curl()->easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    sink->notOk = true;
    return 0;  // stops the transfer
  }
  const std::size_t n = size * count;
  const std::size_t room = sink->limit - sink->body.size();
  if (n > room) {
    sink->body.append(data, room);
    sink->full = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

struct Easy {
  CURL* h = curl()->easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl()->slist_free_all(headers);
    if (h) curl()->easy_cleanup(h);
  }
};

}  // namespace

bool httpsOnly(CurlSetopt setopt, CURL* h) {
  // The text form came with libcurl 7.85; older ones know only the bit masks,
  // which newer ones still honour.
  if (setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK) {
    return true;
  }
  return setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)) == CURLE_OK &&
         setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)) == CURLE_OK;
}

std::expected<HttpsReply, std::string> httpsGet(const HttpsGet& request) {
  if (!curl()) return std::unexpected("libcurl is not available");

  Easy easy;
  if (!easy.h) return std::unexpected("curl_easy_init failed");
  CURL* h = easy.h;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* grown = curl()->slist_append(easy.headers, line.c_str());
    if (!grown) return std::unexpected("out of memory");
    easy.headers = grown;
  }

  Sink sink;
  sink.handle = h;
  sink.limit = request.bodyLimit;
  char detail[CURL_ERROR_SIZE] = {};

  // Every option must hold: an option this libcurl does not know would
  // otherwise leave its rule silently off.
  CURLcode set = CURLE_OK;
  auto opt = [&](CURLoption option, auto value) {
    if (set == CURLE_OK) set = curl()->easy_setopt(h, option, value);
  };
  opt(CURLOPT_URL, request.url.c_str());
  opt(CURLOPT_HTTPGET, 1L);
  opt(CURLOPT_FOLLOWLOCATION, 1L);
  opt(CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
  opt(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_SSL_VERIFYPEER, 1L);
  opt(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) opt(CURLOPT_CAINFO, request.caFile.c_str());
  opt(CURLOPT_HTTPHEADER, easy.headers);
  opt(CURLOPT_WRITEFUNCTION, onBody);
  opt(CURLOPT_WRITEDATA, &sink);
  opt(CURLOPT_ERRORBUFFER, detail);
  if (set != CURLE_OK) return std::unexpected(std::string(curl()->easy_strerror(set)));
  // Only https, also after a redirect: a hop to plain http would let anyone on
  // the path replace what we read.
  if (!httpsOnly(curl()->easy_setopt, h))
    return std::unexpected(std::string("this libcurl cannot be limited to https"));

  const CURLcode rc = curl()->easy_perform(h);
  long status = 0;
  curl()->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && (sink.full || sink.notOk))) {
    HttpsReply reply;
    reply.status = static_cast<int>(status);
    if (status == 200) reply.body = std::move(sink.body);
    return reply;
  }
  std::string text = curl()->easy_strerror(rc);
  if (detail[0] != '\0') text += std::string(": ") + detail;
  return std::unexpected(std::move(text));
}

}  // namespace platform
