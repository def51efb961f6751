// A whole host front on a temporary folder: the same route table, guards and
// services the program runs, with nothing read from the environment and no
// socket. Requests go straight to the front.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/front.h"
#include "app/host.h"
#include "app/http.h"
#include "app/services.h"
#include "news/feed.h"
#include "support/files.h"

namespace testing_support {

class TestHost {
 public:
  // The feed defaults to addresses where nothing answers.
  explicit TestHost(news::FeedConfig feed = unreachableFeed());

  // A request as a window of this host sends it: the right Host header and,
  // for envelope routes, the run token.
  app::Response post(std::string_view path, std::string body = {}) const;
  app::Response get(std::string_view path) const;
  // Any request; fill in what the case needs (the host is set when empty).
  app::Response send(app::Request req) const;

  const std::string& token() const { return host_.token(); }
  const std::string& address() const { return host_.address(); }
  const app::Folders& folders() const { return services_->folders; }
  app::Services& services() { return *services_; }

  static news::FeedConfig unreachableFeed();

 private:
  TempDir dir_;
  app::Host host_;
  std::unique_ptr<app::Services> services_;
  std::unique_ptr<app::Front> front_;
};

}  // namespace testing_support
