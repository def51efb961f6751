// The secret by which a window tells this user's own program from another
// program answering on its address: kept in the user's private config folder,
// shown only to the user's own windows (in the uncached main page), and the
// proofs the host gives with it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace app {

// The keys a window holds, made from the secret: one checks the program's
// proofs, the other seals what the window keeps while the program is away.
struct WindowKeys {
  std::string proof;  // 32 bytes
  std::string seal;   // 32 bytes, an AES-256-GCM key for the page
  // The secret is new: what windows of an earlier version kept unsealed may still be
  // in the browser's storage, and this run's windows take it.
  bool takesPlain = false;
};

struct WindowSecret {
  std::string secret;  // 64 hexadecimal digits
  bool made = false;   // by this call
};

// The name of the secret's file in the config folder.
inline constexpr std::string_view kWindowKeyName = "window.key";

// The secret of this user's program: the file's 64 hexadecimal digits, made
// (private to the user, created exclusively) when there is none or when what is
// there is not a secret. The error is the platform's text; the caller then uses
// a secret of this run alone.
std::expected<WindowSecret, std::string> loadWindowSecret(const std::filesystem::path& configDir);

WindowKeys windowKeys(const WindowSecret& secret);

// The page with its "__WINDOWKEYS__" placeholder replaced by both keys in
// hexadecimal digits ("proof.seal", and ".1" after them while plain records are taken).
std::string withWindowKeys(std::string page, const WindowKeys& keys);

// The proof for a window's challenge: the keyed digest, in hexadecimal digits,
// of the challenge and the run token the window is to use from then on.
std::string proveTo(const WindowKeys& keys, std::string_view challenge, std::string_view token);

}  // namespace app
