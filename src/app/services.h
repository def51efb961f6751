// Everything the routes work on, owned in one place: made in run() for the
// program, or by a test on folders of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <string>

#include "app/export_progress.h"
#include "app/folders.h"
#include "app/host.h"
#include "app/http.h"
#include "app/jobs.h"
#include "app/pdf_browser.h"
#include "app/refusals.h"
#include "app/window_key.h"
#include "news/feed.h"
#include "store/data.h"
#include "store/log.h"
#include "store/prefs.h"

namespace app {

// Word documents assembled at once; a further request waits for one to finish.
inline constexpr std::ptrdiff_t kWordBuilds = 3;

struct Services {
  Services(Host& host, Folders folders, news::FeedConfig feed);

  Host& host;
  const Folders folders;
  store::Log log;               // pelmora.log in the config folder; never holds the run token
  Refusals refusals{log};       // what the front turns away, into the log
  const WindowKeys windowKeys;  // the user's own, from the secret in the config folder
  const std::string mainPage;   // the main page, filled once for this run
  JobStore jobs;
  ExportBoard exports;  // PDF exports under way, by the page's ticket
  // The browser kept between PDF exports, its profile apart from that of a run of its own.
  PdfBrowser pdfBrowser{folders.local / "print-kept"};
  news::Feed feed;
  store::PrefsStore prefs;
  store::DataStore data;
  std::counting_semaphore<kWordBuilds> wordBuilds{kWordBuilds};
  // When /gosite last opened the site (steady clock ticks; 0: never).
  std::atomic<std::int64_t> siteOpened{0};
};

// A failure of a route: the page gets `message` (from app/messages.h), the log
// the route's path, the cause and what the page was told.
std::unexpected<std::string> failWith(Services& s, const Request& req, std::string_view message,
                                      std::string_view cause);

// The program's own feed: the files under the site root's "apps" folder.
news::FeedConfig siteFeedConfig();

}  // namespace app
