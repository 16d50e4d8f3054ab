// A document page with embedded frames, running in chromium in the teacher's document window: the
// frames' strokes (an embedded page of another site, and one of the document's own site) never
// reach the class, each frame is logged once, and the document's own stroke is sent as usual.
#include "live/board/OVHtmlPptModel.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tests/RoleRoomTestSupport.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebEngine.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;
using orvi::test::recordsOf;

namespace {

constexpr int64_t kFramedDocumentTeacherView = 0;

class PageFramesTest : public orvi::test::RoleRoomTest {
protected:
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        RoleRoomTest::SetUp();
        api = std::make_unique<orvi::loopback::ApiService>();
        api->useAsApiBase();
        orvi::loopback::trustServer(api->server());
    }
    void TearDown() override {
        RoleRoomTest::TearDown();
        stopChromium();
        api.reset();
    }
    static size_t refusals(ScopedLogCapture& logs) {
        size_t n = 0;
        for (const auto& line : logs.sink().lines()) n += line.text.starts_with("document window: messages");
        return n;
    }

    std::unique_ptr<orvi::loopback::ApiService> api;
};

INSTANTIATE_TEST_SUITE_P(Tcp, PageFramesTest, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(PageFramesTest, StrokesOfEmbeddedFramesNeverReachTheClass) {
    ScopedLogCapture logs;
    auto room = enter<TeacherInteractiveViewController>(1, kFramedDocumentTeacherView);
    // The document (at https://localhost:PORT) embeds a page of another site (the same server as
    // 127.0.0.1) and one of its own; each embedded page posts a stroke and a log line, twice. The
    // document draws its own stroke once everything has loaded.
    const std::string foreign = "https://127.0.0.1:" + std::to_string(api->server().port()) + "/embedded";
    const auto html = [](const std::string& body) {
        return orvi::loopback::Reply::text("<!doctype html><meta charset=utf-8>" + body, "text/html");
    };
    api->server().on("GET", "/embedded",
                     html("<script>for (var i = 0; i < 2; ++i) webkit.messageHandlers.orvi.postMessage("
                          "{pptPaint: 'from ' + location.host, orviLogger: 'embedded ' + location.host});"
                          "</script>"));
    api->server().on("GET", "/framed",
                     html("<iframe src=\"" + foreign +
                          "\"></iframe><iframe src=/embedded></iframe><script>"
                          "addEventListener('load', function () {"
                          "webkit.messageHandlers.orvi.postMessage({pptPaint: 'own'}); });</script>"));

    OVHtmlPptModel record;
    record.ID = "d1";
    record.url = api->baseUrl() + "/framed";
    record.view = OVHtmlPptModel::kViewOpen;
    record.docName = "framed";
    room->interactiveView()->addFile(record);
    ASSERT_TRUE(room->interactiveView()->searchFileView("d1"));

    // Both embedded frames are refused (a line each) and the document's stroke reaches the watcher.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return refusals(logs) >= 2 && !rpcs(4010).empty(); }, 30))
        << chromiumStatus().logPath;
    RunLoop::main().runFor(0.2);
    EXPECT_EQ(refusals(logs), 2u);
    EXPECT_EQ(rpcs(4010), std::vector<std::string>{R"({"id":"d1","data":"own"})"});
    EXPECT_TRUE(logs.contains("a sub-frame at https://127.0.0.1:"));
    EXPECT_TRUE(logs.contains("a sub-frame at https://localhost:"));
    for (const auto& line : recordsOf(631)) EXPECT_EQ(line.find("embedded"), std::string::npos) << line;
}

}  // namespace
