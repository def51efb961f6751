// PDF objects as the packer holds them: values, stream data, and what they refer to.
#include "pdf/objects.h"

#include <zlib.h>

#include "pdf/syntax.h"

namespace pdf {

// The inflated size isn't known beforehand, so the output grows by up to 64 KiB a round. Bytes
// after the end of the zlib stream are ignored.
std::optional<std::string> inflate(std::string_view in) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = ::inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Truncated or damaged input leaves the loop without Z_STREAM_END, and what was inflated until
  // then is thrown away.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::string deflate(std::string_view in) {
  // Room for the worst case; compress2 sets size to the bytes it used, and the string is cut to
  // that.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
            static_cast<uLong>(in.size()), Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

// A plain text scan, so a match inside a string counts too, while stream data is not looked at. A
// number nobody names has no entry. The page rewriting changes a form or content stream only where
// its count is 1.
std::map<int, int> referenceCounts(const std::map<int, Object>& objects) {
  constexpr std::string_view r = " 0 R";
  std::map<int, int> counts;
  for (const auto& [num, o] : objects) {
    const std::string& v = o.value;
    for (size_t at = v.find(r); at != std::string::npos; at = v.find(r, at + 1)) {
      const size_t after = at + r.size();
      if (after != v.size() && isRegular(v[after])) continue;
      size_t from = at;
      while (from > 0 && v[from - 1] >= '0' && v[from - 1] <= '9') --from;
      // In "[12 0 R" the digits give 12. "1.5 0 R" is refused for the point before the 5, and "012
      // 0 R" for its leading zero, as referenceOf refuses it.
      if (from == at || (from > 0 && !isSpace(v[from - 1]) && !isDelimiter(v[from - 1])) ||
          (v[from] == '0' && at - from > 1))
        continue;
      if (auto n = integer(spanOf(v, from, at)); n && *n <= kMostObjects)
        ++counts[static_cast<int>(*n)];
    }
  }
  return counts;
}

std::optional<int> referenceOf(std::string_view value) {
  const size_t space = value.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto n = integer(value.substr(0, space));
  // Writing the number out again and comparing refuses "07 0 R", "7 1 R" and trailing text alike.
  if (!n || *n <= 0 || *n > kMostObjects || value != std::to_string(*n) + " 0 R")
    return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<std::string> dictionaryOf(const std::map<int, Object>& objects,
                                        std::string_view value, int* from) {
  if (value.starts_with("<<")) return std::string(value);
  auto n = referenceOf(value);
  // Only one step is followed: a reference to an object that is itself a reference gives nothing.
  if (!n || !objects.contains(*n) || objects.at(*n).data || !objects.at(*n).value.starts_with("<<"))
    return std::nullopt;
  if (from) *from = *n;
  return objects.at(*n).value;
}

std::optional<std::string> flateData(const Object& o) {
  if (!o.data) return std::nullopt;
  auto entries = entriesOf(o.value);
  if (!entries) return std::nullopt;
  const Entry* filter = find(*entries, "Filter");
  // Compared as text, so a filter array is refused even when it holds Flate alone.
  if (!filter || find(*entries, "DecodeParms") ||
      spanOf(o.value, filter->begin, filter->end) != "/FlateDecode")
    return std::nullopt;
  return inflate(*o.data);
}

}  // namespace pdf
