// The window secret on disk, the keys made from it and the host's proofs.
#include "app/window_key.h"

#include <span>
#include <system_error>

#include "base/sha256.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/files.h"

namespace app {
namespace {

namespace fs = std::filesystem;

bool isSecret(std::string_view text) { return text.size() == 64 && base::text::isLowerHex(text); }

std::string bytesOf(const std::array<unsigned char, 32>& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string hex(std::string_view bytes) {
  return base::hexOf(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// What the file holds when it is a regular file (a link or a FIFO put in its
// place is never followed or waited on).
std::expected<std::string, std::string> readSecret(const fs::path& file) {
  std::error_code ec;
  const auto type = fs::symlink_status(file, ec).type();
  if (type == fs::file_type::not_found) return std::string();
  if (type != fs::file_type::regular) return std::string();
  return platform::readFile(file);
}

}  // namespace

std::expected<WindowSecret, std::string> loadWindowSecret(const fs::path& configDir) {
  const fs::path file = configDir / platform::u8path(std::string(kWindowKeyName));
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto text = readSecret(file);
    if (!text) return std::unexpected(text.error());
    if (isSecret(*text)) return WindowSecret{*text, false};

    unsigned char random[32];
    if (!platform::randomBytes(random, sizeof random))
      return std::unexpected(std::string("no random source"));
    const std::string secret = base::hexOf(random);
    if (auto made = platform::makeDirs(configDir); !made) return std::unexpected(made.error());
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) {
      auto created = platform::createNew(file, secret);
      if (created) return WindowSecret{secret, true};
      // Another copy of the program made it a moment ago: read that one.
      if (created.error().exists) continue;
      return std::unexpected(created.error().text);
    }
    // Something that is no secret holds the name: a new secret takes its place.
    if (auto written = store::writeFileSafe(file, secret); !written)
      return std::unexpected(written.error().cause);
    return WindowSecret{secret, true};
  }
  return std::unexpected(std::string("the secret's file changed while it was read"));
}

WindowKeys windowKeys(const WindowSecret& secret) {
  return {bytesOf(base::hmacSha256(secret.secret, "pelmora window proof")),
          bytesOf(base::hmacSha256(secret.secret, "pelmora stash seal")), secret.made};
}

std::string withWindowKeys(std::string page, const WindowKeys& keys) {
  static constexpr std::string_view kPlace = "__WINDOWKEYS__";
  if (const std::size_t at = page.find(kPlace); at != std::string::npos)
    page.replace(at, kPlace.size(),
                 hex(keys.proof) + "." + hex(keys.seal) + (keys.takesPlain ? ".1" : ""));
  return page;
}

std::string proveTo(const WindowKeys& keys, std::string_view challenge, std::string_view token) {
  std::string message = "pelmora proof\n";
  message.append(challenge).append("\n").append(token);
  return base::hexOf(base::hmacSha256(keys.proof, message));
}

}  // namespace app
