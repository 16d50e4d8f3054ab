// The board command bridge against the recording web view: exact command texts and order, hostile
// texts that must stay one literal, refused arguments, and how page replies are logged.
#include "live/board/HeldStrokes.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "platform/core/RunLoop.h"
#include "platform/json/Json.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OrviSDKFLog.h"
#include "testing/Fixtures.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Web = std::shared_ptr<platform::WebView>;

// Collects the lines the SDK log hands to its delegate in arrival order, so a test can check how
// many came as well as what they say.
class Recorder : public OrviLogDelegate {
public:
    void OrviSdkFLogInfo(const std::string& info) override { lines.push_back(info); }
    std::vector<std::string> lines;
};

Web makeWeb() {
    return platform::WebView::create({0, 0, 320, 180});
}

// Each case compares the whole list of evaluated scripts, so an extra, missing or reordered script
// fails just as a wrong text does.
TEST(BoardBridge, WritesEachCommandAsThePageExpectsIt) {
    struct Case {
        // Must return true for every case in this table; the refusals have a test of their own.
        std::function<bool(const Web&)> command;
        // In evaluation order. The drawing tool commands expect three scripts: the tool, then the
        // colour, then the width with six decimals, so a width of 3 becomes 3.000000.
        std::vector<std::string> scripts;
    };
    // Page arguments go out bare only when the text is a plainly written integer: "3" and "-2" do,
    // while "03", "1e3" and "3;x()" are quoted and so cannot run as code. The colour commands
    // differ in form: a name passes unchanged, the Color16 variants put "#" in front, and
    // components become an rgba() text. The light pen rounds its components and uses 0.4 as its
    // alpha, so 10, 20.6, 30 gives rgba(10,21,30,0.4). The clicker's JSON is written again without
    // its spaces and passed as an object, not as a string.
    const std::vector<Case> cases = {
        {[](const Web& w) { return FileCtrlJS::callJsPrevious(w); }, {"orviPrevious()"}},
        {[](const Web& w) { return FileCtrlJS::callJsNext(w); }, {"orviNext()"}},
        {[](const Web& w) { return FileCtrlJS::callJsJump(w, "3", "0"); }, {R"(orviJump("3","0"))"}},
        {[](const Web& w) { return FileCtrlJS::callJsPageWithPage(w, "3"); }, {"orviPage(3)"}},
        {[](const Web& w) { return FileCtrlJS::callJsPageWithPage(w, "03"); }, {R"(orviPage("03"))"}},
        {[](const Web& w) { return FileCtrlJS::callJsPageWithPage(w, "3;x()"); },
         {R"js(orviPage("3;x()"))js"}},
        {[](const Web& w) { return FileCtrlJS::callJsPageWithPageCount(w, "-2"); }, {"orviPageCount(-2)"}},
        {[](const Web& w) { return FileCtrlJS::callJsPageWithPageCount(w, "1e3"); },
         {R"(orviPageCount("1e3"))"}},
        {[](const Web& w) { return FileCtrlJS::callJsFilp(w, "0"); }, {"orviFilp(0)"}},
        {[](const Web& w) { return FileCtrlJS::callJsAction(w, R"({"p":[1,2]})"); },
         {R"(orviAction("{\"p\":[1,2]}"))"}},
        {[](const Web& w) { return FileCtrlJS::callJsColorWithColorName(w, "cd3131"); },
         {R"(orviColor("cd3131"))"}},
        {[](const Web& w) { return FileCtrlJS::callJsColorWithColor16(w, "cd3131"); },
         {R"(orviColor("#cd3131"))"}},
        {[](const Web& w) { return FileCtrlJS::callJsColor(w, 255, 0, 0, 0.4); },
         {R"js(orviColor("rgba(255,0,0,0.4)"))js"}},
        {[](const Web& w) { return FileCtrlJS::callJsBrushWithColorName(w, "cd3131", 3); },
         {"orviPen()", R"(orviColor("cd3131"))", "orviLineWidth(3.000000)"}},
        {[](const Web& w) { return FileCtrlJS::callJsLightPen(w, 10, 20.6, 30, 2); },
         {"orviPen()", R"js(orviColor("rgba(10,21,30,0.4)"))js", "orviLineWidth(2.000000)"}},
        {[](const Web& w) { return FileCtrlJS::callJsLine(w, "000000", 5); },
         {"orviLine()", R"(orviColor("000000"))", "orviLineWidth(5.000000)"}},
        {[](const Web& w) { return FileCtrlJS::callJsRect(w, 1, 2, 3, 1, 2.5); },
         {"orviRect()", R"js(orviColor("rgba(1,2,3,1.0)"))js", "orviLineWidth(2.500000)"}},
        {[](const Web& w) { return FileCtrlJS::callJsCircle(w, "ffffff", 2); },
         {"orviCircle()", R"(orviColor("ffffff"))", "orviLineWidth(2.000000)"}},
        {[](const Web& w) { return FileCtrlJS::callJsBrushWithColor16(w, "00ff00", 3); },
         {"orviPen()", R"(orviColor("#00ff00"))", "orviLineWidth(3.000000)"}},
        {[](const Web& w) { return FileCtrlJS::callJsOrviClicker(w, R"( {"a" : 1, "b": ["x"]} )"); },
         {R"(orviClicker({"a":1,"b":["x"]}))"}},
        {[](const Web& w) { return FileCtrlJS::callJsAddImage(w, "https://img.example/a.png"); },
         {R"(javascript:orviAddImg("https://img.example/a.png"))"}},
        {[](const Web& w) { return FileCtrlJS::callJsResizeWithWidth(533, 300, w); },
         {"orviWinResize(533,300)"}},
        {[](const Web& w) {
             // The chain stops at the first command that returns false, so one refusal fails the
             // result and also leaves the later scripts out of the list. Some commands differ in
             // name from the page function they call: opening the brush sends orviPen and
             // recovering a snapshot sends orviLoadSnap.
             return FileCtrlJS::callJsBrushOpen(w) && FileCtrlJS::callJsBrushClose(w) &&
                    FileCtrlJS::callJsBrushEdit(w) && FileCtrlJS::callJsBack(w) &&
                    FileCtrlJS::callJsEraser(w) && FileCtrlJS::callJsClear(w) &&
                    FileCtrlJS::callJsDelete(w) && FileCtrlJS::callJsWipe(w) &&
                    FileCtrlJS::callJsSaveSnap(w) && FileCtrlJS::callJsRecoverySnap(w);
         },
         {"orviPen()", "orviClose()", "orviEdit()", "orviBack()", "orviEraser()", "orviClear()",
          "orviDelete()", "orviWipe()", "orviSaveSnap()", "orviLoadSnap()"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A web view keeps every script it was given, so each case needs a new one to see its own
        // scripts alone.
        auto web = makeWeb();
        EXPECT_TRUE(cases[i].command(web)) << "case " << i;
        EXPECT_EQ(scripted(web)->evaluatedScripts(), cases[i].scripts) << "case " << i;
    }
    // The second name reaches the same functions.
    auto web = makeWeb();
    BusinessLogic::callJsBrushWithColorName(web, "cd3131", 3);
    // The three are the tool, the colour and the width, as in the table's case with the same
    // arguments.
    EXPECT_EQ(scripted(web)->evaluatedScripts().size(), 3u);
}

// The one argument between "name(" and ")", parsed back.
std::optional<std::string> argumentOf(const std::string& script, const std::string& name) {
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. An empty script fails it first, so back() is not called on an empty string.
    if (script.rfind(name + "(", 0) != 0 || script.back() != ')') return std::nullopt;
    // Drops the name and the two brackets. For orviAction("a"), 15 characters with a name of 10,
    // it takes 15 - 10 - 2 = 3 characters from position 11, which is the quoted "a".
    auto literal = script.substr(name.size() + 1, script.size() - name.size() - 2);
    // Parsing the whole remainder is what proves there is a single literal: had a quote in the
    // text ended it early, the code left behind it would make the JSON invalid. A bare number
    // parses too, but is turned away because it is not a string.
    auto value = platform::parseJson(literal);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

TEST(BoardBridge, HostileTextsStayOneLiteralAndComeBackWhole) {
    // Between them these texts try both kinds of quote, backslashes, line ends, the two Unicode
    // separators and a closing script tag. None is a plain integer, so the page command has to
    // quote them as the action command does.
    const std::vector<std::string> hostile = {
        "say \"hi\"\"); alert(1); (\"",
        "it's '); alert(1); ('",
        "back\\slash\\",
        "line\nbreak\r\n",
        "sep\u2028ara\u2029tors",
        "</script><script>alert(1)</script>",
        "",
    };
    for (const auto& text : hostile) {
        auto web = makeWeb();
        ASSERT_TRUE(FileCtrlJS::callJsAction(web, text));
        ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, text));
        auto scripts = scripted(web)->evaluatedScripts();
        // Asserted rather than expected, because the next lines index both scripts.
        ASSERT_EQ(scripts.size(), 2u);
        // An empty optional never equals a text, so a script of the wrong shape fails here as well
        // as one whose argument was changed.
        EXPECT_EQ(argumentOf(scripts[0], "orviAction"), text);
        EXPECT_EQ(argumentOf(scripts[1], "orviPage"), text);
        for (const auto& script : scripts) {
            // A raw line break would end a JavaScript string literal in the middle. The escaped
            // form is a backslash and a letter, which this search does not match.
            EXPECT_EQ(script.find('\n'), std::string::npos) << script;
            // JavaScript before ECMAScript 2019 treats this character as a line end inside a
            // string literal, so it has to be escaped although JSON allows it raw.
            EXPECT_EQ(script.find("\u2028"), std::string::npos) << script;
            // In an inline script an HTML parser ends the element at this text even inside a
            // string literal, so it must be broken up by an escape that still reads back as the
            // same text.
            EXPECT_EQ(script.find("</script"), std::string::npos) << script;
        }
    }
    // Both arguments of a jump stay apart.
    auto web = makeWeb();
    // The first text looks like the border between two single-quoted arguments and the second is a
    // lone double quote, so careless quoting of either would shift the border.
    FileCtrlJS::callJsJump(web, "1','2", "\"");
    auto jump = scripted(web)->evaluatedScripts().at(0);
    // "orviJump(" is 9 characters and the closing bracket one more, hence 9 and 10. Square
    // brackets around the rest turn the argument list into a JSON array, which checks the number
    // of arguments along with their values.
    auto args = platform::parseJson("[" + jump.substr(9, jump.size() - 10) + "]");
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, platform::Json::array({"1','2", "\""}));
}

TEST(BoardBridge, RefusedArgumentsEvaluateNothing) {
    // 0xC3 opens a two-byte UTF-8 sequence but "(" cannot continue it, and 0xFF occurs nowhere in
    // UTF-8.
    const std::string badUtf8 = "ab\xC3(\xFF";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::function<bool(const Web&)>> refused = {
        [&](const Web& w) { return FileCtrlJS::callJsAction(w, badUtf8); },
        [&](const Web& w) { return FileCtrlJS::callJsJump(w, "1", badUtf8); },
        [&](const Web& w) { return FileCtrlJS::callJsPageWithPage(w, badUtf8); },
        [&](const Web& w) { return FileCtrlJS::callJsColorWithColorName(w, badUtf8); },
        [&](const Web& w) { return FileCtrlJS::callJsBrushWithColorName(w, badUtf8, 3); },
        [&](const Web& w) { return FileCtrlJS::callJsBrushWithColorName(w, "cd3131", nan); },
        [&](const Web& w) { return FileCtrlJS::callJsBrush(w, 255, inf, 0, 1, 3); },
        [&](const Web& w) { return FileCtrlJS::callJsColor(w, 0, 0, 0, nan); },
        [&](const Web& w) { return FileCtrlJS::callJsOrviClicker(w, "{not json"); },
        [&](const Web& w) { return FileCtrlJS::callJsOrviClicker(w, "1); alert(1"); },
        [&](const Web& w) { return FileCtrlJS::callJsOrviClicker(w, ""); },
        [&](const Web& w) { return FileCtrlJS::callJsAddImage(w, "javascript:alert(1)"); },
        [&](const Web& w) { return FileCtrlJS::callJsAddImage(w, "file:///etc/passwd"); },
        [&](const Web& w) { return FileCtrlJS::callJsAddImage(w, "httpx://a"); },
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        auto web = makeWeb();
        EXPECT_FALSE(refused[i](web)) << "case " << i;
        // This matters most for the brush commands, which send three scripts: a bad width must be
        // found before the first goes out, or the page would be left with a new tool and colour
        // but the old width.
        EXPECT_TRUE(scripted(web)->evaluatedScripts().empty()) << "case " << i;
    }
    auto web = makeWeb();
    // The scheme is compared without regard to case.
    EXPECT_TRUE(FileCtrlJS::callJsAddImage(web, "HTTP://upper.example/x.png"));
}

TEST(BoardBridge, PageErrorsReachTheSdkLogExceptForResize) {
    auto recorder = std::make_shared<Recorder>();
    OrviSDKFLog::sharedInstance().setDelegate(recorder);
    auto web = makeWeb();
    // Builds a reply that carries an error and no result.
    auto fails = [](const char* message) {
        platform::ScriptReply reply;
        reply.error = platform::WebError::javaScriptException(message, 7);
        return reply;
    };
    scripted(web)->onScript("orviNext", fails("orviNext is not defined"));
    scripted(web)->onScript("orviWinResize", fails("no resize"));
    // A successful answer, which must leave no line in the log.
    platform::ScriptReply answered;
    answered.result = platform::Json("done");
    scripted(web)->onScript("orviPrevious", answered);

    // Three replies come back, two of them errors, yet one line is expected: a resize error is
    // dropped and a result is not logged.
    FileCtrlJS::callJsResizeWithWidth(10, 20, web);
    FileCtrlJS::callJsPrevious(web);
    FileCtrlJS::callJsNext(web);
    EXPECT_TRUE(recorder->lines.empty());  // completions never run inline
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return !recorder->lines.empty(); }));
    // The condition never holds, so this simply runs the loop for the full time and gives an
    // unwanted second line the chance to arrive before the count is checked.
    orvi::loopback::runUntil([] { return false; }, 0.05);
    ASSERT_EQ(recorder->lines.size(), 1u);
    EXPECT_NE(recorder->lines[0].find("orviNext is not defined"), std::string::npos);
    // The line has to carry the error's details under WebKit's key, not the message alone.
    EXPECT_NE(recorder->lines[0].find("WKJavaScriptExceptionLineNumber"), std::string::npos);

    // No web view: nothing evaluated, nothing logged.
    EXPECT_FALSE(FileCtrlJS::callJsNext(nullptr));
    EXPECT_FALSE(FileCtrlJS::callJsResizeWithWidth(1, 1, nullptr));
    orvi::loopback::runUntil([] { return false; }, 0.05);
    // The list is not emptied in between, so the one line is still the orviNext error from before.
    EXPECT_EQ(recorder->lines.size(), 1u);
}

// Strokes for a page that has not loaded wait for its load and then go in the order they came; the
// oldest go first past the limit, and a page that has loaded gets each at once.
TEST(BoardBridge, StrokesWaitForThePagesLoad) {
    auto web = makeWeb();
    orvi::board::HeldStrokes strokes;
    // The strokes learn about the page's load through this observer alone, so a caller that does
    // not forward the loading state would never see them released.
    const auto watch = web->loading().observe([&](bool, bool loading) { strokes.loading(loading, web); });
    // A function rather than a stored list, because the recorded scripts grow during the test and
    // each check needs the current ones.
    const auto actions = [&] { return scripted(web)->evaluatedScripts(); };
    strokes.draw(web, "before");  // no page asked for yet
    platform::UrlRequest request;
    request.url = "https://d.example/page";
    web->loadRequest(request);
    platform::RunLoop::main().drain();
    // With "before" already held this makes one stroke more than the limit, so exactly one has to
    // be dropped.
    for (size_t i = 0; i < orvi::board::HeldStrokes::kLimit; ++i) strokes.draw(web, std::to_string(i));
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(strokes.count(), orvi::board::HeldStrokes::kLimit);

    ASSERT_TRUE(scripted(web)->simulateLoadFinished());
    // No loop turn lies between the end of the load and this check: the held strokes must go out
    // while the loading change is being reported.
    ASSERT_EQ(actions().size(), orvi::board::HeldStrokes::kLimit);
    EXPECT_EQ(actions().front(), R"(orviAction("0"))");  // "before" was the oldest
    // The last number drawn is the limit less one, so this line also fixes kLimit at 256 and must
    // change along with it.
    EXPECT_EQ(actions().back(), R"(orviAction("255"))");
    EXPECT_EQ(strokes.count(), 0u);
    strokes.draw(web, "after");
    EXPECT_EQ(actions().back(), R"(orviAction("after"))");
    // The observer refers to locals of this test, so it is removed before they go out of scope.
    web->loading().removeObserver(watch);
}

}  // namespace
