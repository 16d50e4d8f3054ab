// The service's text pages that the app opens, written for the loopback (testing/loopback/pages/):
// the user agreement at "/client_cdn/h5/agreement.html" (the catalogue's agreement address on the
// API host), the privacy policy it links to beside it, and the style sheet both use. Like the
// other hosted pages, each request reads its file again.
#include "testing/loopback/ApiService.h"

#include <array>

namespace orvi::loopback {

namespace {

struct TextPage {
    const char* path;  // as the app and the pages' links ask for it
    const char* file;  // in the pages folder
    const char* contentType;
};

constexpr std::array kTextPages{
    TextPage{"/client_cdn/h5/agreement.html", "agreement.html", "text/html; charset=utf-8"},
    TextPage{"/client_cdn/h5/privacy.html", "privacy.html", "text/html; charset=utf-8"},
    TextPage{"/client_cdn/h5/service.css", "service.css", "text/css; charset=utf-8"},
};

}  // namespace

void ApiService::serveServicePages() {
    for (const auto& page : kTextPages) {
        server_.on("GET", page.path,
                   [page](const RecordedRequest&) { return pageFile(page.file, page.contentType); });
    }
}

}  // namespace orvi::loopback
