// The server-group reply: the candidates and the ports every candidate serves.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct V3_ServerSelectResBean {
    std::optional<std::string> client_ip;  // the client's address as the server sees it (not used)
    int32_t http_port = 0;
    int32_t tcp_socket_port = 0;
    int32_t udp_socket_port = 0;
    int32_t socket_port = 0;  // TCP port when tcp_socket_port is 0
    std::vector<std::string> server;

    using Self = V3_ServerSelectResBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(client_ip), ORVI_FIELD(http_port), ORVI_FIELD(tcp_socket_port),
                                   ORVI_FIELD(udp_socket_port), ORVI_FIELD(socket_port), ORVI_FIELD(server));
    }
};
