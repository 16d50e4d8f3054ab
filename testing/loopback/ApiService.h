// The service API on loopback for the SDK's business calls (sign-in, sign-out, room lookup, role,
// room logins), over HTTPS by default with the test CA; the client is pointed at it through
// settings ("app"."apiBaseProduction" and "apiBaseTest", "net"."caBundle").
//
// Default replies: sign-in answers errorcode 0 with a token and a user record when the phone and
// password match the registered account, else errorcode 2 "账号或密码错误"; sign-out, role, room
// info and room logins answer errorcode 0 with a small payload. The file upload
// ("/base/common/upload/upload") answers a stored-file URL as plain text; the log system's uploads
// ("/orvi/logsys/client/v1/uploadrequest", ".../logfile/upload") answer errorcode 0. Tests script other
// replies on server() (later routes win) and read the recorded requests there.
#pragma once

#include "testing/loopback/HttpServer.h"

#include <string>

namespace orvi::loopback {

class ApiService {
public:
    struct Account {
        std::string phone = "13800000000";
        std::string password = "pw-loopback-1";
        std::string token = "tok-loopback-1";
        std::string userId = "10001";
        std::string nickname = "Loopback";
    };

    ApiService() : ApiService(true, Account{}) {}
    ApiService(bool tls, Account account);

    HttpServer& server() { return server_; }
    const Account& account() const { return account_; }
    // "https://localhost:PORT" (no trailing slash).
    std::string baseUrl() const;
    // Points the client's API bases and CA bundle at this service.
    void useAsApiBase() const;

private:
    HttpServer server_;
    Account account_;
};

}  // namespace orvi::loopback
