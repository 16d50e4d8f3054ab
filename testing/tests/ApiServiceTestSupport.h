// Posting a JSON body to a loopback API path and reading its JSON reply, for the loopback API's tests.
#pragma once

#include "platform/net/HttpClient.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>
#include <optional>

namespace orvi::loopback {

// The reply's JSON, or null when the request failed or the body was not JSON.
inline platform::Json postToApi(const ApiService& api, const char* path, const platform::Json& body) {
    platform::HttpClient client;
    std::optional<platform::Json> reply;
    bool done = false;
    client.postJson(api.baseUrl() + path, body, [&](platform::HttpResult r) {
        if (r.ok()) reply = platform::parseJson(r.value().body).valueOr(platform::Json());
        done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return reply.value_or(platform::Json());
}

}  // namespace orvi::loopback
