// The part of the libcurl client that decides whether a transfer can be held
// to https, apart so that it can be tried against a libcurl of any age.
#pragma once

#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

namespace platform {

using CurlSetopt = CURLcode (*)(CURL*, CURLoption, ...);

// Limits the transfer and its redirects to https: the text options when this
// libcurl knows them, else the protocol bit masks. False when neither holds;
// then nothing may be fetched.
bool httpsOnly(CurlSetopt setopt, CURL* handle);

}  // namespace platform
