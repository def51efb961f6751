// The single-instance protocol: what a second start learns from the copy that
// already holds the port, and how it asks an older copy to make way.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct RunningCopy {
  bool sameApp = false;  // the page at the address is this program's
  std::string version;
  std::string token;
};

// Asks whoever holds the address ("127.0.0.1:port") what it is; a copy that
// does not answer, or answers with another page, is not the same app.
RunningCopy probeRunning(const std::string& address);

// The group of the first match of prefix + [allowed]+ + '"' in text, or empty.
// (A hand-written matcher: the page may be 8 MiB of anything.)
std::string firstMatch(std::string_view text, std::string_view prefix, bool (*allowed)(char));

// Sends /api/quit with the copy's token; the reply is not waited for beyond
// the client's deadline.
void askToQuit(const std::string& address, const std::string& token);

}  // namespace app
