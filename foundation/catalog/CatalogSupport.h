// What both URL catalogues share: the deployment's hosts from settings (section "app") and the
// percent-encoding of values put into URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvi::catalog {

// The API host with its scheme and no trailing slash: "apiBaseTest" when `test`, else
// "apiBaseProduction" ("https://api.orvi.example").
std::string apiHost(bool test);
// A host name (with an optional ":port") from settings "app".`key`.
std::string host(std::string_view key);
// The private-deployment base of settings ("apiBasePrivate"), nothing when empty.
std::optional<std::string> privateApiBase();

// Every byte outside the unreserved set A–Z a–z 0–9 - . _ ~ as %XX, so a value cannot add query
// parameters or change the path of the URL it is put into.
std::string percentEncode(std::string_view value);

}  // namespace orvi::catalog
