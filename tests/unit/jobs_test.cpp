// The job store's expiry and ids, and the reading of a print request record.
#include "app/jobs.h"

#include <gtest/gtest.h>

#include <set>

#include "app/http.h"
#include "app/messages.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// A steady clock that only moves when the test says so.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  JobStore::Clock fn() {
    return [this] { return now; };
  }
};

TEST(JobStore, BoundedInCountAndBytesOldestFirst) {
  struct Case {
    const char* name;
    std::size_t jobs;
    std::size_t bytes;  // of each job's data
    std::size_t kept;   // how many of the newest stay
  };
  const Case cases[] = {
      {"many small jobs: the count bounds them", kMaxJobs + 5, 10, kMaxJobs},
      {"large jobs: the bytes bound them", 10, 38u << 20, kMaxJobBytes / (38u << 20)},
      {"one job of the largest body fits alone", 2, kMaxJobBytes, 1},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    JobStore store(clock.fn());
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < c.jobs; ++i) {
      clock.now += 1s;
      ids.push_back(store.add(std::string(c.bytes, 'x'), std::nullopt));
    }
    EXPECT_EQ(store.size(), c.kept) << c.name;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(store.get(ids[i]) != nullptr, i + c.kept >= ids.size()) << c.name << " job " << i;
    }
  }
}

TEST(JobStore, OldJobsLeaveOnlyWhenAnotherIsAdded) {
  FakeClock clock;
  JobStore store(clock.fn());
  const auto old = store.add(std::string("1"), std::nullopt);
  clock.now += 7200s;
  const auto atLimit = store.add(std::string("2"), std::nullopt);
  EXPECT_NE(store.get(old), nullptr) << "exactly two hours is not yet too old";

  clock.now += 1s;
  ASSERT_NE(store.get(old), nullptr) << "fetching never purges";
  EXPECT_EQ(*store.get(old)->Data, "1");

  const auto fresh = store.add(std::nullopt, std::nullopt);
  EXPECT_EQ(store.get(old), nullptr);
  EXPECT_NE(store.get(atLimit), nullptr);
  EXPECT_NE(store.get(fresh), nullptr);
  EXPECT_EQ(store.size(), 2u);
}

TEST(JobStore, SameJobEveryFetch) {
  JobStore store;
  const auto id = store.add(std::string(R"({"design":{}})"), std::vector<std::string>{"a"});
  const auto first = store.get(id);
  const auto second = store.get(id);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(*second->Parts, std::vector<std::string>{"a"});
  EXPECT_EQ(store.get(""), nullptr);
  EXPECT_EQ(store.get("00000000000000000000"), nullptr);
}

TEST(JobStore, IdsAreTwentyLowercaseHexDigitsAndDistinct) {
  JobStore store;
  std::set<std::string> ids;
  for (int i = 0; i < 500; ++i) {
    const auto id = store.add(std::nullopt, std::nullopt);
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 500u);
}

TEST(JobRequest, Members) {
  struct Case {
    const char* body;
    bool ok;
    std::optional<std::string> data;
    std::optional<std::vector<std::string>> parts;
  };
  using Parts = std::vector<std::string>;
  const Case cases[] = {
      {R"({"data": {"design" : {"n":1.50}} , "parts": []})", true, R"({"design" : {"n":1.50}})",
       Parts{}},
      {R"({"data":null})", true, "null", std::nullopt},
      {R"({})", true, std::nullopt, std::nullopt},
      {R"({"parts":null})", true, std::nullopt, std::nullopt},
      {R"({"DATA":"x","Parts":["a","\u05d0<b>"]})", true, R"("x")", Parts{"a", "א<b>"}},
      {R"({"parts":"a"})", false, {}, {}},
      {R"({"parts":[1]})", false, {}, {}},
      {R"({"parts":["a",null]})", false, {}, {}},
      {R"({"parts":{}})", false, {}, {}},
      {R"([])", false, {}, {}},
      {R"("data")", false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto doc = base::json::parseFirst(c.body);
    ASSERT_TRUE(doc.has_value());
    const auto got = readJobRequest(doc->root());
    ASSERT_EQ(got.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(got.error(), messages::kBadInput);
      continue;
    }
    EXPECT_EQ(got->data, c.data);
    EXPECT_EQ(got->parts, c.parts);
  }
}

// Two requests make the same job text exactly when their data texts and parts are equal:
// the other members (a name, a ticket) and their order do not count, a byte of the data or
// a part's boundary does.
TEST(JobRequest, TextOfTheJob) {
  const auto textOf = [](const char* body) {
    const auto doc = base::json::parseFirst(body);
    EXPECT_TRUE(doc.has_value()) << body;
    const auto job = readJobRequest(doc->root());
    EXPECT_TRUE(job.has_value()) << body;
    return jobText(*job);
  };
  const char* base = R"({"data":{"design":{"n":1}},"parts":["ab","c"]})";
  const char* same[] = {
      R"({"name":"x","data":{"design":{"n":1}},"parts":["ab","c"],"ticket":"t1"})",
      R"({"parts":["ab","c"],"data":{"design":{"n":1}}})",
  };
  const char* other[] = {
      R"({"data":{"design":{"n":1.0}},"parts":["ab","c"]})",
      R"({"data":{"design": {"n":1}},"parts":["ab","c"]})",
      R"({"data":{"design":{"n":1}},"parts":["a","bc"]})",
      R"({"data":{"design":{"n":1}},"parts":["abc"]})",
      R"({"data":{"design":{"n":1}},"parts":[]})",
      R"({"data":{"design":{"n":1}}})",
      R"({"parts":["ab","c"]})",
  };
  for (const char* body : same) EXPECT_EQ(textOf(body), textOf(base)) << body;
  std::set<std::string> seen{textOf(base)};
  for (const char* body : other) EXPECT_TRUE(seen.insert(textOf(body)).second) << body;
}

}  // namespace
}  // namespace app
