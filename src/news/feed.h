// The version and announcements feed from the maker's site: one fetch at a time
// under the feed lock, and the reply kept for 30 minutes, failures included.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "news/ads.h"

namespace news {

// The news reply, before the user's dismissed announcements are left out.
struct news {
  std::string Latest;
  std::string URL;
  std::string Notes;
  bool Newer = false;
  std::vector<newsAd> Ads;
  bool Error = false;
};

// The reply's JSON text: members in the page's order, optional ones only when
// set, HTML-safe, invalid UTF-8 replaced.
std::string newsJson(const news& n);

// Where the feed lives and whom to trust for it.
struct FeedConfig {
  std::string versionUrl;
  std::string adsUrl;
  std::string siteRoot;  // the download address when the site gives none that is https
  std::string caFile;    // PEM file of trusted authorities; empty = the system store
  std::string version;   // the running program's version
  // Told why a file of the feed could not be fetched (its address and the cause), once per
  // fetch; the reply says only that there was an error.
  std::function<void(std::string_view)> report;
};

// One GET of a feed file: 8 seconds in all, "Cache-Control: no-cache", at most
// 10 redirects (https only), status 200 required, at most 1 MiB read. Gives the
// exact text of the first JSON value in the body; what follows it is ignored.
std::expected<std::string, std::string> getJSON(const std::string& url,
                                                const std::string& caFile = {});

// The reply made from the outcome of the two requests.
news assembleNews(const std::expected<std::string, std::string>& versionJson,
                  const std::expected<std::string, std::string>& adsJson, const FeedConfig& config,
                  std::string_view today);

class Feed {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Today = std::function<std::string()>;

  // `clock` and `today` default to the steady clock and the local calendar.
  explicit Feed(FeedConfig config, Clock clock = {}, Today today = {});

  // The cached reply while it is younger than 30 minutes, else a fresh fetch of
  // both files (which then becomes the cache, also when it failed).
  news fetchNews();

 private:
  FeedConfig config_;
  Clock clock_;
  Today today_;
  std::mutex lock_;  // the feed lock: held across both requests
  std::optional<std::chrono::steady_clock::time_point> madeAt_;
  news cached_;
};

inline constexpr std::chrono::minutes kNewsCacheAge{30};

}  // namespace news
