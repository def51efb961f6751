// Fetching the site's two feed files, assembling the news reply, caching it.
#include "news/feed.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "news/version.h"
#include "platform/files.h"
#include "platform/https.h"

namespace news {

std::string newsJson(const news& n) {
  nlohmann::ordered_json ads = nlohmann::ordered_json::array();
  for (const newsAd& a : n.Ads) {
    nlohmann::ordered_json o;
    o["id"] = a.ID;
    if (!a.Title.empty()) o["title"] = a.Title;
    o["text"] = a.Text;
    if (!a.Link.empty()) o["link"] = a.Link;
    if (!a.Label.empty()) o["label"] = a.Label;
    if (!a.Until.empty()) o["until"] = a.Until;
    ads.push_back(std::move(o));
  }
  nlohmann::ordered_json o;
  o["latest"] = n.Latest;
  o["url"] = n.URL;
  if (!n.Notes.empty()) o["notes"] = n.Notes;
  o["newer"] = n.Newer;
  o["ads"] = std::move(ads);
  if (n.Error) o["error"] = true;
  return base::json::htmlSafe(
      o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::expected<std::string, std::string> getJSON(const std::string& url, const std::string& caFile) {
  platform::HttpsGet request;
  request.url = url;
  request.headers = {{"Cache-Control", "no-cache"}};
  request.timeout = std::chrono::seconds(8);
  request.bodyLimit = 1048576;
  request.maxRedirects = 10;
  request.caFile = caFile;
  auto reply = platform::httpsGet(request);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) return std::unexpected("status " + std::to_string(reply->status));
  auto first = base::json::firstValue(reply->body);
  if (!first) return std::unexpected(first.error());
  return std::string(*first);
}

news assembleNews(const std::expected<std::string, std::string>& versionJson,
                  const std::expected<std::string, std::string>& adsJson, const FeedConfig& config,
                  std::string_view today) {
  news n;
  std::expected<VersionFile, std::string> file = std::unexpected(std::string());
  if (versionJson) file = decodeVersion(*versionJson);
  if (file) {
    n.Latest = file->version;
    n.Notes = file->notes;
    n.URL = isSecureAddress(file->url) ? file->url : config.siteRoot;
    n.Newer = newerThan(file->version, config.version);
  } else {
    n.Error = true;
  }
  if (adsJson) n.Ads = showable(decodeAds(*adsJson), today);
  return n;
}

Feed::Feed(FeedConfig config, Clock clock, Today today)
    : config_(std::move(config)), clock_(std::move(clock)), today_(std::move(today)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  if (!today_) today_ = [] { return platform::localDate(); };
}

news Feed::fetchNews() {
  std::lock_guard hold(lock_);
  if (madeAt_ && clock_() - *madeAt_ < kNewsCacheAge) return cached_;
  const auto versionJson = getJSON(config_.versionUrl, config_.caFile);
  const auto adsJson = getJSON(config_.adsUrl, config_.caFile);
  if (config_.report) {
    if (!versionJson) config_.report(config_.versionUrl + ": " + versionJson.error());
    if (!adsJson) config_.report(config_.adsUrl + ": " + adsJson.error());
  }
  cached_ = assembleNews(versionJson, adsJson, config_, today_());
  madeAt_ = clock_();
  return cached_;
}

}  // namespace news
