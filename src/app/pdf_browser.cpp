// The browser kept for PDF exports: one conversation over its pipes per export.
#include "app/pdf_browser.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/text.h"
#include "platform/pipes.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using Kind = BrowserPrintFailure::Kind;

std::unexpected<BrowserPrintFailure> failure(Kind kind, std::string cause) {
  return std::unexpected(BrowserPrintFailure{kind, std::move(cause)});
}

// A member of an object, or null when the value is no object or lacks it.
const json* find(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::string text(const json& value, const char* key) {
  const json* member = find(value, key);
  return member && member->is_string() ? member->get<std::string>() : std::string();
}

// One export's exchange with the browser: messages out with their numbers, and the
// answers and events read back until the one awaited comes, the export's time is up,
// it is cancelled or the browser is gone.
class Talk {
 public:
  Talk(platform::BrowserPipe& pipe, std::string& buffer, std::int64_t& nextId,
       const std::atomic<bool>& cancelled)
      : pipe_(pipe), buffer_(buffer), nextId_(nextId), cancelled_(cancelled) {}

  Clock::time_point deadline;
  Kind late = Kind::TimedOut;  // what running out of time means at this step
  std::string session;         // the page's; its load and crash are watched
  bool loaded = false;         // the page's load event came (since `loaded` was cleared)

  // Sends a command and returns its result.
  std::expected<json, BrowserPrintFailure> call(const std::string& method, json params,
                                                const std::string& to = {}) {
    const std::int64_t id = nextId_++;
    json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!to.empty()) message["sessionId"] = to;
    std::string bytes = message.dump(-1, ' ', false, json::error_handler_t::replace);
    bytes.push_back('\0');
    if (!pipe_.send(bytes))
      return failure(Kind::Broke, "the browser no longer reads (" + method + ")");
    for (;;) {
      auto next = receive();
      if (!next) return std::unexpected(next.error());
      const json* got = find(*next, "id");
      if (!got || !got->is_number_integer() || got->get<std::int64_t>() != id) continue;
      if (const json* error = find(*next, "error"))
        return failure(Kind::Failed, method + " refused: " + text(*error, "message"));
      const json* result = find(*next, "result");
      return result ? *result : json::object();
    }
  }

  // Waits for the page's load event.
  std::expected<void, BrowserPrintFailure> awaitLoad() {
    while (!loaded) {
      auto next = receive();
      if (!next) return std::unexpected(next.error());
    }
    return {};
  }

 private:
  // The next whole message, after what it tells of the page has been noted.
  std::expected<json, BrowserPrintFailure> receive() {
    for (;;) {
      if (const auto end = buffer_.find('\0'); end != std::string::npos) {
        json message = json::parse(std::string_view(buffer_).substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        if (message.is_discarded()) continue;
        const std::string method = text(message, "method");
        if (!method.empty() && text(message, "sessionId") == session && !session.empty()) {
          if (method == "Page.loadEventFired") loaded = true;
          if (method == "Inspector.targetCrashed")
            return failure(Kind::Broke, "the page's process crashed");
        }
        if (method == "Target.detachedFromTarget" && !session.empty()) {
          const json* params = find(message, "params");
          if (params && text(*params, "sessionId") == session)
            return failure(Kind::Broke, "the page was closed");
        }
        return message;
      }
      if (cancelled_) return failure(Kind::Cancelled, "cancelled");
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero())
        return failure(late, late == Kind::Unavailable ? "the browser did not answer in time"
                                                       : "the export took too long");
      const auto step = std::min<Clock::duration>(left, std::chrono::milliseconds(50));
      const auto got = pipe_.receive(buffer_, std::chrono::ceil<std::chrono::milliseconds>(step));
      if (got == platform::BrowserPipe::Got::Closed)
        return failure(Kind::Broke, "the browser ended");
    }
  }

  platform::BrowserPipe& pipe_;
  std::string& buffer_;
  std::int64_t& nextId_;
  const std::atomic<bool>& cancelled_;
};

// The page's settings as the headless command line prints them: the page's own size
// (A4 from its style), its backgrounds, no header or footer, no margins but the page's,
// and no structure tree (see pdf_export.cpp). The file comes as a stream, read in parts.
json printSettings() {
  return json{{"preferCSSPageSize", true},        {"printBackground", true},
              {"displayHeaderFooter", false},     {"generateTaggedPDF", false},
              {"generateDocumentOutline", false}, {"transferMode", "ReturnAsStream"}};
}

constexpr int kReadSize = 4 << 20;

// Loads the page at `address` in the talk's page and waits until it is laid out in its
// faces; returns its number of pages (0 when it does not tell).
std::expected<int, BrowserPrintFailure> layOut(Talk& talk, const std::string& address) {
  auto went = talk.call("Page.navigate", {{"url", address}}, talk.session);
  if (!went) return std::unexpected(went.error());
  if (const auto why = text(*went, "errorText"); !why.empty())
    return failure(Kind::Failed, "the page did not load: " + why);
  talk.loaded = false;
  if (auto loaded = talk.awaitLoad(); !loaded) return std::unexpected(loaded.error());
  // The page says when it is laid out in its faces, and how many pages it has.
  auto ready = talk.call(
      "Runtime.evaluate",
      {{"expression", "globalThis.kitLaidOut"}, {"awaitPromise", true}, {"returnByValue", true}},
      talk.session);
  if (!ready) return std::unexpected(ready.error());
  if (const json* thrown = find(*ready, "exceptionDetails"))
    return failure(Kind::Failed, "the page failed: " + text(*thrown, "text"));
  if (const json* result = find(*ready, "result")) {
    if (const json* pages = find(*result, "value"); pages && pages->is_number_integer())
      return pages->get<int>();
  }
  return 0;
}

}  // namespace

PdfBrowser::PdfBrowser(fs::path profile, std::chrono::steady_clock::duration keep)
    : profile_(std::move(profile)), keep_(keep), idle_([this] { watchIdle(); }) {}

PdfBrowser::~PdfBrowser() {
  abandon_ = true;  // a page being laid out ahead is not waited for
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  woken_.notify_all();
  idle_.join();
  end();
}

void PdfBrowser::end() {
  std::unique_ptr<platform::BrowserPipe> gone;
  abandon_ = true;
  std::lock_guard hold(lock_);
  gone = std::move(pipe_);
  forget();
}

void PdfBrowser::forget() {
  buffer_.clear();
  spare_.reset();
  finished_.clear();
  ahead_.reset();
  std::lock_guard hold(aheadLock_);
  wantedAhead_.reset();
  readyJob_.clear();
}

// With the lock held and a spare page: lays out the page wanted ahead in it, in place of
// the one laid out before. A new job wanted meanwhile, or an export of another job,
// abandons it.
void PdfBrowser::layOutAhead() {
  Wanted want;
  {
    std::lock_guard hold(aheadLock_);
    want = std::move(*wantedAhead_);
    wantedAhead_.reset();
    laying_ = want.job;
    readyJob_.clear();
    abandon_ = false;
  }
  if (ahead_) finished_.push_back(ahead_->page.context);
  ahead_.reset();
  Ahead made{want.job, *spare_, 0, {}};
  spare_.reset();
  Talk talk(*pipe_, buffer_, nextId_, abandon_);
  talk.deadline = Clock::now() + kPdfAheadKeep;
  talk.session = made.page.session;
  const auto laid = layOut(talk, want.address);
  {
    std::lock_guard hold(aheadLock_);
    laying_.clear();
    if (laid) readyJob_ = want.job;
  }
  if (laid) {
    made.pages = *laid;
    made.made = Clock::now();
    ahead_ = std::move(made);
    return;
  }
  finished_.push_back(made.page.context);
  if (laid.error().kind == Kind::Broke || laid.error().kind == Kind::TimedOut) {
    pipe_.reset();
    forget();
  }
}

std::expected<PdfBrowser::Page, BrowserPrintFailure> PdfBrowser::openPage(
    Clock::time_point deadline, Kind late) {
  static const std::atomic<bool> never{false};
  Talk talk(*pipe_, buffer_, nextId_, never);
  talk.deadline = deadline;
  talk.late = late;
  auto made = talk.call("Target.createBrowserContext", {{"disposeOnDetach", true}});
  if (!made) return std::unexpected(made.error());
  Page page{text(*made, "browserContextId"), {}};
  talk.late = Kind::TimedOut;
  auto target = talk.call("Target.createTarget",
                          {{"url", "about:blank"}, {"browserContextId", page.context}});
  if (!target) return std::unexpected(target.error());
  auto attached = talk.call("Target.attachToTarget",
                            {{"targetId", text(*target, "targetId")}, {"flatten", true}});
  if (!attached) return std::unexpected(attached.error());
  page.session = text(*attached, "sessionId");
  if (auto on = talk.call("Page.enable", json::object(), page.session); !on)
    return std::unexpected(on.error());
  return page;
}

// Between exports, with the lock held: closes the context of the export before, makes the
// page of the next one ready, and ends the browser once it has waited `keep_` without an
// export. A browser that does not answer this within a moment is not trusted with the
// next export.
void PdfBrowser::watchIdle() {
  std::unique_lock hold(lock_);
  while (!stopping_) {
    // An export waiting for the browser goes first; what is left is done after it.
    if (waiting_ > 0) {
      woken_.wait_for(hold, std::chrono::milliseconds(5));
      continue;
    }
    if (!pipe_ && !wanted_.empty()) {
      const auto command = std::move(wanted_);
      wanted_.clear();
      lastUse_ = Clock::now();
      pipe_ = platform::BrowserPipe::start(command, true);
      auto page = pipe_ ? openPage(Clock::now() + kPdfBrowserStart, Kind::Unavailable)
                        : failure(Kind::Unavailable, "the browser did not start");
      if (page) {
        spare_ = *page;
      } else {
        pipe_.reset();
        forget();
        retryAfter_ = Clock::now() + kPdfBrowserRetry;
        whyNot_ = page.error().kind == Kind::Broke ? "the browser ended before it answered"
                                                   : page.error().cause;
      }
      continue;
    }
    bool wanted = false;
    {
      std::lock_guard ahead(aheadLock_);
      wanted = wantedAhead_.has_value();
    }
    if (pipe_ && spare_ && wanted) {
      layOutAhead();
      continue;
    }
    if (ahead_ && Clock::now() - ahead_->made >= kPdfAheadKeep) {
      finished_.push_back(ahead_->page.context);
      ahead_.reset();
      std::lock_guard ahead(aheadLock_);
      readyJob_.clear();
      continue;
    }
    if (pipe_ && !finished_.empty()) {
      static const std::atomic<bool> never{false};
      Talk closing(*pipe_, buffer_, nextId_, never);
      closing.deadline = Clock::now() + std::chrono::seconds(5);
      const auto context = finished_.back();
      finished_.pop_back();
      const auto closed =
          closing.call("Target.disposeBrowserContext", {{"browserContextId", context}});
      if (!closed) {
        pipe_.reset();
        forget();
      }
      continue;
    }
    if (pipe_ && !spare_) {
      auto page = openPage(Clock::now() + std::chrono::seconds(10), Kind::TimedOut);
      if (page)
        spare_ = *page;
      else
        pipe_.reset();
      continue;
    }
    if (pipe_ && Clock::now() - lastUse_ >= keep_) {
      auto gone = std::move(pipe_);
      forget();
      hold.unlock();
      gone.reset();
      hold.lock();
      continue;
    }
    if (pipe_)
      woken_.wait_until(hold, ahead_ ? std::min(lastUse_ + keep_, ahead_->made + kPdfAheadKeep)
                                     : lastUse_ + keep_);
    else
      woken_.wait(hold);
  }
}

void PdfBrowser::prepare(const std::vector<std::string>& command, const std::string& job,
                         const std::string& address) {
  if (!job.empty()) {
    std::lock_guard hold(aheadLock_);
    const bool known = job == laying_ || job == readyJob_ || job == printing_ ||
                       (wantedAhead_ && wantedAhead_->job == job);
    if (!known) {
      wantedAhead_ = Wanted{job, address};
      if (!laying_.empty()) abandon_ = true;
    }
  }
  {
    // Busy means the browser is at work (an export, or its own start): nothing to start.
    std::unique_lock hold(lock_, std::try_to_lock);
    if (hold.owns_lock() && !pipe_ && !stopping_ && Clock::now() >= retryAfter_) wanted_ = command;
  }
  woken_.notify_all();
}

std::expected<bool, BrowserPrintFailure> PdfBrowser::print(
    const std::vector<std::string>& command, const std::string& address, const std::string& job,
    const fs::path& file, ExportProgress& progress, Clock::time_point deadline) {
  {
    // A page being laid out for another job is not waited for; one for this job is.
    std::lock_guard ahead(aheadLock_);
    if (!laying_.empty() && laying_ != job) abandon_ = true;
    if (wantedAhead_ && wantedAhead_->job == job) wantedAhead_.reset();
    printing_ = job;
  }
  std::unique_lock hold(lock_, std::defer_lock);
  ++waiting_;
  while (!hold.try_lock()) {
    if (progress.cancelled) abandon_ = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  --waiting_;
  // A kept browser that ended while it waited (killed, or ended by the system) is replaced:
  // what it wrote before it ended is read first, then its end shows.
  auto got = platform::BrowserPipe::Got::Bytes;
  while (pipe_ && got == platform::BrowserPipe::Got::Bytes)
    got = pipe_->receive(buffer_, std::chrono::milliseconds(0));
  if (got == platform::BrowserPipe::Got::Closed) {
    pipe_.reset();
    forget();
  }
  const bool fresh = !pipe_;
  if (fresh) {
    if (Clock::now() < retryAfter_)
      return failure(Kind::Unavailable, whyNot_ + " (not retried yet)");
    forget();
    pipe_ = platform::BrowserPipe::start(command, true);
    if (!pipe_) {
      retryAfter_ = Clock::now() + kPdfBrowserRetry;
      whyNot_ = "the browser did not start";
      return failure(Kind::Unavailable, whyNot_);
    }
  }
  Talk talk(*pipe_, buffer_, nextId_, progress.cancelled);
  talk.deadline = deadline;
  Page page;
  bool laidAhead = false;
  auto done = [&]() -> std::expected<void, BrowserPrintFailure> {
    if (ahead_ && !job.empty() && ahead_->job == job) {
      page = ahead_->page;
      progress.total = ahead_->pages;
      ahead_.reset();
      laidAhead = true;
      std::lock_guard ahead(aheadLock_);
      readyJob_.clear();
    } else if (spare_) {
      page = *spare_;
      spare_.reset();
    } else {
      // The first answer of a browser just started tells whether it can be driven at all.
      auto opened = openPage(fresh ? std::min(deadline, Clock::now() + kPdfBrowserStart) : deadline,
                             fresh ? Kind::Unavailable : Kind::TimedOut);
      if (!opened) {
        auto why = opened.error();
        if (fresh && why.kind == Kind::Broke) why.cause = "the browser ended before it answered";
        if (fresh) why.kind = Kind::Unavailable;
        return std::unexpected(why);
      }
      page = *opened;
    }
    talk.session = page.session;
    if (!laidAhead) {
      auto pages = layOut(talk, address);
      if (!pages) return std::unexpected(pages.error());
      if (*pages > 0) progress.total = *pages;
    }
    auto printed = talk.call("Page.printToPDF", printSettings(), talk.session);
    if (!printed) return std::unexpected(printed.error());
    const std::string stream = text(*printed, "stream");
    if (stream.empty()) return failure(Kind::Failed, "the browser gave no PDF stream");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (bool eof = false; !eof;) {
      auto part = talk.call("IO.read", {{"handle", stream}, {"size", kReadSize}}, talk.session);
      if (!part) return std::unexpected(part.error());
      const json* end = find(*part, "eof");
      eof = end && end->is_boolean() && end->get<bool>();
      const std::string data = text(*part, "data");
      if (data.empty()) {
        if (!eof) return failure(Kind::Failed, "the PDF stream stopped");
        continue;
      }
      const json* encoded = find(*part, "base64Encoded");
      if (encoded && encoded->is_boolean() && encoded->get<bool>()) {
        const auto bytes = base::text::decodeBase64(data);
        if (!bytes) return failure(Kind::Failed, "the PDF stream is not Base64");
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
      } else {
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
      }
    }
    out.close();
    if (!out) return failure(Kind::Failed, "the PDF could not be written");
    return {};
  }();

  lastUse_ = Clock::now();
  const Kind kind = done ? Kind::Failed : done.error().kind;
  if (!done && (kind == Kind::Broke || kind == Kind::Unavailable || kind == Kind::TimedOut)) {
    // Ended, or not to be trusted with the next export.
    pipe_.reset();
    forget();
  } else {
    // Its context (the stream with it) is closed, and the next page made, between exports.
    if (!page.context.empty()) finished_.push_back(page.context);
  }
  if (!done && kind == Kind::Unavailable) {
    retryAfter_ = Clock::now() + kPdfBrowserRetry;
    whyNot_ = done.error().cause;
  }
  {
    std::lock_guard ahead(aheadLock_);
    printing_.clear();
  }
  hold.unlock();
  woken_.notify_all();
  if (!done) return std::unexpected(done.error());
  return laidAhead;
}

}  // namespace app
