// Property lists (XML or binary, as the phone's resource files are) read into the project's JSON
// type: a dictionary becomes an object (its keys in file order), an array an array, a string a
// string, an integer a 64-bit integer, a real a number, a boolean a boolean, a date its seconds
// since 1970 (a number) and data its bytes as a lower-case hex text.
//
//   auto table = platform::PropertyList::fromFile(*bundle.pathForResource("emotion_image", "plist"));
//   if (table && table->is_object()) ...
//
// Anything that is not a whole, well-formed property list (text or bytes cut short, another
// format, strings that are not UTF-8, nesting deeper than 256 levels, a file over 16 MiB) gives
// nothing and a log line; a missing file gives nothing silently.
//
// The writer makes an XML property list of a JSON value: an object becomes a dictionary, an array
// an array, a text a string, an integer an integer, another number a real and a boolean a
// boolean. A value a property list cannot hold (null, a text or key that is not UTF-8 or holds a
// NUL, nesting deeper than 256 levels) gives nothing and a log line.
//
//   if (!platform::PropertyList::writeToFile(list, documentsDirectory() + "/cache.plist")) ...
#pragma once

#include "platform/json/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::PropertyList {

std::optional<Json> fromData(std::string_view bytes);
std::optional<Json> fromFile(const std::string& path);

std::optional<std::string> toXml(const Json& value);
// Writes toXml(value) with FileManager::writeFileAtomically; false (logged) when the value cannot
// be written as a property list or the file cannot be written.
bool writeToFile(const Json& value, const std::string& path);

}  // namespace platform::PropertyList
