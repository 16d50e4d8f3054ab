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
#include "testing/tests/pages/PageHost.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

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

    // The teacher turns to page 3 (a jump, then next and previous): each turn is reported with
    // the document's page and count.
    size_t seen = host->bodies.size();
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
