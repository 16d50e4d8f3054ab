// The answer card and its protocol: the card's look and page, the page's messages injected, the
// card's size, closing and reopening, the tag operations, dragging; and, against a loopback room,
// the page's answer reaching another member as RPC 4026.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "live/tests/ToolsTestSupport.h"
#include "live/tools/AnswerCardReceiver.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "live/tools/URLQuery.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/RoomLogin.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::Json;
using platform::Rect;

// The text is compact and its keys stand in the order the page call is expected to show them, so
// tests can compare whole script strings instead of parsed records.
constexpr const char* kQuestion = R"({"type":"question","id":"q1","options":["A","B"]})";

// `from` decides whether the receiver takes the message: it drops an RPC whose sender is the own
// session. The default differs from the fixture's "s-me", so a plain call stands for another
// member's question.
Rpc answerRpc(const std::string& message, const std::string& from = "s-teacher") {
    Rpc rpc;
    rpc.send_session_id = from;
    rpc.message = message;
    rpc.type = 4026;
    return rpc;
}

// Drives the receiver without a room: RPCs are handed to it directly and the page's side is played
// through the scripted web view. Tests that look at frames must lay out `root` first, as nothing
// here does it for them.
class AnswerCard : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        // The session id is what own echoes are recognised by; the user id and nickname in the
        // extension are what the page is later given as its member.
        own.session_id = "s-me";
        own.user_extend = R"({"user_id":"u1","user_nickname":"Ann","role":2})";
    }
    // The open card's web view, with its page loaded.
    std::shared_ptr<platform::WebView> loadedPage() {
        // Needs an open card, since `answerView()` is dereferenced unchecked. The returned pointer
        // also keeps the web view alive after the card is gone, which the closing test relies on.
        auto web = answers->answerView()->webView();
        platform::RunLoop::main().drain();
        EXPECT_TRUE(scripted(web)->simulateLoadFinished());
        return web;
    }
    std::vector<std::string> scripts() {
        return scripted(answers->answerView()->webView())->evaluatedScripts();
    }
    // The result says only whether a handler named "orvi" took the message, not whether the card
    // acted on it. An ignored action therefore has to be shown by its missing effect.
    bool page(const Json& body) {
        return scripted(answers->answerView()->webView())->simulateScriptMessage("orvi", body);
    }

    // Must stay declared above `answers`: members are initialised in declaration order, and the
    // receiver is created with this view.
    std::shared_ptr<platform::View> root = platform::View::create({0, 0, 375, 812});
    std::shared_ptr<orvi::AnswerCardReceiver> answers = orvi::AnswerCardReceiver::create(root);
    User own;
};

TEST_F(AnswerCard, OpensCentredWithTheStudentPageAndHandsItTheQuestionAtOnce) {
    answers->receiveAnswerData(answerRpc(kQuestion), own);
    auto card = answers->answerView();
    ASSERT_TRUE(card);
    EXPECT_EQ(BusinessLogic::taggedSubview<OVH5AnswerView>(*root, 2800), card);
    // No load has been reported finished yet, so this also shows that the question is handed over
    // without waiting for the page.
    EXPECT_EQ(scripts(),
              std::vector<std::string>{R"(orviClicker({"type":"question","id":"q1","options":["A","B"]}))"});
    const auto loads = scripted(card->webView())->loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_TRUE(loads[0].starts_with("file:///")) << loads[0];
    EXPECT_TRUE(loads[0].ends_with("/resources.bundle/student.html")) << loads[0];
    // The address's path is percent-encoded (a folder with a space in its name, say).
    const auto path = orvi::percentDecode(std::string_view(loads[0]).substr(7));
    ASSERT_TRUE(path) << loads[0];
    EXPECT_TRUE(std::filesystem::exists(path.value())) << path.value();

    root->layoutIfNeeded();
    // Centred in 375 x 812: (375 - 290) / 2 = 42.5 and (812 - 243) / 2 = 284.5. The title's 30 and
    // the line's 1 leave 243 - 31 = 212 for the page.
    EXPECT_EQ(card->frame(), (Rect{42.5, 284.5, 290, 243}));
    EXPECT_EQ(card->titleLB()->frame(), (Rect{10, 0, 100, 30}));
    EXPECT_EQ(card->titleLB()->text(), "答题器");
    EXPECT_EQ(card->line()->frame(), (Rect{0, 30, 290, 1}));
    // The button reaches 7 points past the card's top and right edges, which puts its centre at
    // (275, 15), halfway down the title bar.
    EXPECT_EQ(card->close()->frame(), (Rect{253, -7, 44, 44}));
    EXPECT_EQ(card->webView()->frame(), (Rect{0, 31, 290, 212}));
    EXPECT_TRUE(orvi::test::isImage(card->close()->currentImage(), "Combined Shape Copy 7"));
    EXPECT_EQ(card->backgroundColor(), platform::Color::rgb255(0xEE, 0xEE, 0xEE));
    root->setBackgroundColor(platform::Color::white());
    platform::saveSnapshot(*root, "answer-card");

    // A later question reuses the card.
    answers->receiveAnswerData(answerRpc(R"({"type":"question","id":"q2"})"), own);
    // The second question adds a script call but no load: the page stays in place and keeps
    // whatever state it has.
    EXPECT_EQ(answers->answerView(), card);
    EXPECT_EQ(scripts().size(), 2u);
    EXPECT_EQ(scripted(card->webView())->loads().size(), 1u);
}

// The page lays out the question's texts: each is cut to 300 UTF-16 units on a whole character,
// at any depth, before the page gets it; numbers and the record's shape stay.
TEST_F(AnswerCard, QuestionTextsAreCutBeforeThePageLaysThemOut) {
    std::string emoji = "x";
    for (int i = 0; i < 200; ++i) emoji += "😀";  // two units each: the 150th would end at 301
    const Json question = {{"type", "question"},
                           {"id", 7},
                           {"title", "问" + std::string(90000, 't')},
                           {"options", Json::array({emoji, "B"})}};
    answers->receiveAnswerData(answerRpc(question.dump()), own);
    ASSERT_EQ(scripts().size(), 1u);
    const std::string call = scripts()[0];
    const std::string prefix = "orviClicker(";
    ASSERT_TRUE(call.starts_with(prefix) && call.ends_with(")")) << call.substr(0, 80);
    // Strips the call's prefix and its closing parenthesis, leaving the argument, which must still
    // parse as JSON after the cut.
    const Json shown = Json::parse(call.substr(prefix.size(), call.size() - prefix.size() - 1));
    EXPECT_EQ(shown["id"], 7);
    // "问" is one UTF-16 unit though three bytes in UTF-8, so 299 more letters fill the 300.
    EXPECT_EQ(shown["title"], "问" + std::string(299, 't'));
    // "x" and 149 emoji make 1 + 298 = 299 units; one more would need 301, so the text ends one
    // unit short rather than on half a pair. In bytes that is 1 + 149 * 4.
    EXPECT_EQ(shown["options"], Json::array({emoji.substr(0, 1 + 149 * 4), "B"}));
}

TEST_F(AnswerCard, LoadedBringsTheOwnMemberAndTheOpeningQuestionAgain) {
    answers->receiveAnswerData(answerRpc(kQuestion), own);
    loadedPage();
    // A different message in between tells the opening question apart from the latest one: after
    // "loaded" the page must get the first again, not this answer.
    answers->receiveAnswerData(answerRpc(R"({"type":"answer","option":"B"})", "s-other"), own);
    ASSERT_TRUE(page({{"clickerAction", {{"type", "loaded"}}}}));
    const std::vector<std::string> all = scripts();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2], R"(orviClicker({"type":"init","users":[{"id":"u1","nickname":"Ann"}]}))");
    EXPECT_EQ(all[3], all[0]);  // the message of the RPC that opened the card
}

TEST_F(AnswerCard, HeightReportsSizeTheCardAroundThePage) {
    answers->receiveAnswerData(answerRpc(kQuestion), own);
    loadedPage();
    struct Case {
        Json val;
        double height;
    };
    // The card's height is the reported one plus the 31 points above the page: 200 gives 231.
    // Negative values count as 0, and a number given as text is read, so "120" gives 151.
    const Case cases[] = {{200, 231}, {0, 31}, {-50, 31}, {"120", 151}};
    for (const Case& c : cases) {
        ASSERT_TRUE(page({{"clickerAction", {{"type", "height"}, {"val", c.val}}}}));
        root->layoutIfNeeded();
        const Rect f = answers->answerView()->frame();
        EXPECT_EQ(f.size, (platform::Size{290, c.height})) << c.val;
        // Half of 812: the card grows and shrinks around its centre instead of from its top edge.
        EXPECT_DOUBLE_EQ(f.midY(), 406) << c.val;
        EXPECT_DOUBLE_EQ(f.midX(), 187.5) << c.val;
    }
    // A page taller than the room (a question of some 450 options, or a hostile height) is capped
    // at the host's height: the card stays on the screen, close button included, and the page scrolls.
    for (const Json& tall : {Json(20000), Json(std::numeric_limits<int64_t>::max())}) {
        ASSERT_TRUE(page({{"clickerAction", {{"type", "height"}, {"val", tall}}}}));
        root->layoutIfNeeded();
        const Rect f = answers->answerView()->frame();
        EXPECT_EQ(f.size.height, root->bounds().size.height) << tall;
        EXPECT_GE(f.minY(), 0) << tall;
    }
    // Resizing sends nothing back to the page; the one script is still the opening question.
    EXPECT_TRUE(scripted(answers->answerView()->webView())->evaluatedScripts().size() == 1u);
}

TEST_F(AnswerCard, RejectsOwnEchoesTextsThatAreNotJsonAndActionsThatAreNotObjects) {
    answers->receiveAnswerData(answerRpc(kQuestion, "s-me"), own);  // the own answer coming back
    EXPECT_FALSE(answers->answerView());
    for (const char* bad : {"not json", "{\"a\":", ""}) {
        answers->receiveAnswerData(answerRpc(bad), own);
        EXPECT_FALSE(answers->answerView()) << bad;
    }
    answers->receiveAnswerData(answerRpc(kQuestion), own);
    loadedPage();
    // Pasted unparsed into `orviClicker(...)`, this text would end the call and start a second
    // statement. It is not JSON, so no script may run.
    answers->receiveAnswerData(answerRpc("1); alert(1"), own);
    for (const Json& body :
         {Json{{"clickerAction", "loaded"}}, Json{{"clickerAction", {1, 2}}},
          Json{{"clickerAction", {{"type", "other"}}}}, Json{{"other", 1}}, Json("loaded")}) {
        // The result is left unchecked because delivery is not the point; the script count below
        // shows that none of these bodies had an effect.
        page(body);
    }
    EXPECT_EQ(scripts().size(), 1u);
}

TEST_F(AnswerCard, CloseAndRpc4027DismissAndFreeTheCardAndALaterQuestionReopens) {
    answers->receiveAnswerData(answerRpc(kQuestion), own);
    // Held weakly so the test itself does not keep the card alive; `expired()` then proves that
    // closing released the last owner.
    std::weak_ptr<OVH5AnswerView> first = answers->answerView();
    auto web = loadedPage();
    root->layoutIfNeeded();
    // The point is in the button's own coordinates: x 30 lies at 253 + 30 = 283 in the card, still
    // inside its width of 290.
    platform::touch::tap(*root, first.lock()->close()->convertPointTo({30, 22}, root.get()));
    EXPECT_FALSE(answers->answerView());
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_TRUE(first.expired());
    // The web view outlives the card here through `web`, so the handler must have been removed by
    // the closing, not by the web view's destruction.
    EXPECT_FALSE(web->configuration()->userContentController->hasHandler("orvi"));
    EXPECT_FALSE(scripted(web)->simulateScriptMessage("orvi", {{"clickerAction", {{"type", "loaded"}}}}));

    answers->receiveAnswerData(answerRpc(kQuestion), own);  // a fresh card, the page loaded again
    ASSERT_TRUE(answers->answerView());
    EXPECT_EQ(scripted(answers->answerView()->webView())->loads().size(), 1u);
    EXPECT_EQ(scripts().size(), 1u);
    std::weak_ptr<OVH5AnswerView> second = answers->answerView();
    answers->receiveAnswerClose();
    EXPECT_FALSE(answers->answerView());
    EXPECT_TRUE(second.expired());
    answers->receiveAnswerClose();  // nothing shown: nothing happens
    EXPECT_TRUE(root->subviews().empty());
}

TEST_F(AnswerCard, TagOfAnotherClassIsLeftAloneAndACardOffItsViewIgnoresHeights) {
    auto other = platform::View::create();
    // Same tag as the card but a plain view: lookup and closing must match the class as well as
    // the tag.
    other->setTag(2800);
    root->addSubview(other);
    answers->receiveAnswerData(answerRpc(kQuestion), own);
    ASSERT_TRUE(answers->answerView());
    EXPECT_NE(answers->answerView(), other);
    answers->receiveAnswerClose();
    EXPECT_EQ(other->superviewPtr(), root.get());
    EXPECT_EQ(root->subviews().size(), 1u);

    answers->receiveAnswerData(answerRpc(kQuestion), own);
    loadedPage();
    auto card = answers->answerView();
    // The local pointer keeps the card alive while it has no superview to be measured against. A
    // height of 100 would otherwise make it 131; it stays at 243.
    card->removeFromSuperview();
    EXPECT_TRUE(page({{"clickerAction", {{"type", "height"}, {"val", 100}}}}));
    card->layoutIfNeeded();
    EXPECT_EQ(card->frame().size.height, 243);
}

TEST_F(AnswerCard, DragsStayInsideTheRootAndAlertsCompleteAtOnce) {
    answers->receiveAnswerData(answerRpc(kQuestion), own);
    root->layoutIfNeeded();
    auto card = answers->answerView();
    // Starts in the title bar, which spans y 284.5 to 314.5 before the drag. The move would put
    // the origin at negative coordinates, so both are held at 0.
    platform::touch::pan(*root, {100, 290}, {-400, -400});
    EXPECT_EQ(card->frame().origin, (platform::Point{0, 0}));
    platform::touch::pan(*root, {100, 10}, {900, 2000});
    // The far limits are the root's size less the card's: 375 - 290 = 85 and 812 - 243 = 569.
    EXPECT_EQ(card->frame(), (Rect{85, 569, 290, 243}));
    auto done = scripted(card->webView())->simulateAlert("hi");
    EXPECT_TRUE(*done);
}

TEST_F(AnswerCard, TeacherPageAndAConfiguredAddress) {
    auto card = BusinessLogic::showAnswerView(*root, 0, nullptr, nullptr);
    ASSERT_EQ(scripted(card->webView())->loads().size(), 1u);
    EXPECT_TRUE(scripted(card->webView())->loads()[0].ends_with("/resources.bundle/teacher.html"));
    OVApiRoomInManager::sharedInstance().setAnswerH5URL("https://pages.example/answer?room=1");
    card->loadType(1);
    EXPECT_EQ(scripted(card->webView())->loads().back(), "https://pages.example/answer?room=1");
    // The manager is shared by the whole process, so an address left set would reach the cards of
    // later tests.
    OVApiRoomInManager::sharedInstance().setAnswerH5URL(std::nullopt);
}

// Against a loopback room: what the page sends reaches the other members.
class AnswerCardRoom : public orvi::test::RoomTest {};

TEST_P(AnswerCardRoom, ClickerSendReachesAnotherMemberAsRpc4026) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(2, "u1"));
    orvi::test::RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    // The result is dropped: the call is only there so that the manager exists before the page
    // sends.
    OrviRpcIOManager::sharedInstance();
    auto root = platform::View::create({0, 0, 375, 812});
    auto answers = orvi::AnswerCardReceiver::create(root);
    // Carries the session id the room gave at login, which the echo check at the end depends on.
    User own{ownSessionId(), kRoom, orvi::test::userExtend(2, "u1", "Ann"), ""};
    answers->receiveAnswerData(answerRpc(kQuestion, teacher.sessionId()), own);
    ASSERT_TRUE(answers->answerView());
    auto web = answers->answerView()->webView();
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(web)->simulateLoadFinished());
    // Both keys: the height first, then the answer; an answer given as text goes as it is.
    ASSERT_TRUE(scripted(web)->simulateScriptMessage(
        "orvi", {{"clickerAction", {{"type", "height"}, {"val", 100}}},
                 {"clickerSend", {{"type", "answer"}, {"id", "q1"}, {"option", "A"}}}}));
    root->layoutIfNeeded();
    EXPECT_EQ(answers->answerView()->frame().size.height, 131);
    ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", {{"clickerSend", "plain text"}}));
    ASSERT_TRUE(teacher.waitFor(104, 2));
    // Each send is its own HTTP request, so the two may reach the room in either order.
    auto rpcs = teacher.received(104);
    // Sorting by text fixes the order: "p" comes before "{", so index 0 is the plain text and
    // index 1 the answer record.
    std::ranges::sort(rpcs, {}, [](const auto& rpc) { return rpc["message"].template get<std::string>(); });
    EXPECT_EQ(rpcs[1]["type"], 4026);
    // The record goes out as compact text with its keys in the order the page gave them.
    EXPECT_EQ(rpcs[1]["message"], R"({"type":"answer","id":"q1","option":"A"})");
    EXPECT_EQ(rpcs[1]["send_session_id"], ownSessionId());
    EXPECT_EQ(rpcs[0]["message"], "plain text");
    EXPECT_EQ(rpcs[0]["type"], 4026);
    // The own answer coming back from the room is not shown.
    answers->receiveAnswerData(answerRpc(rpcs[1]["message"].get<std::string>(), ownSessionId()), own);
    // Still only the question: neither the two sends nor the returning answer called into the
    // page.
    EXPECT_EQ(scripted(web)->evaluatedScripts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tcp, AnswerCardRoom, ::testing::Values(orvi::loopback::SignalTransport::Tcp),
                         [](const auto&) { return "Tcp"; });

}  // namespace
