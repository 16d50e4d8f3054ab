// The document windows' facade: forwarding to the bridge, and the room's document list request
// against the loopback service.
#include "live/board/OrviFileCtrlManager.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::Reply;

// Used both to script the reply and to find the recorded requests, so the two cannot drift apart.
constexpr const char* kPath = "/orvi/api/document/select.do";

// The separate flag tells a block that has not run yet from one that ran with an empty reply or
// error.
struct Outcome {
    bool called = false;
    std::optional<platform::Json> reply;
    std::optional<platform::NetError> error;
};

class FileCtrlManagerTest : public ::testing::Test {
protected:
    void SetUp() override { api.useAsApiBase(); }
    // The block writes through a reference, so the Outcome must outlive the request; the tests
    // wait for called before it goes out of scope.
    BasePost::Block record(Outcome& out) {
        return [&out](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            out.called = true;
            out.reply = std::move(reply);
            out.error = std::move(error);
        };
    }
    ApiService api;
    // One instance serves the whole process, so its state carries over from test to test.
    OrviFileCtrlManager& manager = OrviFileCtrlManager::sharedInstance();
};

TEST_F(FileCtrlManagerTest, ForwardsEachWindowCommandToTheSamePage) {
    auto web = platform::WebView::create({0, 0, 533, 300});
    manager.fileViewResizeWithWidth(533, 300, web);
    manager.fileOpenBrashWithWebView(web);
    manager.fileOpenEditWithWebView(web);
    manager.fileOpenWipeWithWebView(web);
    manager.fileCloseBrashWithWebView(web);
    manager.fileSaveSnapWithWebView(web);
    manager.fileRecoverySnapWithWebView(web);
    manager.fileActionWithWebView(web, "s");
    manager.filePreviousWithWebView(web);
    manager.fileNextWithWebView(web);
    manager.fileSetPageWithWebView(web, "4");
    manager.fileSetPageCountWithWebView(web, "10");
    manager.fileJumpWithWebView(web, "4", "1");
    // Compares the complete list, so an extra, missing or reordered script fails too. Page numbers
    // are passed bare, as in orviPage(4), while the action and jump arguments arrive as quoted
    // strings.
    EXPECT_EQ(scripted(web)->evaluatedScripts(),
              (std::vector<std::string>{"orviWinResize(533,300)", "orviPen()", "orviEdit()", "orviWipe()",
                                        "orviClose()", "orviSaveSnap()", "orviLoadSnap()",
                                        R"(orviAction("s"))", "orviPrevious()", "orviNext()", "orviPage(4)",
                                        "orviPageCount(10)", R"(orviJump("4","1"))"}));
}

TEST_F(FileCtrlManagerTest, DocumentListPostsTheRoomAndHandsTheReplyBack) {
    const platform::Json listed = {{"errorcode", 3},
                                   {"data", platform::Json::array({{{"document_id", "9"}}})}};
    api.server().on("POST", kPath, Reply::json(listed));
    Outcome out;
    // The room ID goes in as text and must leave as the number 1024; the absent device is sent as
    // an empty string, not left out.
    manager.getRoomDocumentsWithRoomID("1024", std::string("tok-9"), std::nullopt, record(out));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return out.called; }));
    EXPECT_EQ(out.reply, listed);  // whatever its errorcode: judging it is the caller's work
    EXPECT_FALSE(out.error);
    auto body = api.server().requestsTo(kPath).at(0).json().value();
    EXPECT_EQ(body, (platform::Json{{"course_id", 1024}, {"user_token", "tok-9"}, {"user_device", ""}}));
    EXPECT_TRUE(body["course_id"].is_number());

    // Replaces the reply for the same path. An HTTP failure arrives as an error without a reply,
    // unlike the non-zero errorcode above, which came as an ordinary reply.
    api.server().on("POST", kPath, Reply::withStatus(500));
    Outcome failed;
    manager.getRoomDocumentsWithRoomID("abc", std::nullopt, std::string("dev"), record(failed));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return failed.called; }));
    EXPECT_FALSE(failed.reply);
    ASSERT_TRUE(failed.error);
    // Index 1 is this test's second request. A room ID that is not a number, "abc", is sent as 0,
    // and the request still goes out.
    EXPECT_EQ(api.server().requestsTo(kPath).at(1).json().value()["course_id"], 0);
}

}  // namespace
