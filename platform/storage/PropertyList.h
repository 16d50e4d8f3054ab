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
#pragma once

#include "platform/json/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::PropertyList {

std::optional<Json> fromData(std::string_view bytes);
std::optional<Json> fromFile(const std::string& path);

}  // namespace platform::PropertyList
