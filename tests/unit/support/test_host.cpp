#include "support/test_host.h"

namespace testing_support {

namespace {

app::Folders foldersIn(const TempDir& dir) {
  app::Folders folders;
  folders.config = dir / "config";
  folders.documents = [documents = dir / "Documents"] { return documents; };
  folders.local = dir / "local";
  return folders;
}

}  // namespace

news::FeedConfig TestHost::unreachableFeed() {
  return news::FeedConfig{.versionUrl = "https://127.0.0.1:1/version.json",
                          .adsUrl = "https://127.0.0.1:1/ads.json",
                          .siteRoot = "https://korvid.example/",
                          .caFile = {},
                          .version = "1.0.0"};
}

TestHost::TestHost(news::FeedConfig feed)
    : dir_("host"),
      host_(app::newToken(), "127.0.0.1:47928", [] {}),
      services_(std::make_unique<app::Services>(host_, foldersIn(dir_), std::move(feed))),
      front_(std::make_unique<app::Front>(*services_)) {}

app::Response TestHost::send(app::Request req) const {
  if (req.host.empty()) req.host = host_.address();
  if (req.target.empty()) req.target = req.path;
  return front_->handle(std::move(req));
}

app::Response TestHost::post(std::string_view path, std::string body) const {
  app::Request req;
  req.method = "POST";
  req.path = std::string(path);
  req.token = host_.token();
  req.body = std::move(body);
  return send(std::move(req));
}

app::Response TestHost::get(std::string_view path) const {
  app::Request req;
  req.method = "GET";
  req.path = std::string(path);
  req.token = host_.token();
  return send(std::move(req));
}

}  // namespace testing_support
