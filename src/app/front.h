// The request front: Host rule, last-seen time, route table, API envelope.
#pragma once

#include "app/http.h"

namespace app {

struct Services;

class Front {
 public:
  explicit Front(Services& services) : services_(services) {}
  Response handle(Request req) const;

 private:
  Services& services_;
};

}  // namespace app
