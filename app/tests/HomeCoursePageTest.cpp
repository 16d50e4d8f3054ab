// The course page: its address, the page's script messages (share data, sign-up) and where they
// come from, the sign-up rules against the loopback service, sharing the page, and its release.
#include "app/common/OVRecordingShareView.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/payments/OVPaymentDetailControllerViewController.h"
#include "app/tests/HomeTestSupport.h"
#include "platform/web/WebViewTesting.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

// Tests the course page, a web view whose page steers it by script messages, along with signing
// up, ordering and sharing. open() builds course 3002 with the wanted price, order mark and role
// and pushes it with its address loaded; message() and scripted() then play what the page or the
// web view would report. payBtnAction() weighs role, price, account type and order mark, and ends
// in a refusal text, the order screen, a return to a list or a sign-up request. The tests read the
// outcome from the texts, the posted notifications, the navigation stack and the recorded
// requests.
class HomeCoursePageTest : public HomeFixture {
protected:
    // A course page of a course, opened (and its page loaded) on the second tab over one screen.
    std::shared_ptr<OVCourseDetailsViewController> open(int32_t price, int32_t ordered = 0,
                                                        const char* role = "2", bool hasPaper = false) {
        auto page = std::make_shared<OVCourseDetailsViewController>();
        OVRoomModel course;
        course.course_id = 3002;
        course.course_code = "free-course";
        course.course_now_price = price;
        course.ordered = ordered;
        // The default role "2" gets past the role check, so tests that leave it alone exercise the
        // rules on price and order.
        course.role = role;
        page->model = course;
        page->hasPaper = hasPaper;
        return pushLoadedPage(std::move(page));
    }
    static bool message(OVCourseDetailsViewController& page, const char* name, const platform::Json& body) {
        return scripted(page.webView())->simulateScriptMessage(name, body);
    }
    static platform::Json shareBody(bool isShare, const char* title) {
        // "config" steers the button and the title, while "showShare" holds what the sheet later
        // sends. The image is a script address on purpose: the sheet test expects the built-in
        // logo in its place.
        return {{"config", {{"isShare", isShare}, {"title", title}}},
                {"showShare",
                 {{"share_url", "https://m.orvi.example/c/free-course"},
                  {"share_title", "Free course"},
                  {"share_content", "Sign up now"},
                  {"share_img", "javascript:alert(1)"}}}};
    }
};

TEST_F(HomeCoursePageTest, TheAddressCarriesTheCourseCodeAndItsStatus) {
    // The order mark wins over the price, so an ordered course is "1" at 0 and at 500. Otherwise a
    // price above 0 gives "2", and zero or a negative price gives "3".
    struct Case {
        int32_t ordered, price;
        const char* sta;
    } cases[] = {{1, 0, "1"}, {1, 500, "1"}, {0, 1, "2"}, {0, 0, "3"}, {0, -5, "3"}};
    for (const auto& c : cases) {
        OVRoomModel course;
        course.ordered = c.ordered;
        course.course_now_price = c.price;
        EXPECT_EQ(OVCourseDetailsViewController::sta(course), c.sta) << c.ordered << " " << c.price;
    }
    opaqueBar();
    auto page = open(0);
    const auto loads = scripted(page->webView())->loads();
    ASSERT_EQ(loads.size(), 1u);
    // The course is free and not ordered, which by the table above makes the address end in sta=3.
    EXPECT_NE(loads[0].find("/DetailsPage?course_chapter_alias=free-course&os=ios&type=1&version=2.0&sta=3"),
              std::string::npos)
        << loads[0];
    EXPECT_EQ(page->navigationItem().title(), "课程详情");
    EXPECT_TRUE(page->rigth()->isHidden());
    EXPECT_TRUE(page->progressView()->isHidden()) << "loaded: the bar hides at 1";
    EXPECT_EQ(page->progressView()->frame().height(), 1);
    EXPECT_TRUE(*scripted(page->webView())->simulateAlert("hello")) << "alerts complete at once";

    expectLoadingBelowTheBar(*page->webView(), *page->progressView(), "course-page-loading");
    // A new load is needed to see the bar again, as it has been hidden since the first one ended.
    // It shows at 0.6 and goes away when the load finishes.
    page->webView()->reload();
    settle(0.05);
    scripted(page->webView())->simulateProgress(0.6);
    EXPECT_FALSE(page->progressView()->isHidden());
    EXPECT_DOUBLE_EQ(page->progressView()->progress(), 0.6);
    ASSERT_TRUE(scripted(page->webView())->simulateLoadFinished());
    EXPECT_TRUE(page->progressView()->isHidden());
}

TEST_F(HomeCoursePageTest, ShareDataShowsTheButtonAndTheTitleAndOnlyTheOwnPageIsHeard) {
    auto page = open(0);
    ASSERT_TRUE(message(*page, "orviShare", shareBody(true, "免费课")));
    EXPECT_FALSE(page->rigth()->isHidden());
    EXPECT_EQ(page->navigationItem().title(), "免费课");
    ASSERT_TRUE(page->tempShareModel);
    EXPECT_EQ(page->tempShareModel->showShare.share_title, "Free course");

    message(*page, "orviShare", shareBody(false, ""));
    EXPECT_TRUE(page->rigth()->isHidden());
    EXPECT_EQ(page->navigationItem().title(), "免费课") << "an empty title keeps the old one";

    // The page's own address is used for the sub-frame message, so only the frame can be the
    // reason to ignore it. The next message turns this round: main frame, but another host.
    const std::string own = *page->webView()->url();
    message(*page, "orviShare", platform::Json::array({1, 2}));
    message(*page, "orviShare", "text");
    scripted(page->webView())
        ->simulateScriptMessage("orviShare", shareBody(true, "子页面"), platform::FrameInfo{false, own});
    scripted(page->webView())
        ->simulateScriptMessage("orviShare", shareBody(true, "别家"),
                                platform::FrameInfo{true, "https://pages.example.net/DetailsPage"});
    // Both of these messages asked for the button and a new title, so the hidden button and the
    // old title show that neither was heard.
    EXPECT_TRUE(page->rigth()->isHidden());
    EXPECT_EQ(page->navigationItem().title(), "免费课");
    EXPECT_TRUE(logs.contains("not from the page's main frame"));
}

TEST_F(HomeCoursePageTest, OnlyTheExactSignUpTextSignsUp) {
    auto page = open(0);
    // Near misses: a small i in the last part, a leading space, a number, and the right text
    // inside an object.
    for (const platform::Json& body : {platform::Json("orviSginin"), platform::Json(" orviSginIn"),
                                       platform::Json(1), platform::Json({{"orvi", "orviSginIn"}})})
        message(*page, "orvi", body);
    // A count of 0 proves little right after the message, so an unwanted request gets time to
    // arrive.
    settle(0.2);
    EXPECT_EQ(requestsTo(Api::kSignUpPath), 0u);
    scripted(page->webView())
        ->simulateScriptMessage("orvi", "orviSginIn", platform::FrameInfo{false, *page->webView()->url()});
    settle(0.2);
    EXPECT_EQ(requestsTo(Api::kSignUpPath), 0u) << "a sub-frame cannot sign up";
    // The same text from the main frame does send the request, which shows that the zeros above
    // are not due to a dead handler.
    message(*page, "orvi", "orviSginIn");
    EXPECT_TRUE(waitForRequest(Api::kSignUpPath, 0));
}

TEST_F(HomeCoursePageTest, SpeakersAssistantsAndListenersAreRefusedWhateverThePrice) {
    const struct {
        const char* role;
        const char* text;
    } cases[] = {{"1", "亲，当前课程你是主讲，无法报名！"},
                 {"3", "亲，当前课程你是助教，无法报名！"},
                 {"4", "亲，当前课程你是旁听，无法报名！"}};
    // One free and one paid price, so each role is refused ahead of both roads.
    for (int32_t price : {0, 990})
        for (const auto& c : cases) {
            // Each combination gets a page of its own, so its texts hold just the one refusal.
            auto page = open(price, 0, c.role);
            page->payBtnAction();
            EXPECT_EQ(texts(*page->view()), std::vector<std::string>{c.text}) << c.role << " " << price;
            EXPECT_EQ(otherNav->topViewController(), page);
        }
    settle(0.2);
    EXPECT_EQ(requestsTo(Api::kSignUpPath), 0u);
}

TEST_F(HomeCoursePageTest, APaidCourseGoesToTheOrderScreenOrBackToItsList) {
    storeSession("0");
    // The course is marked as ordered, yet the account text appears.
    auto sub = open(990, 1);
    sub->payBtnAction();
    EXPECT_EQ(texts(*sub->view()), std::vector<std::string>{"亲，子账号无法报名收费课程！"})
        << "before ordered is read";

    storeSession("1");
    // The paper mark has to travel with the course to the order screen; without an order mark that
    // is where a paid course leads.
    auto unheld = open(990, 0, "2", true);
    unheld->payBtnAction();
    settle();
    auto order =
        std::dynamic_pointer_cast<OVPaymentDetailControllerViewController>(otherNav->topViewController());
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->hasPaper);
    ASSERT_TRUE(order->model);
    EXPECT_EQ(order->model->course_id, 3002);
    EXPECT_TRUE(order->hidesBottomBarWhenPushed);

    // For an ordered course the paper mark chooses the way back: with it, the teacher's list is
    // told and the second tab stays selected.
    auto fromHomePage = open(990, 1, "2", true);
    fromHomePage->payBtnAction();
    settle();
    EXPECT_EQ(posted, std::vector<std::string>{"TeacherDetailList"});
    // Several screens lie on the stack by now, so a single one left means a return to the root and
    // not just one pop.
    EXPECT_EQ(otherNav->viewControllers().size(), 1u) << "popped to the root";
    EXPECT_EQ(tabs->selectedIndex(), 1u);

    posted.clear();
    // Without the paper mark the home tab's rooms are told to refresh instead, and the first tab
    // is selected.
    auto fromHomeTab = open(990, 1, "2", false);
    fromHomeTab->payBtnAction();
    settle();
    EXPECT_EQ(posted, std::vector<std::string>{"roomRefesh"});
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(otherNav->viewControllers().size(), 1u);
}

TEST_F(HomeCoursePageTest, AFreeCourseIsSignedUpForAndThePagePopsAlone) {
    auto page = open(0);
    page->payBtnAction();
    // Checked before the event loop runs again, while the request is still open.
    EXPECT_FALSE(platform::ProgressHUD::HUDsForView(*page->view()).empty()) << "a progress HUD while it runs";
    ASSERT_TRUE(waitForRequest(Api::kSignUpPath, 0));
    const auto body = lastBody(Api::kSignUpPath);
    // Sent as text, although the model holds the id as a number.
    EXPECT_EQ(body["course_id"], "3002");
    EXPECT_EQ(body["course_code"], "free-course");
    EXPECT_EQ(body["user_token"], api.account().token);
    // The success text appears on the window and not on the page, whose view goes away with the
    // pop.
    ASSERT_TRUE(loopback::runUntil([&] { return !windowTexts().empty(); }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"报名成功"});
    EXPECT_EQ(posted, std::vector<std::string>{"TeacherDetailList"});
    settle();
    EXPECT_EQ(otherNav->viewControllers().size(), 2u) << "only the course page is popped";
    EXPECT_EQ(api.signUps().size(), 1u);
}

TEST_F(HomeCoursePageTest, ARefusedSignUpShowsItsMessageAndKeepsThePage) {
    api.refuseSignUps(2, "课程已满");
    auto page = open(0);
    page->payBtnAction();
    ASSERT_TRUE(waitForRequest(Api::kSignUpPath, 0));
    ASSERT_TRUE(loopback::runUntil([&] { return !texts(*page->view()).empty(); }));
    // A refusal is shown in the page's own view, since the page stays; the window must have no
    // text.
    EXPECT_EQ(texts(*page->view()), std::vector<std::string>{"课程已满"});
    EXPECT_EQ(otherNav->topViewController(), page);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(windowTexts().empty());

    api.server().on("POST", Api::kSignUpPath, loopback::Reply::text("<html>", "text/html"));
    // The first refusal would otherwise end the wait below before the second reply is handled.
    platform::ProgressHUD::hideAllHUDsForView(*page->view(), false);
    page->payBtnAction();
    ASSERT_TRUE(waitForRequest(Api::kSignUpPath, 1));
    ASSERT_TRUE(loopback::runUntil([&] { return !texts(*page->view()).empty(); }));
    EXPECT_EQ(texts(*page->view()), std::vector<std::string>{"网络异常"}) << "a reply that is no JSON";
    EXPECT_EQ(otherNav->topViewController(), page);
}

TEST_F(HomeCoursePageTest, TheShareButtonOpensTheSheetWhoseButtonsSendThePageLink) {
    auto page = open(0);
    // The page has sent no share data yet, so pressing the button must do nothing.
    page->shareBtnAction();
    settle(0.1);
    EXPECT_TRUE(platform::WXApi::sentMessages().empty());
    message(*page, "orviShare", shareBody(true, "免费课"));
    platform::touch::tap(*page->rigth());
    settle();
    std::shared_ptr<OVRecordingShareView> sheet;
    for (auto& v : window->subviews())
        if (auto s = std::dynamic_pointer_cast<OVRecordingShareView>(v)) sheet = s;
    ASSERT_NE(sheet, nullptr) << "shown on the window";
    ViewSnapshot shot(*window, "home-course-page-share-sheet");
    EXPECT_TRUE(shot.showsContent(*sheet->weChatBtn()));
    platform::touch::tap(*sheet->circleFriendBtn());
    // The message goes out some time after the tap, so it is awaited instead of read at once.
    ASSERT_TRUE(loopback::runUntil([] { return !platform::WXApi::sentMessages().empty(); }));
    const auto sent = platform::WXApi::sentMessages().front();
    // In WeChat's SDK scene 1 is the timeline, which fits the button that was tapped.
    EXPECT_EQ(sent.scene, 1);
    EXPECT_EQ(sent.message.title, "Free course");
    EXPECT_EQ(std::get<platform::WXWebpageObject>(sent.message.mediaObject).webpageUrl,
              "https://m.orvi.example/c/free-course");
    EXPECT_TRUE(isNamedImage(sent.message.thumbImage, "icon_logo")) << "a script address is never fetched";
    // Sending does not close the sheet.
    EXPECT_TRUE(sheet->isShowing());
}

TEST_F(HomeCoursePageTest, ThePageIsReleasedAfterItsPopAndLeavesNoHandlers) {
    std::weak_ptr<OVCourseDetailsViewController> weak;
    // Held strongly so that the web view's configuration can still be read after the page is gone.
    std::shared_ptr<platform::WebView> web;
    {
        // The inner block ends the test's own strong reference; with the pop, nothing else should
        // keep the page.
        auto page = open(0);
        message(*page, "orviShare", shareBody(true, "免费课"));
        ViewSnapshot shot(*window, "home-course-page");
        EXPECT_TRUE(shot.showsContent(*page->rigth()));
        EXPECT_TRUE(shot.showsContent(*page->webView())) << "the page's address is drawn";
        weak = page;
        web = page->webView();
        otherNav->popViewController(false);
    }
    // Lets work still queued for the page finish and drop its references.
    settle(0.2);
    EXPECT_TRUE(weak.expired());
    // A handler left behind could keep the page alive or be called for a page that no longer
    // exists.
    EXPECT_TRUE(web->configuration()->userContentController->handlerNames().empty());
}

}  // namespace
}  // namespace orvi::test
