// PDF files for the packer's tests: files built as the browser writes them, and a packed
// file's objects read back through its cross-reference stream.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace pdf_files {

// Deflated at zlib's default level, as the browser writes its streams.
std::string deflated(std::string_view in);
std::string inflated(std::string_view in);

// A file as the browser writes it: numbered objects (values, or [dictionary, data] for
// streams), a plain table and a trailer.
struct Obj {
  std::string value;
  std::string data;
  bool stream = false;
};
std::string build(const std::map<int, Obj>& objects, const std::string& trailer);
// A stream object: its dictionary's entries before the filter and length, its content.
Obj streamObj(const std::string& dict, const std::string& plain);

// The objects of a packed file, read back through its cross-reference stream: each
// object's value (a stream's dictionary) and, for streams, the inflated data; *trailer
// gets the cross-reference stream's dictionary.
struct Read {
  std::string value, data;
};
std::map<int, Read> readBack(const std::string& pdf, std::string* trailer);

}  // namespace pdf_files
