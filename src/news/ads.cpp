// Decoding the announcements file and preparing its entries for the page.
#include "news/ads.h"

#include <array>
#include <charconv>
#include <optional>

#include "base/json.h"
#include "news/record.h"

namespace news {
namespace {

// Unicode white space, as UTF-8 sequences; trimmed from both ends of an id.
constexpr std::array<std::string_view, 25> kSpaces{
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::string trimSpace(std::string_view s) {
  for (bool cut = true; cut && !s.empty();) {
    cut = false;
    for (std::string_view sp : kSpaces) {
      if (s.starts_with(sp)) {
        s.remove_prefix(sp.size());
        cut = true;
      }
      if (s.ends_with(sp)) {
        s.remove_suffix(sp.size());
        cut = true;
      }
    }
  }
  return std::string(s);
}

// One announcement object (null gives an empty one); nullopt on a wrong type.
std::optional<centralAd> decodeAd(base::json::Value value) {
  centralAd a;
  const std::array<TextField, 7> fields{{
      {"title", &a.Title},
      {"body", &a.Body},
      {"text", &a.Text},
      {"link", &a.Link},
      {"linkText", &a.LinkText},
      {"label", &a.Label},
      {"until", &a.Until},
  }};
  if (!readTextFields(value, fields)) return std::nullopt;
  for (const auto& [key, member] : value.members()) {
    if (!sameKey(key, "id")) continue;
    switch (member.type()) {
      case base::json::Type::Null:
        break;  // leaves the id as it was
      case base::json::Type::String:
        a.idKind = centralAd::IdKind::String;
        a.idText = member.str();
        break;
      case base::json::Type::True:
      case base::json::Type::False:
        a.idKind = centralAd::IdKind::Bool;
        a.idBool = member.boolean();
        break;
      case base::json::Type::Number: {
        const auto n = member.number();
        if (!n) return std::nullopt;  // beyond double range: not a readable id
        a.idKind = centralAd::IdKind::Number;
        a.idNumber = *n;
        break;
      }
      case base::json::Type::Array:
      case base::json::Type::Object:
        a.idKind = centralAd::IdKind::Composite;
        a.idText = std::string(member.raw());
        break;
    }
  }
  return a;
}

// The list under "ads"; nullopt when the value is not an object (or null) or any
// entry fails to decode.
std::optional<std::vector<centralAd>> decodeAdList(base::json::Value root) {
  std::vector<centralAd> list;
  if (root.isNull()) return list;
  if (!root.isObject()) return std::nullopt;
  for (const auto& [key, member] : root.members()) {
    if (!sameKey(key, "ads")) continue;
    if (member.isNull()) continue;
    if (!member.isArray()) return std::nullopt;
    std::vector<centralAd> entries;
    for (base::json::Value item : member.items()) {
      auto a = decodeAd(item);
      if (!a) return std::nullopt;
      entries.push_back(std::move(*a));
    }
    list = std::move(entries);
  }
  return list;
}

}  // namespace

std::string shortestNumber(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // [-]d[.ddd]e±XX
  std::string sign;
  if (sci.starts_with('-')) {
    sign = "-";
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits(sci.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  const bool negative = expText.starts_with('-');
  expText.remove_prefix(1);  // the sign
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  if (negative) exponent = -exponent;

  if (exponent < -4 || exponent >= 6) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    std::string mag = std::to_string(negative ? -exponent : exponent);
    if (mag.size() < 2) mag.insert(0, "0");
    return out + "e" + (negative ? "-" : "+") + mag;
  }
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

bool isSecureAddress(std::string_view address) {
  return address.size() >= 8 && address.starts_with("https://");
}

newsAd centralAd::ad() const {
  newsAd n;
  switch (idKind) {
    case IdKind::None:
      break;
    case IdKind::String:
    case IdKind::Composite:
      n.ID = trimSpace(idText);
      break;
    case IdKind::Bool:
      n.ID = idBool ? "true" : "false";
      break;
    case IdKind::Number:
      n.ID = shortestNumber(idNumber);
      break;
  }
  n.Title = Title;
  n.Text = Body.empty() ? Text : Body;
  n.Link = Link;
  n.Label = LinkText.empty() ? Label : LinkText;
  n.Until = Until;
  return n;
}

std::vector<centralAd> decodeAds(std::string_view json) {
  auto doc = base::json::parseFirst(json);
  if (!doc) return {};
  const base::json::Value root = doc->root();
  if (auto list = decodeAdList(root); list && !list->empty()) return std::move(*list);
  if (auto one = decodeAd(root)) return {std::move(*one)};
  return {};
}

std::vector<newsAd> showable(const std::vector<centralAd>& ads, std::string_view today) {
  std::vector<newsAd> out;
  for (const centralAd& a : ads) {
    newsAd n = a.ad();
    if (n.Title.empty() && n.Text.empty()) continue;
    if (!n.Until.empty() && n.Until < today) continue;
    if (n.ID.empty()) n.ID = n.Title + "|" + n.Text;
    if (!n.Link.empty() && !isSecureAddress(n.Link)) n.Link.clear();
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace news
