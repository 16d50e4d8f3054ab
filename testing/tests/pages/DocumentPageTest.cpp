// The documents of the loopback's list, converted and served as pages: asked for through the
// conversion request at the room's address, loaded at the converted address in a board page web
// view on the chromium engine, turned through the room's command bridge and read back through the
// room's page-message reader; a document that cannot be converted fails the conversion.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/tools/ModelMapping.h"
#include "live/board/BoardRules.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/board/OVH5PPTModel.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/WebViewTesting.h"
#include "testing/tests/pages/PageHost.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <map>

using namespace platform;
using namespace orvi::pagetest;
using orvi::board::BoardPage;
using orvi::board::PageMessageEntry;
using orvi::loopback::runUntil;

namespace {

class DocumentPageTest : public HostedPageTest {
protected:
    // The conversion reply for `url`, as the room reads it.
    OVH5PPTModel convert(const std::string& url) {
        HttpClient client;
        std::optional<HttpResult> got;
        client.postJson(OVApiRoomInManager::sharedInstance().fileTransferURL(),
                        Json{{"url", url}, {"transform_type", 2}, {"targetType", "html"}},
                        [&](HttpResult r) { got = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return got.has_value(); })) << url;
        EXPECT_TRUE(got && got->ok()) << url;
        if (!got || !got->ok()) return {};
        return orvi::modelWithJSONText<OVH5PPTModel>(got->value().body).value_or(OVH5PPTModel{});
    }
};

TEST_F(DocumentPageTest, ConvertsTheListsDocumentAndTurnsItsSlides) {
    const std::string document = api.baseUrl() + "/demo/lesson.pptx";
    const auto outcome = orvi::board::conversionOutcome(convert(document), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<orvi::board::Converted>(outcome));
    const std::string url = std::get<orvi::board::Converted>(outcome).url;
    EXPECT_EQ(url.rfind(document + "?ptv=", 0), 0u) << url;

    web->loadRequest(request(url));
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::PptChanged); }, 30))
        << (host->error ? host->error->localizedDescription() : chromiumStatus().logPath);
    EXPECT_EQ(host->entries(BoardPage::TeacherDocument).front().report, std::nullopt);  // "loadingEnd"
    EXPECT_TRUE(runUntil([&] { return web->title() == std::optional<std::string>("分数的加法"); }, 10));

    // Told its first page, as the teacher's room tells a page that is ready, the document reports
    // where it is and of how many. The room's answer to that report (the count and the page told
    // back) is not reported again; a page the document does not have is refused with one logger
    // line; a page told by another (an assistant's turn) is reported.
    const auto reports = [&](size_t from) {
        std::vector<std::string> out;
        for (const auto& e : host->entries(BoardPage::TeacherDocument, from))
            if (e.key == PageMessageEntry::Key::PptChanged && e.report)
                out.push_back(e.report->slide.value_or("") + "/" + e.report->lastSlideIndex.value_or(""));
        return out;
    };
    size_t seen = host->bodies.size();
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "1"));
    ASSERT_TRUE(runUntil([&] { return !reports(seen).empty(); }));
    EXPECT_EQ(reports(seen), std::vector<std::string>{"1/12"});
    seen = host->bodies.size();
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPageCount(web, "12"));
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "1"));
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "13"));
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::OrviLogger, seen); }));
    orvi::loopback::settle(0.2);
    size_t lines = 0;
    for (const auto& e : host->entries(BoardPage::TeacherDocument, seen))
        if (e.key == PageMessageEntry::Key::OrviLogger) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_TRUE(reports(seen).empty());
    EXPECT_EQ(eval("orviState().page"), 1);
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "5"));
    ASSERT_TRUE(runUntil([&] { return !reports(seen).empty(); }));
    EXPECT_EQ(reports(seen), std::vector<std::string>{"5/12"});

    // The teacher turns to page 3 (a jump, then next and previous): each turn is reported with
    // the document's page and count.
    seen = host->bodies.size();
    ASSERT_TRUE(FileCtrlJS::callJsJump(web, "2", "0"));
    ASSERT_TRUE(FileCtrlJS::callJsNext(web));
    ASSERT_TRUE(FileCtrlJS::callJsNext(web));
    ASSERT_TRUE(FileCtrlJS::callJsPrevious(web));
    ASSERT_TRUE(runUntil([&] { return host->bodies.size() >= seen + 4; }));
    std::vector<std::string> slides;
    for (const auto& e : host->entries(BoardPage::TeacherDocument, seen)) {
        if (e.key != PageMessageEntry::Key::PptChanged || !e.report) continue;
        slides.push_back(e.report->slide.value_or(""));
        EXPECT_EQ(e.report->lastSlideIndex, "12");
        EXPECT_EQ(e.report->ID, "lesson.pptx");
    }
    EXPECT_EQ(slides, (std::vector<std::string>{"2", "3", "4", "3"}));

    // Past the last slide there is nothing to turn to: refused, said through the logger.
    seen = host->bodies.size();
    ASSERT_TRUE(FileCtrlJS::callJsJump(web, "13", "0"));
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::OrviLogger, seen); }));

    auto state = eval("orviState()");
    EXPECT_EQ(state["page"], 3);
    EXPECT_EQ(state["pageCount"], 12);
    ASSERT_TRUE(runUntil([&] { return eval("orviState().slide").is_string(); }, 10));
    EXPECT_EQ(eval("orviState().slide"), "/demo/lesson.pptx/slide/3.svg");

    // What the user sees: slide 3's picture fitted in the board, its title bar and its number.
    takeFreshFrames(*root);
    auto image = renderView(*root, 1.0);
    ASSERT_TRUE(image);
    const auto bar = image->pixelAt(400, 15);  // the title bar (#2a6f97)
    EXPECT_NEAR(bar.r, 0x2a / 255.0, 0.05);
    EXPECT_NEAR(bar.b, 0x97 / 255.0, 0.05);
    const auto panel = image->pixelAt(30, 230);  // the slide's panel (#fdf6e3)
    EXPECT_NEAR(panel.r, 0xfd / 255.0, 0.05);
    EXPECT_NEAR(panel.b, 0xe3 / 255.0, 0.05);
    int numberPixels = 0;  // the large "3" in the middle, in the bar's colour
    for (double y = 90; y < 180; y += 3)
        for (double x = 190; x < 290; x += 3) {
            const auto c = image->pixelAt(x, y);
            if (c.b > 0.45 && c.r < 0.35) ++numberPixels;
        }
    EXPECT_GT(numberPixels, 40);
    orvi::ViewSnapshot shot(*root, "loopback_document_page3");
}

// What is drawn on a document is kept for that document in that room. The list gives each room
// addresses of its own; the teacher's page (the room's and the document's ids appended) keeps its
// stroke, which a follower's page of the document (its bare address, as the room opens it for a
// follower), coming later, draws. The same document in another room, another document, another
// opening of the document in the room, and the room's whiteboard, draw none of it.
TEST_F(DocumentPageTest, StrokesAreKeptApartPerRoomAndDocument) {
    // The converted address of a document the room's list offers.
    const auto address = [&](const std::string& room, const std::string& name) {
        HttpClient client;
        std::optional<HttpResult> got;
        client.get(api.baseUrl() + "/client_cdn/h5/documents?course_chapter_id=" + room,
                   [&](HttpResult r) { got = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return got.has_value(); }));
        if (!got || !got->ok()) return std::string();
        for (const auto& d : parseJson(got->value().body).valueOr(Json::array()))
            if (d.value("name", "") == name) {
                const auto outcome =
                    orvi::board::conversionOutcome(convert(d.value("url", "")), std::nullopt);
                if (const auto* c = std::get_if<orvi::board::Converted>(&outcome)) return c->url;
            }
        return std::string();
    };
    const std::string lessonA = address("5001", "lesson.pptx"), lessonB = address("5002", "lesson.pptx");
    ASSERT_FALSE(lessonA.empty());
    ASSERT_NE(lessonA, lessonB);
    const auto load = [&](const std::string& url) {
        host->finished = false;
        web->loadRequest(request(url));
        return runUntil([&] { return host->finished; }, 30) &&
               runUntil([&] { return eval("typeof orviState === 'function' && orviState().kept") == true; },
                        30);
    };

    // The teacher draws on page 1 of the lesson in room 5001.
    ASSERT_TRUE(load(lessonA + "&room_id=5001&document_id=doc-1")) << chromiumStatus().logPath;
    ASSERT_TRUE(FileCtrlJS::callJsBrushWithColorName(web, "cd3131", 4));
    ASSERT_TRUE(runUntil([&] { return eval("orviState().tool") == "pen"; }));
    touch::pan(*root, {100, 150}, {380, 150});
    ASSERT_TRUE(
        runUntil([&] { return eval("orviState().strokes") == 1 && eval("orviState().keeping") == 0; }, 10));

    struct Case {
        const char* what;
        std::string url;
        int strokes;
    };
    for (const auto& c :
         {Case{"a follower of the room", lessonA, 1},
          Case{"the teacher's page again", lessonA + "&room_id=5001&document_id=doc-1", 1},
          Case{"another opening in the room", lessonA + "&room_id=5001&document_id=doc-2", 0},
          Case{"a follower of another room", lessonB, 0},
          Case{"the teacher of another room", lessonB + "&room_id=5002&document_id=doc-1", 0},
          Case{"another document of the room", address("5001", "welcome.pptx"), 0},
          Case{"the room's whiteboard",
               OVApiRoomInManager::sharedInstance().whiteBoardH5URL() + "&room_id=5001&document_id=whiteid",
               0}}) {
        ASSERT_TRUE(load(c.url)) << c.what;
        EXPECT_EQ(eval("orviState().strokes"), c.strokes) << c.what << " " << c.url;
    }

    // The teacher clears page 1 and puts a picture on it: a follower's page loaded then shows the
    // slide with the picture and without the stroke.
    ASSERT_TRUE(load(lessonA + "&room_id=5001&document_id=doc-1"));
    ASSERT_TRUE(FileCtrlJS::callJsClear(web));
    ASSERT_TRUE(FileCtrlJS::callJsAddImage(web, api.baseUrl() + "/courseware/picture.png"));
    ASSERT_TRUE(runUntil([&] { return eval("orviState().keeping") == 0; }, 10));
    ASSERT_TRUE(load(lessonA));
    ASSERT_TRUE(runUntil([&] { return eval("orviState().imagesShown") == 1; }, 10));
    EXPECT_EQ(eval("orviState().strokes"), 0);
    std::shared_ptr<Image> image;
    runUntil([&] {  // the browser's frame can come a moment after the page's state
        takeFreshFrames(*root);
        image = renderView(*root, 1.0);
        return image && image->pixelAt(102, 205).r > 0.8 && image->pixelAt(102, 205).g < 0.3;
    });
    ASSERT_TRUE(image);
    EXPECT_GT(image->pixelAt(102, 205).r, 0.8);  // the picture's red bar
    EXPECT_LT(image->pixelAt(102, 205).g, 0.3);
    const auto stroked = image->pixelAt(260, 150);  // where the stroke was: the picture's blue bar
    EXPECT_FALSE(stroked.r > 0.7 && stroked.g < 0.3 && stroked.b < 0.3);
    orvi::ViewSnapshot shot(*root, "loopback_document_cleared_picture");
}

// The list offers a picture, a sound and a film beside the documents, each at the address of a
// small real file of its kind that the service serves as it is (and in parts, as a player asks).
TEST_F(DocumentPageTest, TheListsCoursewareIsServedAsRealFiles) {
    HttpClient client;
    std::optional<HttpResult> got;
    client.get(api.baseUrl() + "/client_cdn/h5/documents?course_chapter_id=5001",
               [&](HttpResult r) { got = std::move(r); });
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->ok());
    std::map<std::string, std::string> urls;  // type → address
    for (const auto& d : parseJson(got->value().body).valueOr(Json::array()))
        urls[d.value("type", "")] = d.value("url", "");
    struct Case {
        const char* type;
        const char* contentType;
        std::string magic;  // at the file's start, or at byte 4
        size_t at;
    };
    for (const auto& c : {Case{"img", "image/png", "\x89PNG", 0}, Case{"audio", "audio/mpeg", "ID3", 0},
                          Case{"video", "video/mp4", "ftyp", 4}}) {
        ASSERT_TRUE(urls.count(c.type)) << c.type;
        EXPECT_EQ(urls[c.type].rfind(api.baseUrl() + "/courseware/", 0), 0u) << urls[c.type];
        std::optional<HttpResult> file;
        client.get(urls[c.type], [&](HttpResult r) { file = std::move(r); });
        ASSERT_TRUE(runUntil([&] { return file.has_value(); })) << c.type;
        ASSERT_TRUE(file->ok()) << c.type;
        EXPECT_EQ(file->value().headers.get("Content-Type"), c.contentType) << c.type;
        const std::string& body = file->value().body;
        EXPECT_GT(body.size(), 1000u) << c.type;
        EXPECT_LT(body.size(), 64u * 1024) << c.type;
        EXPECT_EQ(body.substr(c.at, c.magic.size()), c.magic) << c.type;
    }
}

// A document the list holds but cannot convert fails the conversion with its message and has no
// page; one the list does not hold, or a slide past the end, is not there either.
TEST_F(DocumentPageTest, ADocumentThatCannotBeConvertedFailsTheConversion) {
    struct Case {
        std::string url;
        const char* msg;
    };
    for (const auto& c : {Case{api.baseUrl() + "/demo/damaged.pptx", "文档转换失败"},
                          Case{api.baseUrl() + "/demo/unknown.pptx", "文档不存在"},
                          Case{"https://elsewhere.invalid/demo/lesson.pptx", "文档不存在"}}) {
        const auto outcome = orvi::board::conversionOutcome(convert(c.url), std::nullopt);
        ASSERT_TRUE(std::holds_alternative<orvi::board::ConversionFailed>(outcome)) << c.url;
        EXPECT_EQ(std::get<orvi::board::ConversionFailed>(outcome).msg, c.msg) << c.url;
    }
    EXPECT_EQ(status(api.baseUrl() + "/demo/damaged.pptx"), 404);
    EXPECT_EQ(status(api.baseUrl() + "/demo/unknown.pptx"), 404);
    EXPECT_EQ(status(api.baseUrl() + "/demo/lesson.pptx/slide/13.svg"), 404);
    EXPECT_EQ(status(api.baseUrl() + "/demo/lesson.pptx/slide/x.svg"), 404);
    EXPECT_EQ(status(api.baseUrl() + "/demo/lesson.pptx/slide/12.svg"), 200);
    EXPECT_EQ(status(api.baseUrl() + "/demo/welcome.pptx"), 200);
}

}  // namespace
