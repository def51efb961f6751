// Start-up: take the port or deal with the copy that holds it, make the host's
// context and services, open the first window, serve.
#include "app/startup.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/config.h"
#include "app/front.h"
#include "app/host.h"
#include "app/idle_watch.h"
#include "app/instance.h"
#include "app/launch.h"
#include "app/messages.h"
#include "app/pdf_export.h"
#include "app/server.h"
#include "app/services.h"
#include "platform/platform.h"
#include "store/leftovers.h"
#include "store/log.h"

namespace app {
namespace {

[[noreturn]] void exitNow() { std::_Exit(0); }

std::string addressOf(int port) { return "127.0.0.1:" + std::to_string(port); }

// The temporary files of saves and the half-made exports that a run which ended
// mid-write (a crash, a power cut) left behind; the log says how many went.
void removeLeftovers(const Folders& folders, store::Log& log) {
  store::Removed all;
  auto add = [&all](store::Removed r) {
    all.files += r.files;
    all.bytes += r.bytes;
  };
  add(store::removeLeftovers(folders.config, store::isTemporaryName));
  add(store::removeLeftovers(folders.config / "backups", store::isTemporaryName));
  add(clearUnfinishedExports(folders.exports()));
  // Documents is looked up here, off the start's path; its Pelmora folder is not made.
  add(store::removeLeftovers(folders.documents() / platform::u8path(std::string(kTitle)),
                             store::isExportPartName));
  if (all.files > 0) {
    log.write("start: removed " + std::to_string(all.files) + " temporary files (" +
              std::to_string((all.bytes + 1023) / 1024) + " KB) left by an earlier run");
  }
}

}  // namespace

int run() {
  std::string token = newToken();
  const auto found = systemFolders();
  if (!found) {
    // There is no folder to log into either: the message box is all there is.
    platform::messageBox(std::string(messages::kNoHomeFolder), std::string(kTitle));
    return 0;
  }
  const Folders& folders = *found;
  platform::raiseFileLimit();

  std::string address = addressOf(kDefaultPort);
  auto listener = Listener::bind("127.0.0.1", kDefaultPort);
  if (!listener) {
    RunningCopy other = probeRunning(address);
    if (other.sameApp && other.version == kVersion) {
      openApp(folders.local, "http://" + address + "/", 1400, 900, true);
      return 0;
    }
    if (other.sameApp && !other.token.empty()) {
      askToQuit(address, other.token);
      for (int attempt = 0; attempt < 40 && !listener; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        listener = Listener::bind("127.0.0.1", kDefaultPort);
      }
    }
    if (!listener) {
      listener = Listener::bind("127.0.0.1", 0);
      if (!listener) {
        store::Log(folders.config / kLogName).write("start: no port of 127.0.0.1 could be bound");
        platform::messageBox(std::string(messages::kCannotStart), std::string(kTitle));
        return 0;
      }
      address = addressOf(listener->port());
    }
  }

  Host host(std::move(token), std::move(address), [] { exitNow(); });
  Services services(host, folders, siteFeedConfig());
  std::thread([&services] { removeLeftovers(services.folders, services.log); }).detach();

  std::thread([local = folders.local, url = host.baseUrl() + "/"] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    openApp(local, url, 1400, 900, true);
  }).detach();

  Front front(services);
  startIdleWatch(host, [] { exitNow(); });
  listener->serve(front);
  return 0;
}

}  // namespace app
