// The window secret on disk (made private once, kept, replaced only when it is no
// secret) and the keys and proofs made from it, against digests worked out apart.
#include "app/window_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "support/files.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::spit;
using testing_support::TempDir;

const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(WindowKey, MadeOncePrivateAndKept) {
  TempDir dir("window-key");
  const fs::path config = dir / "KorvidLabels";
  auto first = loadWindowSecret(config);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->made);
  EXPECT_TRUE(std::regex_match(first->secret, std::regex("[0-9a-f]{64}"))) << first->secret;
  const fs::path file = config / "window.key";
  EXPECT_EQ(slurp(file), first->secret);
  EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  auto again = loadWindowSecret(config);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->secret, first->secret);
  EXPECT_FALSE(again->made);
}

TEST(WindowKey, WhatIsNoSecretIsReplaced) {
  // [what holds the name, whether it is kept]
  const std::vector<std::pair<std::string, bool>> cases = {
      {kSecret, true},
      {"", false},
      {kSecret + "\n", false},
      {kSecret.substr(1), false},
      {"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", false},
  };
  for (const auto& [text, kept] : cases) {
    TempDir dir("window-key");
    spit(dir / "window.key", text);
    auto secret = loadWindowSecret(dir.path());
    ASSERT_TRUE(secret) << secret.error();
    EXPECT_EQ(secret->secret == text, kept) << text;
    EXPECT_EQ(secret->made, !kept) << text;
    EXPECT_EQ(slurp(dir / "window.key"), secret->secret) << text;
  }
}

TEST(WindowKey, AFifoInItsPlaceIsNeverWaitedOn) {
  TempDir dir("window-key");
  ASSERT_EQ(mkfifo((dir / "window.key").c_str(), 0600), 0);
  auto secret = loadWindowSecret(dir.path());
  ASSERT_TRUE(secret) << secret.error();
  EXPECT_TRUE(fs::is_regular_file(dir / "window.key"));
  EXPECT_EQ(slurp(dir / "window.key"), secret->secret);
}

TEST(WindowKey, KeysProofsAndThePage) {
  const WindowKeys keys = windowKeys({kSecret, false});
  const std::string proofHex = "11f909bbe9cde35a25f492472ed8ecc1dd8a7017c2a665dd0d4f0b98b3a4f9f0";
  const std::string sealHex = "77ecee2edd4b4dd676217ce83d7793dcb95e90dd7031bee77f89f0c5af5c5732";
  EXPECT_EQ(withWindowKeys("var K = \"__WINDOWKEYS__\";", keys),
            "var K = \"" + proofHex + "." + sealHex + "\";");
  EXPECT_EQ(withWindowKeys("__WINDOWKEYS__", windowKeys({kSecret, true})),
            proofHex + "." + sealHex + ".1");
  EXPECT_EQ(proveTo(keys, "abababababababababababababababab", "tok"),
            "5fd35b8737159eccd1cfed8be61770481c48c76e7341a2c96a2aaaadadca8372");
  // Another challenge, another token: another proof.
  EXPECT_NE(proveTo(keys, std::string(32, 'a'), "tok"), proveTo(keys, std::string(32, 'b'), "tok"));
  EXPECT_NE(proveTo(keys, std::string(32, 'a'), "tok"), proveTo(keys, std::string(32, 'a'), "tak"));
}

}  // namespace
}  // namespace app
