// Reading the board pages' messages: which keys count, in which order, for each kind of page.
#include "live/board/BoardPageMessage.h"

#include "live/board/NSObject+FileCtrlJS.h"
#include "platform/json/Json.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orvi::board::BoardPage;
using orvi::board::decodePageMessage;
using orvi::board::keyName;

// Reduces the decoded entries to their key names in the order returned, so one comparison checks
// both which keys were taken and their sequence.
std::vector<std::string> keysOf(const platform::Json& body, BoardPage page) {
    std::vector<std::string> keys;
    for (const auto& entry : decodePageMessage(body, page)) keys.emplace_back(keyName(entry.key));
    return keys;
}

platform::Json everyKey() {
    // Written in an order none of the pages reads in.
    return platform::Json::parse(R"({
        "orviPrepared": "1", "pptSnapUploaded": 1, "pptPaintLive": "live", "pptPaint": "stroke",
        "pptChanged": {"slide": 3, "step": "1", "lastSlideIndex": "9", "id": "d1"}, "orviLogger": "hello"})");
}

// The order is set by the kind of page and not by the message. Only the teacher's document takes
// pptChanged, the follower reads orviPrepared ahead of the strokes where the others read it last,
// and pptSnapUploaded is taken by none.
TEST(BoardPageMessage, TakesTheKeysInEachPagesOrder) {
    const auto body = everyKey();
    EXPECT_EQ(
        keysOf(body, BoardPage::TeacherDocument),
        (std::vector<std::string>{"orviLogger", "pptChanged", "pptPaint", "pptPaintLive", "orviPrepared"}));
    EXPECT_EQ(keysOf(body, BoardPage::FollowerDocument),
              (std::vector<std::string>{"orviLogger", "orviPrepared", "pptPaint", "pptPaintLive"}));
    EXPECT_EQ(keysOf(body, BoardPage::Whiteboard),
              (std::vector<std::string>{"orviLogger", "pptPaint", "pptPaintLive", "orviPrepared"}));

    auto entries = decodePageMessage(body, BoardPage::TeacherDocument);
    EXPECT_EQ(entries[0].text, "hello");
    // Asserted because the lines below read through the report.
    ASSERT_TRUE(entries[1].report);
    EXPECT_EQ(entries[1].report->slide, "3");  // a number the page sends is read as its text
    EXPECT_EQ(entries[1].report->lastSlideIndex, "9");
    EXPECT_EQ(entries[1].report->ID, "d1");
    EXPECT_EQ(entries[2].text, "stroke");
    EXPECT_EQ(entries[3].text, "live");

    // The text "loadingEnd" is also accepted under pptChanged. It gives an entry without a report,
    // which is how a reader tells the end of loading from a change of slide.
    auto loaded = decodePageMessage(platform::Json{{"pptChanged", "loadingEnd"}}, BoardPage::TeacherDocument);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_FALSE(loaded[0].report);
}

// A value of the wrong type or content is left out altogether, so a caller gets no entry for it
// rather than an empty one.
TEST(BoardPageMessage, WrongValuesAndBodiesGiveNothing) {
    const std::vector<std::string> bodies = {
        R"("orviPrepared")",
        "[1, 2]",
        "null",
        "42",
        R"({})",
        R"({"orviPrepared": 1})",  // a number where "1" is compared
        R"({"orviPrepared": "0"})",
        R"({"orviPrepared": true})",
        R"({"pptChanged": "{\"slide\": 3}"})",  // text where an object is read
        R"({"pptChanged": 7})",
        R"({"pptChanged": ["loadingEnd"]})",
        R"({"pptPaint": {"a": 1}, "pptPaintLive": 5, "orviLogger": null})",
        R"({"pptSnapUploaded": "x", "OrviLogger": "case matters"})",
    };
    for (const auto& text : bodies) {
        auto body = platform::parseJson(text);
        // Every text here is valid JSON, "null" included, so what is tested is the decoding and
        // not the parser.
        ASSERT_TRUE(body) << text;
        // All three kinds are tried because they read different keys; the pptChanged bodies, for
        // instance, only mean something to the teacher's document.
        for (auto page : {BoardPage::TeacherDocument, BoardPage::FollowerDocument, BoardPage::Whiteboard}) {
            EXPECT_TRUE(decodePageMessage(*body, page).empty()) << text;
        }
    }
}

// Keeps a copy of each message body, so the test can decode it after the callback has returned.
class Handler : public platform::ScriptMessageHandler {
public:
    void userContentController(platform::UserContentController&,
                               const platform::ScriptMessage& message) override {
        bodies.push_back(message.body);
    }
    std::vector<platform::Json> bodies;
};

TEST(BoardPageMessage, APageAnsweringACommandReachesTheOrviHandler) {
    auto web = platform::WebView::create({0, 0, 320, 180});
    auto handler = std::make_shared<Handler>();
    // The name must equal the one the scripted reply posts under, or the message would not reach
    // this handler.
    web->configuration()->userContentController->addScriptMessageHandler(handler, "orvi");
    // The bracket in the key keeps orviPageCount( from matching. The reply has neither result nor
    // error, so the posted message is its whole effect.
    scripted(web)->onScript("orviPage(",
                            {.result = std::nullopt,
                             .error = std::nullopt,
                             .postsMessages = {{"orvi", platform::Json{{"orviPrepared", "1"},
                                                                       {"pptChanged", {{"slide", "2"}}}}}}});
    FileCtrlJS::callJsPageWithPage(web, "2");
    // The message arrives through the run loop, not during the call above.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return !handler->bodies.empty(); }));
    EXPECT_EQ(keysOf(handler->bodies[0], BoardPage::TeacherDocument),
              (std::vector<std::string>{"pptChanged", "orviPrepared"}));
    // The same body read as a follower's loses the slide change.
    EXPECT_EQ(keysOf(handler->bodies[0], BoardPage::FollowerDocument),
              (std::vector<std::string>{"orviPrepared"}));
}

}  // namespace
