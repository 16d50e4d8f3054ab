// Business calls to the service API: one POST of a dictionary as indented JSON, with the headers
// "Content-Type: application/json", "product_id" (OrviSDKFoundationManager) and "version" (the
// application's build number), on the HTTP client's default time-out. The block runs on the main
// thread with (reply, none) when the reply is a JSON object or array — whatever its errorcode:
// judging it is the caller's work — or with (none, error) when the transport failed.
//
// Errors: a reply that is neither a JSON object nor an array (empty, HTML, a bare value) completes
// with -1016, a dictionary that cannot be written as JSON with -1000.
#pragma once

#include "platform/json/Json.h"
#include "platform/net/HttpTypes.h"

#include <functional>
#include <optional>
#include <string>

namespace BasePost {

using Block =
    std::function<void(std::optional<platform::Json> result, std::optional<platform::NetError> error)>;
using UploadBlock =
    std::function<void(std::optional<platform::Json> result, std::optional<platform::HttpResponse> response,
                       std::optional<platform::NetError> error)>;

void sessionPostWithBaseURL(const std::string& url, const platform::Json& dic, Block block);

// Posts `data` as the body (the dictionary is only logged); no product_id or version header.
void sessionUploadFileWithBaseURL(const std::string& url, const platform::Json& dic, std::string data,
                                  UploadBlock block);

}  // namespace BasePost
