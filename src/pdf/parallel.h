// Independent pieces of work spread over a few threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace pdf {

// At most this many threads work at once: a file's pages are few dozen to a few hundred,
// and the host shares the computer with the browser that wrote them.
constexpr unsigned kMostThreads = 8;

// Calls work(i) for every i below n and returns once all calls are done. The calls run on
// the calling thread and up to kMostThreads - 1 others, in no set order, so each call may
// only write what belongs to its own i. Where no further thread can be started the
// calling one does all the work. work must not throw.
template <typename F>
void forEachIndex(size_t n, const F& work) {
  std::atomic<size_t> nextIndex{0};
  const auto drain = [&] {
    for (size_t i = nextIndex.fetch_add(1); i < n; i = nextIndex.fetch_add(1)) work(i);
  };
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t want = std::min({n, cores, static_cast<size_t>(kMostThreads)});
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < want; ++k) {
    try {
      helpers.emplace_back(drain);
    } catch (...) {  // no thread to be had (resources spent): fewer do the work
      break;
    }
  }
  drain();
  for (auto& t : helpers) t.join();
}

}  // namespace pdf
