// The services of one host, and the program's own feed addresses.
#include "app/services.h"

#include "app/config.h"
#include "app/pages.h"

namespace app {

Services::Services(Host& host, Folders folders, news::FeedConfig feed)
    : host(host),
      folders(std::move(folders)),
      log(this->folders.config / kLogName),
      mainPage(fillPage(mainTemplate(), host.token(), std::nullopt, std::nullopt)),
      feed(std::move(feed)),
      prefs(this->folders.config / "prefs.json"),
      data(this->folders.config, &log) {
  log.hide(host.token());
}

std::unexpected<std::string> failWith(Services& s, const Request& req, std::string_view message,
                                      std::string_view cause) {
  s.log.write(req.path + ": " + std::string(cause) + " (shown: " + std::string(message) + ")");
  return std::unexpected(std::string(message));
}

news::FeedConfig siteFeedConfig() {
  const std::string base = std::string(kSiteRoot) + "apps/lovantik";
  return news::FeedConfig{
      .versionUrl = base + "/version.json",
      .adsUrl = base + "/ads.json",
      .siteRoot = std::string(kSiteRoot),
      .caFile = {},
      .version = std::string(kVersion),
  };
}

}  // namespace app
