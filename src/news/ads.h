// Announcements: as the site's file gives them (centralAd), as the page receives
// them (newsAd), and the rules that turn one list into the other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace news {

// The announcement as the page receives it.
struct newsAd {
  std::string ID;
  std::string Title;
  std::string Text;
  std::string Link;
  std::string Label;
  std::string Until;
};

// The announcement as the site writes it. "id" may be any JSON value.
struct centralAd {
  enum class IdKind { None, String, Bool, Number, Composite };
  IdKind idKind = IdKind::None;
  std::string idText;  // a string's text, or an object's or list's JSON as written
  bool idBool = false;
  double idNumber = 0;

  std::string Title, Body, Text, Link, LinkText, Label, Until;

  newsAd ad() const;
};

// The shortest decimal that reads back as `v`, in exponent form (at least two
// exponent digits) when the decimal exponent is below -4 or 6 and above.
std::string shortestNumber(double v);

// At least 8 bytes, beginning with "https://" in exactly that case.
bool isSecureAddress(std::string_view address);

// The announcements of the file's first JSON value: the list under "ads" when
// it decodes and is not empty, else the value as one announcement, else none.
std::vector<centralAd> decodeAds(std::string_view json);

// The announcements to show on `today` (YYYY-MM-DD), in order: without title
// and text, or with an "until" before today, they are dropped; a missing id
// becomes title "|" text; a link that is not https is removed.
std::vector<newsAd> showable(const std::vector<centralAd>& ads, std::string_view today);

}  // namespace news
