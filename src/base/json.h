// JSON as the host speaks it: the first value of a body with its exact text,
// lookups by key (exact, then regardless of case), and HTML-safe compact output.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::json {

enum class Type : std::uint8_t { Null, False, True, Number, String, Array, Object };

class Doc;

// A view of one value inside a parsed document. Cheap to copy; valid while the
// Doc and the text it was parsed from live.
class Value {
 public:
  Type type() const;
  bool isNull() const { return type() == Type::Null; }
  bool isString() const { return type() == Type::String; }
  bool isObject() const { return type() == Type::Object; }
  bool isArray() const { return type() == Type::Array; }
  bool isBool() const { return type() == Type::True || type() == Type::False; }
  bool isNumber() const { return type() == Type::Number; }

  // The value's exact text, first character to last.
  std::string_view raw() const;
  // A string's decoded text (escapes resolved; invalid UTF-8 kept as it came).
  std::string str() const;
  bool boolean() const { return type() == Type::True; }
  // A number's value as a double (nullopt when it does not fit).
  std::optional<double> number() const;
  // A number that is a whole integer written without fraction or exponent.
  std::optional<std::int64_t> integer() const;

  // An object's member: exact key first, else the first key equal regardless of
  // ASCII letter case. nullopt when absent or when this is not an object.
  std::optional<Value> member(std::string_view key) const;
  // Array elements or object member values, in order.
  std::vector<Value> items() const;
  // Object members in order, with their decoded keys.
  std::vector<std::pair<std::string, Value>> members() const;
  std::size_t size() const;

 private:
  friend class Doc;
  Value(const Doc* d, std::uint32_t i) : doc_(d), index_(i) {}
  const Doc* doc_;
  std::uint32_t index_;
};

// A parsed document: a flat node table over the source text (no recursion, so
// nesting depth costs no stack).
class Doc {
 public:
  Value root() const { return Value(this, 0); }

  struct Node {
    Type type;
    std::uint32_t begin, end;  // the value's text
    std::uint32_t next;        // next sibling, 0 when none
    std::uint32_t child;       // first child (objects: the first key node), 0 when none
    std::uint32_t count;       // arrays and objects: number of elements or members
  };
  using Nodes = std::vector<Node>;

 private:
  friend class Value;
  friend std::expected<Doc, std::string> parseFirst(std::string_view text, std::size_t depth);
  std::string_view text_;
  std::vector<Node> nodes_;
};

inline constexpr std::size_t kAllLevels = static_cast<std::size_t>(-1);

// Parses the first JSON value of `text`; white space before it is skipped and
// whatever follows it is not looked at. The Doc refers into `text`. Values
// nested deeper than `depth` (the root is at 0) are checked but not recorded:
// a container at that depth has its text (raw) and its size but no items, which keeps a
// 40 MiB body that only one member of is wanted from costing a tree.
std::expected<Doc, std::string> parseFirst(std::string_view text, std::size_t depth = kAllLevels);

// The exact text of the first value, or an error when there is none.
std::expected<std::string_view, std::string> firstValue(std::string_view text);

// True when `text` holds one JSON value with nothing but white space around it.
bool isValid(std::string_view text);

// Rewrites JSON text compactly (white space outside strings dropped), with <, >,
// &, U+2028 and U+2029 inside strings written as \u escapes; every number's text
// stays as it stands. The input must be valid JSON (see isValid).
std::string compact(std::string_view validJson);

// Writes a value with nlohmann's encoder, compact and HTML-safe as above.
// Never throws: invalid UTF-8 becomes U+FFFD.
std::string dump(const nlohmann::json& value);

// Escapes <, >, &, U+2028 and U+2029 in JSON text written by an encoder that
// already produced valid JSON (those characters only occur inside strings).
std::string htmlSafe(std::string_view jsonText);

// A JSON string literal for `s`, HTML-safe.
std::string quote(std::string_view s);

}  // namespace base::json
