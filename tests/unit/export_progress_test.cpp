// PDF exports by the page's ticket: one export a ticket, a cancel that may come first,
// tickets of the page's own kind only, and a board that stays small.
#include "app/export_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(ExportBoard, OneExportATicketSeenWhileItRunsAndCancelledWhereverItIs) {
  ExportBoard board;
  EXPECT_EQ(board.find("ticket-one"), nullptr);
  auto one = board.start("ticket-one");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(board.start("ticket-one"), nullptr);  // running already
  one->stage = ExportProgress::kWriting;
  one->done = 3;
  ASSERT_NE(board.find("ticket-one"), nullptr);
  EXPECT_EQ(board.find("ticket-one")->done.load(), 3);
  EXPECT_TRUE(board.cancel("ticket-one"));
  EXPECT_TRUE(one->cancelled.load());
  board.finish("ticket-one");
  EXPECT_EQ(board.find("ticket-one"), nullptr);

  // A cancel that overtakes its export is kept for it, and seen only once it runs.
  EXPECT_TRUE(board.cancel("ticket-two"));
  EXPECT_EQ(board.find("ticket-two"), nullptr);
  auto two = board.start("ticket-two");
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(two->cancelled.load());
  board.finish("ticket-two");
  auto again = board.start("ticket-two");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->cancelled.load());
}

TEST(ExportBoard, TakesOnlyTicketsOfThePagesKind) {
  ExportBoard board;
  for (const std::string& bad : std::vector<std::string>{
           "", "short", std::string(65, 'a'), "a b c d e", "ticket/../x", "tick\xd7\x90t1"}) {
    EXPECT_FALSE(ExportBoard::validTicket(bad)) << bad;
    EXPECT_EQ(board.start(bad), nullptr) << bad;
    EXPECT_FALSE(board.cancel(bad)) << bad;
  }
  for (const std::string& good :
       std::vector<std::string>{"abcdefgh", std::string(64, 'Z'), "a-b_c-9Z"})
    EXPECT_TRUE(ExportBoard::validTicket(good)) << good;
}

TEST(ExportBoard, CancelsOfExportsThatNeverComeStayFew) {
  ExportBoard board;
  auto running = board.start("running-export");
  for (int i = 0; i < 1000; ++i) board.cancel("never-" + std::to_string(i));
  // The running export is never the one that goes.
  EXPECT_NE(board.find("running-export"), nullptr);
  EXPECT_TRUE(board.cancel("running-export"));
  EXPECT_TRUE(running->cancelled.load());
  // The latest cancel is still there for its export.
  auto last = board.start("never-999");
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->cancelled.load());
}

}  // namespace
}  // namespace app
