// The body of the session package 82, read by field name, and the subscribe record the client
// sends (package 81 over UDP, "session/subscribe.do" over TCP); fields without a value are left out.
#pragma once

#include "platform/json/RecordFields.h"
#include "sdk/v3/manager/Session.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct V3_SessionBean {
    std::optional<std::string> session_token;
    std::optional<std::string> session_id;
    std::optional<std::string> server_ip;
    int32_t server_port = 0;
    std::optional<std::string> client_id;

    // The session made from the bean (the same record on every call).
    std::shared_ptr<Session> toSession() {
        if (!session) {
            session = std::make_shared<Session>(Session{session_id.value_or(""), session_token.value_or(""),
                                                        server_ip.value_or(""), server_port,
                                                        client_id.value_or("")});
        }
        return session;
    }
    std::shared_ptr<Session> session;  // not read from JSON

    using Self = V3_SessionBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(session_token), ORVI_FIELD(session_id), ORVI_FIELD(server_ip),
                                   ORVI_FIELD(server_port), ORVI_FIELD(client_id));
    }
};

struct Subscribe {
    std::optional<int32_t> sdk;
    std::optional<int32_t> version_code;
    std::optional<std::string> os;
    std::optional<std::string> device;
    std::optional<std::string> organization_cipher;
    std::optional<std::string> use_id;  // the user id; the key is spelled so on the wire
    std::optional<std::string> session_extend;
    std::optional<std::string> session_id;
    std::optional<std::string> client_id;

    using Self = Subscribe;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(sdk), ORVI_FIELD(version_code), ORVI_FIELD(os),
                                   ORVI_FIELD(device), ORVI_FIELD(organization_cipher), ORVI_FIELD(use_id),
                                   ORVI_FIELD(session_extend), ORVI_FIELD(session_id), ORVI_FIELD(client_id));
    }
};
