// /api/news hands the page the site's version and the announcements the user has
// not dismissed; /api/adseen records a dismissal.
#pragma once

#include "app/http.h"

namespace app {

class Feed;

// Registers /api/news (on the program's feed) and /api/adseen.
void addNewsRoutes(Routes& routes);
// The same on a feed of the caller's (tests point it at a server of their own).
void addNewsRoutes(Routes& routes, Feed& feed);

}  // namespace app
