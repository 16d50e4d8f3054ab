// Query strings of app URLs. The query is split first, then each key and value is percent-decoded
// once, so an encoded "&" or "=" stays inside its value and cannot start another key.
#pragma once

#include "platform/core/Result.h"

#include <map>
#include <string>
#include <string_view>

namespace orvi {

// The text with every "%XX" (two hex digits, either case) replaced by its byte; "+" stays "+".
// Fails on a "%" not followed by two hex digits and on a result that is not UTF-8. The error names
// the fault, never the text.
platform::Result<std::string> percentDecode(std::string_view text);

// The pieces of a query split on "&", each split on "=": a piece of exactly one key and one value
// gives that pair (a later key replaces an earlier one); other pieces (no "=", or several) are
// dropped. Keys and values are percent-decoded once; a bad escape fails the whole query, with an
// error naming the key (never the value, which may be a password or token).
platform::Result<std::map<std::string, std::string>> parseQuery(std::string_view query);

}  // namespace orvi
