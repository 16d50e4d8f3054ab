// The parts of a URL that the social SDK stand-ins read when another application reopens this one:
// the scheme, the host and the query pairs (split first, then each value percent-decoded once).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform::openurl {

// The text before "://" (nothing when the URL has none or it is empty).
std::string scheme(std::string_view url);
// The text between "://" and the first "/", "?" or "#".
std::string host(std::string_view url);
// The query's pairs; a later pair wins; a piece without "=" is a key with an empty value; a value
// with a bad escape is kept as it came.
std::map<std::string, std::string> query(std::string_view url);
// Percent-encodes everything but unreserved characters (RFC 3986).
std::string encode(std::string_view value);

}  // namespace platform::openurl
