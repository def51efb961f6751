// The services of one host, and the program's own feed addresses.
#include "app/services.h"

#include "app/config.h"
#include "app/pages.h"
#include "base/sha256.h"
#include "platform/platform.h"

namespace app {
namespace {

// The user's window secret, or, when it cannot be kept, one of this run alone:
// this run's windows still know it, windows of earlier runs take it for another
// program's.
WindowSecret windowSecret(const std::filesystem::path& config, store::Log& log) {
  auto secret = loadWindowSecret(config);
  if (secret) return *secret;
  log.write("window secret not kept, one for this run only: " + secret.error());
  unsigned char random[32] = {};
  (void)platform::randomBytes(random, sizeof random);
  return {base::hexOf(random), false};
}

// The log before its first line: the run token hidden, and the folders written by
// their kind. The user's name is in these paths, and below the home folder the names
// are theirs.
store::Log& prepared(store::Log& log, const Host& host, const Folders& folders) {
  log.hide(host.token());
  log.hideFolder(platform::homeDir(), "home", true);
  log.hideFolder(folders.config, "config", false);
  log.hideFolder(folders.local, "local", false);
  return log;
}

// The feed's failures go to the log: the page shows only that there is no news.
news::FeedConfig reportingTo(news::FeedConfig config, store::Log& log) {
  config.report = [&log](std::string_view why) {
    log.write("news feed not fetched: " + std::string(why));
  };
  return config;
}

}  // namespace

Services::Services(Host& host, Folders folders, news::FeedConfig feed)
    : host(host),
      folders(std::move(folders)),
      log(this->folders.config / kLogName),
      windowKeys(
          app::windowKeys(windowSecret(this->folders.config, prepared(log, host, this->folders)))),
      mainPage(withWindowKeys(fillPage(mainTemplate(), host.token(), std::nullopt, std::nullopt),
                              windowKeys)),
      feed(reportingTo(std::move(feed), log)),
      prefs(this->folders.config / "prefs.json"),
      data(this->folders.config, &log) {}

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
