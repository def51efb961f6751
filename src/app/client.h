// A small loopback HTTP client with one overall deadline, for talking to
// another copy of the program.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct LocalRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::size_t maxBody = 8 * 1024 * 1024;    // bytes of the reply body read at most
  std::chrono::milliseconds timeout{3000};  // connect, send, reply headers and body
};

// The reply body (cut at maxBody), or nothing on any failure, and nothing when
// the listener belongs to another user of the computer.
std::optional<std::string> fetchLocal(const std::string& address, const LocalRequest& req);

}  // namespace app
