// The request front: Host rule, last-seen time, route table, API envelope.
#pragma once

#include <optional>

#include "app/http.h"
#include "app/refusals.h"

namespace app {

struct Services;

// What the request's header alone decides, before a byte of its body is read.
struct Admission {
  std::optional<Response> refusal;  // answer this and close; the body stays unread
  bool heavy = false;               // a route of the heavy kind (see Load)
};

class Front {
 public:
  explicit Front(Services& services) : services_(services) {}
  // The Host rule (and the last-seen time), the route, and for the API the
  // run token and the method: all of it from the header.
  Admission admit(const Request& req) const;
  // Runs a request that admit let through, body read.
  Response run(Request req) const;
  // Both, for a request that is already whole.
  Response handle(Request req) const;
  // For the connection's own refusals (see Refusals): one line in the log.
  void turnedAway(Refusal cause, std::string_view what) const;

 private:
  Services& services_;
};

}  // namespace app
