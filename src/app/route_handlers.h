// The route handlers, by the file that holds them. The table in routes.cpp
// says which path each one answers.
#pragma once

#include "app/http.h"

namespace app {

struct Services;

namespace handlers {

// host_routes.cpp: the main page and the host's lifetime.
Response mainPage(Services& s, const Request& req);
Response alive(Services& s, const Request& req);
Response prove(Services& s, const Request& req);
ApiResult ping(Services& s, const Request& req);
ApiResult quit(Services& s, const Request& req);

// state_routes.cpp: what a starting window needs, the terms, the user's sheets, the
// printer's offset.
ApiResult state(Services& s, const Request& req);
ApiResult accept(Services& s, const Request& req);
ApiResult saveSheet(Services& s, const Request& req);
ApiResult savePrinter(Services& s, const Request& req);

// data_routes.cpp: the data document, the draft, backups.
ApiResult saveData(Services& s, const Request& req);
ApiResult saveDraft(Services& s, const Request& req);
ApiResult backups(Services& s, const Request& req);
ApiResult backupFiles(Services& s, const Request& req);
ApiResult backupRead(Services& s, const Request& req);
ApiResult backupFile(Services& s, const Request& req);

// print_routes.cpp: print jobs and the kit page; PDF export, its progress and its cancel.
ApiResult print(Services& s, const Request& req);
Response kit(Services& s, const Request& req);
ApiResult pdf(Services& s, const Request& req);
ApiResult pdfReady(Services& s, const Request& req);
ApiResult pdfState(Services& s, const Request& req);
ApiResult pdfCancel(Services& s, const Request& req);

// export_routes.cpp: CSV and Word files, the output folder.
ApiResult csv(Services& s, const Request& req);
ApiResult wordFile(Services& s, const Request& req);
ApiResult folder(Services& s, const Request& req);

// news_routes.cpp: the site feed and dismissed announcements.
ApiResult siteNews(Services& s, const Request& req);
ApiResult adSeen(Services& s, const Request& req);

// font_routes.cpp: the faces the labels are set in.
Response font(Services& s, const Request& req);

// link_routes.cpp: outside addresses.
ApiResult link(Services& s, const Request& req);
Response goSite(Services& s, const Request& req);

}  // namespace handlers
}  // namespace app
