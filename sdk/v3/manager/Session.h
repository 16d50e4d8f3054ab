// The open signalling session: its id in the room (the client's own member), the token every
// signalling HTTP call carries, the server holding it (address and HTTP port) and the client id
// echoed over UDP.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct Session {
    std::string session_id;
    std::string session_token;
    std::string server_ip;
    int32_t server_port = 0;
    std::string client_id;

    using Self = Session;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(session_id), ORVI_FIELD(session_token), ORVI_FIELD(server_ip),
                                   ORVI_FIELD(server_port), ORVI_FIELD(client_id));
    }
};
