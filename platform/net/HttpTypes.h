// Values shared by the HTTP levels: header lists, a reply, a transport error and the platform URL
// error codes the rest of the program compares with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// URL error codes as the platform reports them (the numbers callers compare with).
namespace urlerror {
constexpr int Unknown = -1;
constexpr int Cancelled = -999;
constexpr int BadURL = -1000;
constexpr int TimedOut = -1001;
constexpr int UnsupportedURL = -1002;
constexpr int CannotFindHost = -1003;
constexpr int CannotConnectToHost = -1004;
constexpr int NetworkConnectionLost = -1005;
constexpr int DNSLookupFailed = -1006;
constexpr int HTTPTooManyRedirects = -1007;
constexpr int NotConnectedToInternet = -1009;
constexpr int BadServerResponse = -1011;        // also: status outside 200–299 at the HttpClient level
constexpr int CannotDecodeContentData = -1016;  // a reply that had to be JSON and is not
constexpr int CannotParseResponse = -1017;
constexpr int DataLengthExceedsMaximum = -1103;  // a reply body longer than the request allows
constexpr int SecureConnectionFailed = -1200;
constexpr int ServerCertificateUntrusted = -1202;
}  // namespace urlerror

// Ordered header list; names compare case-insensitively, values are kept as given.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> init) : items_(init) {}

    // First value of `name`, or "" when absent.
    std::string get(std::string_view name) const;
    bool has(std::string_view name) const;
    // Replaces every header of that name with one value (appended at the end when new).
    void set(std::string name, std::string value);
    void add(std::string name, std::string value);
    void remove(std::string_view name);
    // Sets each header of `other` over this list.
    void merge(const HttpHeaders& other);

    const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    static bool sameName(std::string_view a, std::string_view b);

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// A reply of any status.
struct HttpResponse {
    int status = 0;
    std::string reason;  // reason phrase of the status line ("OK", "Not Found"), may be empty
    HttpHeaders headers;
    std::string body;
    std::string url;  // the URL finally answered (after redirects)
};

// A failed request. A reply that arrived but was refused (status outside 2xx, body not JSON)
// keeps its status, headers and body here.
struct NetError {
    int code = urlerror::Unknown;
    std::string description;  // text for people, as the platform words it
    std::string detail;       // transport detail for logs (may be empty)
    int status = 0;           // HTTP status when a reply arrived, else 0
    HttpHeaders headers;
    std::string body;
    std::string url;

    static NetError make(int code, std::string detail = {});
    // The platform's wording for a code ("The request timed out." …).
    static std::string describe(int code);
};

}  // namespace platform
