// The pages the service hosts for the app, written for the loopback (testing/loopback/pages/):
// the whiteboard at "/kiptu_cdn/hb/Whiteboard.html" with its style sheet and script beside it.
// Each request reads its file again, so an edited page is served without a rebuild.
#include "testing/loopback/ApiService.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvi::loopback {

namespace {

struct PageFile {
    const char* path;  // as the app asks for it
    const char* file;  // in the pages folder
    const char* contentType;
};

constexpr std::array kPageFiles{
    PageFile{"/kiptu_cdn/hb/Whiteboard.html", "Whiteboard.html", "text/html; charset=utf-8"},
    PageFile{"/kiptu_cdn/hb/whiteboard.css", "whiteboard.css", "text/css; charset=utf-8"},
    PageFile{"/kiptu_cdn/hb/whiteboard.js", "whiteboard.js", "text/javascript; charset=utf-8"},
};

}  // namespace

std::filesystem::path ApiService::pagesFolder() {
    if (const char* src = std::getenv("ORVI_SOURCE_DIR"); src != nullptr && *src != '\0') {
        auto folder = std::filesystem::path(src) / "testing" / "loopback" / "pages";
        if (std::filesystem::is_directory(folder)) return folder;
    }
    return ORVI_LOOPBACK_PAGES_DIR;
}

Reply ApiService::pageFile(const std::string& file, const std::string& contentType) {
    std::ifstream in(pagesFolder() / file, std::ios::binary);
    if (!in) return Reply::withStatus(404, "no page file " + file);
    std::ostringstream body;
    body << in.rdbuf();
    auto reply = Reply::text(body.str(), contentType);
    reply.headers.set("Cache-Control", "no-store");
    return reply;
}

void ApiService::servePages() {
    for (const auto& page : kPageFiles) {
        server_.on("GET", page.path,
                   [page](const RecordedRequest&) { return pageFile(page.file, page.contentType); });
    }
}

}  // namespace orvi::loopback
