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
// answers and events read back until the ones awaited come, the export's time is up, it is
// cancelled or the browser is gone. Several commands may be under way at once (the parts of
// an export, each on a page of its own); their answers are kept until they are awaited.
class Talk {
 public:
  Talk(platform::BrowserPipe& pipe, std::string& buffer, std::int64_t& nextId,
       const std::atomic<bool>& cancelled)
      : pipe_(pipe), buffer_(buffer), nextId_(nextId), cancelled_(cancelled) {}

  Clock::time_point deadline;
  Kind late = Kind::TimedOut;  // what running out of time means at this step

  // The pages whose loads, crashes and closing are watched.
  void watch(const std::string& session) { watched_.push_back(session); }

  // Sends a command; its answer is taken by await(). With `navigation`, the page's loaded
  // mark is cleared when the answer comes (its load event follows the answer).
  std::expected<std::int64_t, BrowserPrintFailure> send(const std::string& method, json params,
                                                        const std::string& to = {},
                                                        bool navigation = false) {
    const std::int64_t id = nextId_++;
    json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!to.empty()) message["sessionId"] = to;
    std::string bytes = message.dump(-1, ' ', false, json::error_handler_t::replace);
    bytes.push_back('\0');
    if (!pipe_.send(bytes))
      return failure(Kind::Broke, "the browser no longer reads (" + method + ")");
    pending_.push_back({id, method, navigation ? to : std::string()});
    return id;
  }

  // The result of the command sent as `id`.
  std::expected<json, BrowserPrintFailure> await(std::int64_t id) {
    for (;;) {
      for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->id != id) continue;
        Answer got = std::move(*it);
        answers_.erase(it);
        if (const json* error = find(got.message, "error"))
          return failure(Kind::Failed, got.method + " refused: " + text(*error, "message"));
        const json* result = find(got.message, "result");
        return result ? *result : json::object();
      }
      if (auto next = receive(); !next) return std::unexpected(next.error());
    }
  }

  // Sends a command and returns its result.
  std::expected<json, BrowserPrintFailure> call(const std::string& method, json params,
                                                const std::string& to = {}) {
    auto id = send(method, std::move(params), to);
    if (!id) return std::unexpected(id.error());
    return await(*id);
  }

  // Waits for the load event of the page of `session` since its navigation was answered.
  std::expected<void, BrowserPrintFailure> awaitLoad(const std::string& session) {
    while (std::find(loaded_.begin(), loaded_.end(), session) == loaded_.end()) {
      if (auto next = receive(); !next) return std::unexpected(next.error());
    }
    return {};
  }

 private:
  struct Sent {
    std::int64_t id;
    std::string method, navigated;  // navigated: the session of a navigation
  };
  struct Answer {
    std::int64_t id;
    std::string method;
    json message;
  };

  bool watched(const std::string& session) const {
    return !session.empty() &&
           std::find(watched_.begin(), watched_.end(), session) != watched_.end();
  }

  // Reads the next whole message: an answer is kept for await(), an event about a watched
  // page noted; a crash or the closing of a watched page ends the talk.
  std::expected<void, BrowserPrintFailure> receive() {
    for (;;) {
      if (const auto end = buffer_.find('\0'); end != std::string::npos) {
        json message = json::parse(std::string_view(buffer_).substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        if (message.is_discarded()) continue;
        if (const json* id = find(message, "id"); id && id->is_number_integer()) {
          const auto sent = std::find_if(pending_.begin(), pending_.end(), [&](const Sent& s) {
            return s.id == id->get<std::int64_t>();
          });
          if (sent == pending_.end()) continue;  // an answer no longer awaited
          if (!sent->navigated.empty()) std::erase(loaded_, sent->navigated);
          answers_.push_back({sent->id, sent->method, std::move(message)});
          pending_.erase(sent);
          return {};
        }
        const std::string method = text(message, "method");
        const std::string session = text(message, "sessionId");
        if (watched(session)) {
          if (method == "Page.loadEventFired") loaded_.push_back(session);
          if (method == "Inspector.targetCrashed")
            return failure(Kind::Broke, "the page's process crashed");
        }
        if (method == "Target.detachedFromTarget") {
          const json* params = find(message, "params");
          if (params && watched(text(*params, "sessionId")))
            return failure(Kind::Broke, "the page was closed");
        }
        return {};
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
  std::vector<std::string> watched_, loaded_;
  std::vector<Sent> pending_;
  std::vector<Answer> answers_;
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

// Sends one command to each page at once (each `params(i)`), then awaits their results in
// order.
template <typename Params>
std::expected<std::vector<json>, BrowserPrintFailure> callEach(Talk& talk,
                                                               const std::string& method,
                                                               const std::vector<std::string>& to,
                                                               Params params,
                                                               bool navigation = false) {
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < to.size(); ++i) {
    auto id = talk.send(method, params(i), to[i], navigation);
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
  }
  std::vector<json> results;
  for (const auto id : ids) {
    auto result = talk.await(id);
    if (!result) return std::unexpected(result.error());
    results.push_back(std::move(*result));
  }
  return results;
}

// Loads part i of the page at `address` in the i-th of the sessions, all at once, and waits
// until each is laid out in its faces; returns their numbers of sheets (0 where a page does
// not tell).
std::expected<std::vector<int>, BrowserPrintFailure> layOut(
    Talk& talk, const std::vector<std::string>& sessions, const std::string& address) {
  const int parts = static_cast<int>(sessions.size());
  for (const auto& session : sessions) talk.watch(session);
  auto went = callEach(
      talk, "Page.navigate", sessions,
      [&](std::size_t i) {
        return json{{"url", partAddress(address, static_cast<int>(i), parts)}};
      },
      true);
  if (!went) return std::unexpected(went.error());
  for (const auto& result : *went) {
    if (const auto why = text(result, "errorText"); !why.empty())
      return failure(Kind::Failed, "the page did not load: " + why);
  }
  for (const auto& session : sessions) {
    if (auto loaded = talk.awaitLoad(session); !loaded) return std::unexpected(loaded.error());
  }
  // Each page says when it is laid out in its faces, and how many sheets it has.
  auto ready = callEach(talk, "Runtime.evaluate", sessions, [](std::size_t) {
    return json{
        {"expression", "globalThis.kitLaidOut"}, {"awaitPromise", true}, {"returnByValue", true}};
  });
  if (!ready) return std::unexpected(ready.error());
  std::vector<int> counts;
  for (const auto& answer : *ready) {
    if (const json* thrown = find(answer, "exceptionDetails"))
      return failure(Kind::Failed, "the page failed: " + text(*thrown, "text"));
    int count = 0;
    if (const json* result = find(answer, "result")) {
      if (const json* pages = find(*result, "value"); pages && pages->is_number_integer())
        count = pages->get<int>();
    }
    counts.push_back(count);
  }
  return counts;
}

// The PDF of the stream `handle`, read in parts.
std::expected<std::string, BrowserPrintFailure> readStream(Talk& talk, const std::string& handle,
                                                           const std::string& session) {
  std::string file;
  for (bool eof = false; !eof;) {
    auto part = talk.call("IO.read", {{"handle", handle}, {"size", kReadSize}}, session);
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
      file += *bytes;
    } else {
      file += data;
    }
  }
  return file;
}

// Prints the parts that have sheets, all at once; the files in order. Where no part counts
// its sheets, the page is no kit page of this program and prints whole in every part: the
// first part alone is printed.
std::expected<std::vector<std::string>, BrowserPrintFailure> printParts(
    Talk& talk, const std::vector<std::string>& sessions, const std::vector<int>& counts) {
  std::vector<std::string> printing;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (counts[i] > 0) printing.push_back(sessions[i]);
  }
  if (printing.empty() && !sessions.empty()) printing.push_back(sessions.front());
  auto printed =
      callEach(talk, "Page.printToPDF", printing, [](std::size_t) { return printSettings(); });
  if (!printed) return std::unexpected(printed.error());
  std::vector<std::string> files;
  for (std::size_t i = 0; i < printing.size(); ++i) {
    const std::string stream = text((*printed)[i], "stream");
    if (stream.empty()) return failure(Kind::Failed, "the browser gave no PDF stream");
    auto file = readStream(talk, stream, printing[i]);
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

// What tells pages laid out ahead apart: the job's text and its number of parts.
std::string aheadKey(const std::string& job, int parts) {
  return job.empty() ? std::string() : std::to_string(parts) + ":" + job;
}

std::vector<std::string> sessionsOf(const auto& pages) {
  std::vector<std::string> sessions;
  for (const auto& page : pages) sessions.push_back(page.session);
  return sessions;
}

}  // namespace

std::string partAddress(const std::string& address, int part, int parts) {
  if (parts <= 1) return address;
  return address + "&part=" + std::to_string(part) + "&of=" + std::to_string(parts);
}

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
  spares_.clear();
  finished_.clear();
  ahead_.reset();
  std::lock_guard hold(aheadLock_);
  wantedAhead_.reset();
  readyJob_.clear();
}

// With the lock held and a spare page: lays out the pages wanted ahead, in place of those
// laid out before. A new job wanted meanwhile, or an export of another job, abandons them.
void PdfBrowser::layOutAhead() {
  Wanted want;
  {
    std::lock_guard hold(aheadLock_);
    want = std::move(*wantedAhead_);
    wantedAhead_.reset();
    laying_ = want.key;
    readyJob_.clear();
    abandon_ = false;
  }
  if (ahead_) {
    for (const auto& page : ahead_->pages) finished_.push_back(page.context);
  }
  ahead_.reset();
  Ahead made{want.key, {}, {}, {}};
  auto laid = [&]() -> std::expected<std::vector<int>, BrowserPrintFailure> {
    const auto deadline = Clock::now() + kPdfAheadKeep;
    auto opened =
        takePages(static_cast<std::size_t>(want.parts), deadline, Kind::TimedOut, made.pages);
    if (!opened) return std::unexpected(opened.error());
    Talk talk(*pipe_, buffer_, nextId_, abandon_);
    talk.deadline = deadline;
    return layOut(talk, sessionsOf(made.pages), want.address);
  }();
  {
    std::lock_guard hold(aheadLock_);
    if (laid) readyJob_ = laying_;
    laying_.clear();
  }
  if (laid) {
    made.counts = std::move(*laid);
    made.made = Clock::now();
    ahead_ = std::move(made);
    return;
  }
  for (const auto& page : made.pages) finished_.push_back(page.context);
  if (laid.error().kind == Kind::Broke || laid.error().kind == Kind::TimedOut) {
    pipe_.reset();
    forget();
  }
}

std::expected<std::vector<PdfBrowser::Page>, BrowserPrintFailure> PdfBrowser::openPages(
    std::size_t count, Clock::time_point deadline, Kind late) {
  static const std::atomic<bool> never{false};
  Talk talk(*pipe_, buffer_, nextId_, never);
  talk.deadline = deadline;
  talk.late = late;
  const std::vector<std::string> browser(count);  // the commands go to the browser itself
  auto made = callEach(talk, "Target.createBrowserContext", browser, [](std::size_t) {
    return json{{"disposeOnDetach", true}};
  });
  if (!made) return std::unexpected(made.error());
  talk.late = Kind::TimedOut;
  std::vector<Page> pages;
  for (const auto& context : *made) pages.push_back({text(context, "browserContextId"), {}});
  auto targets = callEach(talk, "Target.createTarget", browser, [&](std::size_t i) {
    return json{{"url", "about:blank"}, {"browserContextId", pages[i].context}};
  });
  if (!targets) return std::unexpected(targets.error());
  auto attached = callEach(talk, "Target.attachToTarget", browser, [&](std::size_t i) {
    return json{{"targetId", text((*targets)[i], "targetId")}, {"flatten", true}};
  });
  if (!attached) return std::unexpected(attached.error());
  for (std::size_t i = 0; i < count; ++i) pages[i].session = text((*attached)[i], "sessionId");
  auto on =
      callEach(talk, "Page.enable", sessionsOf(pages), [](std::size_t) { return json::object(); });
  if (!on) return std::unexpected(on.error());
  return pages;
}

std::expected<void, BrowserPrintFailure> PdfBrowser::takePages(std::size_t count,
                                                               Clock::time_point deadline,
                                                               Kind late, std::vector<Page>& made) {
  const std::size_t taken = std::min(count, spares_.size());
  made.insert(made.end(), spares_.begin(), spares_.begin() + static_cast<std::ptrdiff_t>(taken));
  spares_.erase(spares_.begin(), spares_.begin() + static_cast<std::ptrdiff_t>(taken));
  if (made.size() >= count) return {};
  auto more = openPages(count - made.size(), deadline, late);
  if (!more) return std::unexpected(more.error());
  made.insert(made.end(), more->begin(), more->end());
  return {};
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
      auto page = pipe_ ? openPages(spareCount_, Clock::now() + kPdfBrowserStart, Kind::Unavailable)
                        : failure(Kind::Unavailable, "the browser did not start");
      if (page) {
        spares_ = std::move(*page);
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
    if (pipe_ && !spares_.empty() && wanted) {
      layOutAhead();
      continue;
    }
    if (ahead_ && Clock::now() - ahead_->made >= kPdfAheadKeep) {
      for (const auto& page : ahead_->pages) finished_.push_back(page.context);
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
    if (pipe_ && spares_.size() < spareCount_) {
      auto pages = openPages(spareCount_ - spares_.size(), Clock::now() + std::chrono::seconds(10),
                             Kind::TimedOut);
      if (pages)
        spares_.insert(spares_.end(), pages->begin(), pages->end());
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
                         const std::string& address, int parts) {
  parts = std::max(parts, 1);
  if (const std::string key = aheadKey(job, parts); !key.empty()) {
    std::lock_guard hold(aheadLock_);
    const bool known = key == laying_ || key == readyJob_ || key == printing_ ||
                       (wantedAhead_ && wantedAhead_->key == key);
    if (!known) {
      wantedAhead_ = Wanted{key, address, parts};
      if (!laying_.empty()) abandon_ = true;
    }
  }
  {
    // Busy means the browser is at work (an export, or its own start): nothing to start.
    std::unique_lock hold(lock_, std::try_to_lock);
    if (hold.owns_lock()) {
      if (!pipe_ && !stopping_ && Clock::now() >= retryAfter_) wanted_ = command;
      // The export likely to come is printed in that many parts: their pages are made ready.
      spareCount_ = static_cast<std::size_t>(std::max(parts, 1));
    }
  }
  woken_.notify_all();
}

std::expected<BrowserPrinted, BrowserPrintFailure> PdfBrowser::print(
    const std::vector<std::string>& command, const std::string& address, const std::string& job,
    int parts, ExportProgress& progress, Clock::time_point deadline) {
  parts = std::max(parts, 1);
  const std::string key = aheadKey(job, parts);
  {
    // Pages being laid out for another job are not waited for; those for this job are.
    std::lock_guard ahead(aheadLock_);
    if (!laying_.empty() && laying_ != key) abandon_ = true;
    if (wantedAhead_ && wantedAhead_->key == key) wantedAhead_.reset();
    printing_ = key;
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
  std::vector<Page> pages;
  BrowserPrinted printed;
  auto done = [&]() -> std::expected<void, BrowserPrintFailure> {
    std::vector<int> counts;
    if (ahead_ && !key.empty() && ahead_->key == key) {
      pages = std::move(ahead_->pages);
      counts = std::move(ahead_->counts);
      ahead_.reset();
      printed.ahead = true;
      std::lock_guard ahead(aheadLock_);
      readyJob_.clear();
    } else {
      // The first answer of a browser just started tells whether it can be driven at all.
      auto opened =
          takePages(static_cast<std::size_t>(parts),
                    fresh ? std::min(deadline, Clock::now() + kPdfBrowserStart) : deadline,
                    fresh ? Kind::Unavailable : Kind::TimedOut, pages);
      if (!opened) {
        auto why = opened.error();
        if (fresh && why.kind == Kind::Broke) why.cause = "the browser ended before it answered";
        if (fresh) why.kind = Kind::Unavailable;
        return std::unexpected(why);
      }
    }
    Talk talk(*pipe_, buffer_, nextId_, progress.cancelled);
    talk.deadline = deadline;
    const auto sessions = sessionsOf(pages);
    if (!printed.ahead) {
      auto laid = layOut(talk, sessions, address);
      if (!laid) return std::unexpected(laid.error());
      counts = std::move(*laid);
    } else {
      for (const auto& session : sessions) talk.watch(session);
    }
    int total = 0;
    for (const int count : counts) total += count;
    if (total > 0) progress.total = total;
    auto files = printParts(talk, sessions, counts);
    if (!files) return std::unexpected(files.error());
    printed.files = std::move(*files);
    return {};
  }();

  lastUse_ = Clock::now();
  const Kind kind = done ? Kind::Failed : done.error().kind;
  if (!done && (kind == Kind::Broke || kind == Kind::Unavailable || kind == Kind::TimedOut)) {
    // Ended, or not to be trusted with the next export.
    pipe_.reset();
    forget();
  } else {
    // Their contexts (the streams with them) are closed, and the next export's pages made,
    // between exports: as many as this one had, as the next is likely of the same size.
    for (const auto& page : pages) finished_.push_back(page.context);
    spareCount_ = static_cast<std::size_t>(parts);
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
  return printed;
}

}  // namespace app
