// PDF objects as the packer holds them: values, stream data, and what they refer to.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

// The most objects a file may number: object numbers above it are taken for damage.
inline constexpr int kMostObjects = 10000000;

// One object of the file: its value's text, and for a stream its dictionary and data.
struct Object {
  std::string value;  // the whole value, or the stream's dictionary
  std::optional<std::string> data;
  bool packed = false;  // data already deflated at the highest level
};

std::optional<std::string> inflate(std::string_view in);
// Deflated at zlib's highest level.
std::string deflate(std::string_view in);

// How often each "n 0 R" stands in the values of all objects, counted in one pass.
std::map<int, int> referenceCounts(const std::map<int, Object>& objects);

// The number n of a value "n 0 R", or nothing.
std::optional<int> referenceOf(std::string_view value);
inline std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// A dictionary value's text: written in place, or the dictionary object it refers to
// (whose number goes to *from where given). Nothing for any other value.
std::optional<std::string> dictionaryOf(const std::map<int, Object>& objects,
                                        std::string_view value, int* from = nullptr);

// The data of a stream compressed with Flate alone, inflated; nothing for other streams.
std::optional<std::string> flateData(const Object& o);

}  // namespace pdf
