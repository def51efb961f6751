// Holding the libcurl client to https, with a libcurl of any age: the text
// options where they exist, the protocol masks where they do not, and no fetch
// when neither holds.
#include "platform/https_linux.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <set>

namespace platform {
namespace {

// A libcurl that knows only some options, and remembers what was set.
std::set<int> gKnown;
std::map<int, std::string> gSet;

CURLcode fakeSetopt(CURL*, CURLoption option, ...) {
  if (!gKnown.count(option)) return CURLE_UNKNOWN_OPTION;
  va_list args;
  va_start(args, option);
  if (option == CURLOPT_PROTOCOLS_STR || option == CURLOPT_REDIR_PROTOCOLS_STR) {
    gSet[option] = va_arg(args, const char*);
  } else {
    gSet[option] = std::to_string(va_arg(args, long));
  }
  va_end(args);
  return CURLE_OK;
}

TEST(HttpsOnly, TextOptionsElseMasksElseNoFetch) {
  const std::string https = std::to_string(CURLPROTO_HTTPS);
  struct Case {
    const char* libcurl;
    std::set<int> known;
    bool held;
    std::map<int, std::string> set;
  };
  const Case cases[] = {
      {"7.85 and later",
       {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_PROTOCOLS,
        CURLOPT_REDIR_PROTOCOLS},
       true,
       {{CURLOPT_PROTOCOLS_STR, "https"}, {CURLOPT_REDIR_PROTOCOLS_STR, "https"}}},
      {"before 7.85",
       {CURLOPT_PROTOCOLS, CURLOPT_REDIR_PROTOCOLS},
       true,
       {{CURLOPT_PROTOCOLS, https}, {CURLOPT_REDIR_PROTOCOLS, https}}},
      {"text form for the first request only",
       {CURLOPT_PROTOCOLS_STR, CURLOPT_PROTOCOLS, CURLOPT_REDIR_PROTOCOLS},
       true,
       {{CURLOPT_PROTOCOLS_STR, "https"},
        {CURLOPT_PROTOCOLS, https},
        {CURLOPT_REDIR_PROTOCOLS, https}}},
      {"no redirect rule at all", {CURLOPT_PROTOCOLS_STR, CURLOPT_PROTOCOLS}, false, {}},
      {"neither", {}, false, {}},
  };
  for (const Case& c : cases) {
    gKnown = c.known;
    gSet.clear();
    EXPECT_EQ(httpsOnly(fakeSetopt, nullptr), c.held) << c.libcurl;
    if (c.held) {
      EXPECT_EQ(gSet, c.set) << c.libcurl;
    }
  }
}

TEST(HttpsOnly, HoldsWithThisSystemsLibcurl) {
  CURL* h = curl_easy_init();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(httpsOnly(curl_easy_setopt, h));
  curl_easy_cleanup(h);
}

}  // namespace
}  // namespace platform
