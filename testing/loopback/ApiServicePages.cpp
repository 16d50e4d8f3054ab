// The pages the service hosts for the app, written for the loopback (testing/loopback/pages/):
// the whiteboard at "/kiptu_cdn/hb/Whiteboard.html" with its style sheet and script beside it, and
// the board's strokes and operations kept per board ("/kiptu_cdn/hb/strokes"), and the documents of
// the loopback's list, converted: "/demo/<name>" is the document's page (the
// whiteboard's script over slide pictures), "/demo/<name>/slide/<n>.svg" its slides, drawn here with
// their number and title large. The conversion request answers for the list's documents; one the
// list holds but cannot convert gets a failure reply, and no page. The list's courseware (a picture,
// a sound, a film) is served as it is at "/courseware/<name>". The room's document list page
// ("/client_cdn/h5/document_list.m.html") lists them from "/client_cdn/h5/documents".
// Each request reads its file again, so an edited page is served without a rebuild.
#include "testing/loopback/ApiService.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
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
    PageFile{"/client_cdn/h5/document_list.m.html", "document_list.m.html", "text/html; charset=utf-8"},
    PageFile{"/client_cdn/h5/document_list.css", "document_list.css", "text/css; charset=utf-8"},
    PageFile{"/client_cdn/h5/document_list.js", "document_list.js", "text/javascript; charset=utf-8"},
    // The service's text pages: the user agreement at the catalogue's address on the API host, the
    // privacy policy it links to, and the style sheet both use.
    PageFile{"/client_cdn/h5/agreement.html", "agreement.html", "text/html; charset=utf-8"},
    PageFile{"/client_cdn/h5/privacy.html", "privacy.html", "text/html; charset=utf-8"},
    PageFile{"/client_cdn/h5/service.css", "service.css", "text/css; charset=utf-8"},
};

// The loopback's document list.
struct Document {
    const char* name;   // the file name in its address
    const char* title;  // drawn on every slide
    int slides;         // 0: the conversion fails
};

constexpr std::array kDocuments{
    Document{"lesson.pptx", "分数的加法", 12},
    Document{"welcome.pptx", "欢迎来到课堂", 3},
    Document{"damaged.pptx", "损坏的讲义", 0},
};

// The loopback's courseware: a picture, a sound and a film, small real files of the pages folder
// ("courseware/"), made with ffmpeg from its own test sources, at "/courseware/<name>".
struct Courseware {
    const char* name;
    const char* type;  // as the list names it
    const char* title;
    const char* contentType;
};

constexpr std::array kCourseware{
    Courseware{"picture.png", "img", "彩条图片", "image/png"},
    Courseware{"tone.mp3", "audio", "音调 440 Hz", "audio/mpeg"},
    Courseware{"pattern.mp4", "video", "彩条视频", "video/mp4"},
};

const Document* documentNamed(std::string_view name) {
    for (const auto& d : kDocuments)
        if (name == d.name) return &d;
    return nullptr;
}

// The document a loopback address names ("<origin>/demo/<name>", a query allowed), or null.
const Document* documentAt(std::string_view url, const std::string& base) {
    const std::string prefix = base + "/demo/";
    if (!url.starts_with(prefix)) return nullptr;
    url.remove_prefix(prefix.size());
    return documentNamed(url.substr(0, url.find('?')));
}

std::string escapeXml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A slide: 16:9, a pale panel, the number very large and the title under it.
std::string slidePicture(const Document& d, int number) {
    return fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720" viewBox="0 0 1280 720">)"
        R"(<rect width="1280" height="720" fill="#fdf6e3"/>)"
        R"(<rect x="0" y="0" width="1280" height="96" fill="#2a6f97"/>)"
        R"(<text x="40" y="64" font-family="sans-serif" font-size="44" fill="#ffffff">{0}</text>)"
        R"(<text x="640" y="470" text-anchor="middle" font-family="sans-serif" font-size="320" )"
        R"(font-weight="bold" fill="#2a6f97">{1}</text>)"
        R"(<text x="640" y="620" text-anchor="middle" font-family="sans-serif" font-size="64" )"
        R"(fill="#333333">{0} · {1} / {2}</text></svg>)",
        escapeXml(d.title), number, d.slides);
}

// The document's page: the whiteboard's script and style, told the slides through the body.
std::string documentPage(const Document& d) {
    return fmt::format(R"(<!doctype html>
<html lang="zh">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, user-scalable=no">
<title>{0}</title>
<link rel="stylesheet" href="/kiptu_cdn/hb/whiteboard.css">
</head>
<body data-document="{1}" data-slides="{2}" data-slide-base="/demo/{1}/slide/">
<div id="board">
  <canvas id="surface"></canvas>
  <div id="page-label"><span id="page">1</span> / <span id="count">{2}</span></div>
</div>
<script src="/kiptu_cdn/hb/whiteboard.js"></script>
</body>
</html>
)",
                       escapeXml(d.title), escapeXml(d.name), d.slides);
}

Reply pageReply(std::string body, const char* contentType) {
    auto reply = Reply::text(std::move(body), contentType);
    reply.headers.set("Cache-Control", "no-store");
    return reply;
}

// `text` percent-encoded for a URL's query.
std::string percentEncoded(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// A field of the conversion request: a form part, a query parameter or a key of a JSON body.
std::string requestField(const RecordedRequest& req, std::string_view name) {
    if (const auto* p = req.part(name)) return p->content;
    if (auto v = req.queryValue(name); !v.empty()) return v;
    if (auto body = req.json(); body && body->is_object()) {
        const auto& v = (*body)[std::string(name)];
        if (v.is_string()) return v.get<std::string>();
        if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    }
    return {};
}

// A stroke as a page posts it: a JSON object.
bool isStroke(const RecordedRequest& req) {
    const auto stroke = req.json();
    return stroke && stroke->is_object();
}

// A board operation as a page writes it ("orvi-clear?…", "orvi-image?…"): its values are
// percent-encoded, so it is printable ASCII without quotes or backslashes.
bool isBoardOperation(std::string_view text) {
    if (!text.starts_with("orvi-clear?") && !text.starts_with("orvi-image?")) return false;
    for (unsigned char c : text)
        if (c < 0x21 || c > 0x7e || c == '"' || c == '\\') return false;
    return true;
}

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
    return pageReply(body.str(), contentType.c_str());
}

void ApiService::servePages() {
    for (const auto& page : kPageFiles) {
        server_.on("GET", page.path,
                   [page](const RecordedRequest&) { return pageFile(page.file, page.contentType); });
    }

    // The courseware files.
    for (const auto& c : kCourseware) {
        server_.on("GET", std::string("/courseware/") + c.name, [c](const RecordedRequest&) {
            return pageFile(std::string("courseware/") + c.name, c.contentType);
        });
    }

    // "/demo/<name>" and "/demo/<name>/slide/<n>.svg".
    server_.on("GET", "/demo/*", [](const RecordedRequest& req) {
        std::string_view rest(req.path);
        rest.remove_prefix(std::string_view("/demo/").size());
        const auto slash = rest.find('/');
        const Document* d = documentNamed(rest.substr(0, slash));
        if (d == nullptr || d->slides == 0) return Reply::withStatus(404, "no converted document here");
        if (slash == std::string_view::npos) return pageReply(documentPage(*d), "text/html; charset=utf-8");
        std::string_view slide = rest.substr(slash);
        constexpr std::string_view kSlide = "/slide/", kSvg = ".svg";
        if (!slide.starts_with(kSlide) || !slide.ends_with(kSvg))
            return Reply::withStatus(404, "no such file of the document");
        slide = slide.substr(kSlide.size(), slide.size() - kSlide.size() - kSvg.size());
        int number = 0;
        const auto [end, ec] = std::from_chars(slide.data(), slide.data() + slide.size(), number);
        if (ec != std::errc() || end != slide.data() + slide.size() || number < 1 || number > d->slides)
            return Reply::withStatus(404, "no such slide");
        return pageReply(slidePicture(*d, number), "image/svg+xml");
    });

    // The board's strokes and operations (a clear, an added picture), kept as the service keeps
    // them, so that a page opened later (a member who comes late, a page loaded again) draws those
    // made before: a page posts each one its user makes (its text) and asks for the list when it
    // loads. They are kept by the board's address ("address": the page's path and query without
    // the room's own parameters) and, where the page's address has them, its "room_id" and
    // "document_id": a page is given, in order, what was kept under its address whose ids do not
    // differ from its own. A document page the room opens for a follower has the document's bare
    // address, so it finds what the teacher's page (which has both ids) kept; the document list
    // gives each room addresses of its own. At most kKeptStrokes a board, each within
    // kStrokeBytes.
    struct Kept {
        std::string roomId, documentId, text;
    };
    struct Strokes {
        std::mutex mu;
        std::map<std::string, std::vector<Kept>> byAddress;
        std::map<std::array<std::string, 3>, size_t> perBoard;
    };
    constexpr size_t kKeptStrokes = 2000, kStrokeBytes = 64 * 1024;
    auto strokes = std::make_shared<Strokes>();
    server_.on("POST", "/kiptu_cdn/hb/strokes", [strokes](const RecordedRequest& req) {
        if (req.body.size() > kStrokeBytes || !(isStroke(req) || isBoardOperation(req.body)))
            return Reply::withStatus(400, "a stroke is a JSON object, an operation a text of the board's");
        const std::array<std::string, 3> board{req.queryValue("address"), req.queryValue("room_id"),
                                               req.queryValue("document_id")};
        std::lock_guard lock(strokes->mu);
        auto& count = strokes->perBoard[board];
        if (count >= kKeptStrokes) return Reply::withStatus(507, "the board holds no more strokes");
        ++count;
        strokes->byAddress[board[0]].push_back(Kept{board[1], board[2], req.body});
        return Reply::json({{"errorcode", 0}});
    });
    server_.on("GET", "/kiptu_cdn/hb/strokes", [strokes](const RecordedRequest& req) {
        const std::string roomId = req.queryValue("room_id"), documentId = req.queryValue("document_id");
        const auto agrees = [](const std::string& kept, const std::string& asked) {
            return kept.empty() || asked.empty() || kept == asked;
        };
        platform::Json list = platform::Json::array();
        std::lock_guard lock(strokes->mu);
        if (auto it = strokes->byAddress.find(req.queryValue("address")); it != strokes->byAddress.end())
            for (const auto& kept : it->second)
                if (agrees(kept.roomId, roomId) && agrees(kept.documentId, documentId))
                    list.push_back(kept.text);
        auto reply = Reply::json(list);
        reply.headers.set("Cache-Control", "no-store");
        return reply;
    });

    // The room's documents, as its list page shows them: name, type, address on this origin and
    // title. Every room has the same documents, each at an address of the room's own (its
    // "course_chapter_id" in the query), so that what is drawn on a document in one room is not
    // drawn in another. The slides ("ppt") come first, then the courseware (one address for all).
    server_.on("GET", "/client_cdn/h5/documents", [base = baseUrl()](const RecordedRequest& req) {
        const std::string room = req.queryValue("course_chapter_id");
        const std::string query = room.empty() ? "" : "?course_chapter_id=" + percentEncoded(room);
        platform::Json list = platform::Json::array();
        for (const auto& d : kDocuments)
            list.push_back({{"name", d.name},
                            {"type", "ppt"},
                            {"url", base + "/demo/" + d.name + query},
                            {"title", d.title}});
        for (const auto& c : kCourseware)
            list.push_back({{"name", c.name},
                            {"type", c.type},
                            {"url", base + "/courseware/" + c.name},
                            {"title", c.title}});
        auto reply = Reply::json(list);
        reply.headers.set("Cache-Control", "no-store");
        return reply;
    });

    // The conversion: a document of the list, to "html", is converted at once ("errorcode" "2");
    // one that cannot be converted, or an address that is not the list's, fails with a message.
    const std::string base = baseUrl();
    // The converted document keeps the query of its address (the room's).
    server_.on("POST", "/orvi/api/v2/task/transfer.do", [base](const RecordedRequest& req) {
        const std::string url = requestField(req, "url");
        const auto query = url.find('?');
        const Document* d = documentAt(url, base);
        auto failed = [](const char* msg) {
            return Reply::json({{"errorcode", "3"}, {"msg", msg}, {"data", nullptr}});
        };
        if (d == nullptr) return failed("文档不存在");
        if (requestField(req, "targetType") != "html") return failed("不支持的转换目标");
        if (d->slides == 0) return failed("文档转换失败");
        return Reply::json(
            {{"errorcode", "2"},
             {"msg", "转换成功"},
             {"data",
              {{"file_transfer_from", url},
               {"file_transfer_id", d->name},
               {"file_transfer_result",
                {std::string(d->name) + (query == std::string::npos ? "" : url.substr(query))}},
               {"file_transfer_root", base + "/demo/"},
               {"file_transfer_to", "html"}}}});
    });
}

}  // namespace orvi::loopback
