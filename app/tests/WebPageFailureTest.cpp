// Every screen that shows a web page, when its page fails: a failed load covers the page with one
// line that a tap answers with a new load, a cancelled load shows nothing, and a page whose content
// process ended is loaded again once, after which a further end says so instead of looping.
#include "app/common/OVWebViewController.h"
#include "app/common/WebPageRecovery.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/home/OVRecommendView.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/home/OVTeacherDetailListH5VC.h"
#include "app/payments/OVRechargeProcessViewController.h"
#include "app/tests/HomeTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>

namespace orvi::test {
namespace {

enum class PageScreen { Agreement, Course, HomePage, HomePageCourses, Recommend, TopUpHowTo };

const char* screenName(PageScreen screen) {
    switch (screen) {
        case PageScreen::Agreement:
            return "Agreement";
        case PageScreen::Course:
            return "Course";
        case PageScreen::HomePage:
            return "HomePage";
        case PageScreen::HomePageCourses:
            return "HomePageCourses";
        case PageScreen::Recommend:
            return "Recommend";
        case PageScreen::TopUpHowTo:
            return "TopUpHowTo";
    }
    return "?";
}

// A screen showing its first page, still loading.
struct OpenedPage {
    std::shared_ptr<void> keep;
    WebPageRecovery* recovery = nullptr;
    std::shared_ptr<platform::WebView> web;
    std::shared_ptr<platform::View> root;  // what a snapshot renders
};

class PageFailureFixture : public HomeFixture {
protected:
    template <class Screen>
    OpenedPage pushed(std::shared_ptr<Screen> screen) {
        show(screen);
        return {screen, screen.get(), screen->webView(), window};
    }
    static OVHomePageModel homePage() {
        OVHomePageModel page;
        page.home_page_name = "王老师";
        page.user_id = "501";
        page.type = "1";
        return page;
    }

    OpenedPage open(PageScreen which) {
        OpenedPage opened;
        switch (which) {
            case PageScreen::Agreement: {
                auto page = std::make_shared<OVWebViewController>();
                opened = pushed(page);
                page->loadURL("https://localhost/agreement.html");
                break;
            }
            case PageScreen::Course: {
                auto page = std::make_shared<OVCourseDetailsViewController>();
                OVRoomModel course;
                course.course_id = 3002;
                course.course_code = "free-course";
                page->model = course;
                opened = pushed(page);
                break;
            }
            case PageScreen::HomePage: {
                auto page = std::make_shared<OVTeacherDetailH5VC>();
                page->setModel(homePage());
                opened = pushed(page);
                break;
            }
            case PageScreen::HomePageCourses: {
                auto page = std::make_shared<OVTeacherDetailListH5VC>();
                page->homePageModel = homePage();
                opened = pushed(page);
                break;
            }
            case PageScreen::Recommend: {
                auto owner = platform::View::create({0, 0, 375, 600});
                owner->setBackgroundColor(platform::Color::white());
                auto view = OVRecommendView::create();
                owner->addSubview(view);
                view->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(owner); });
                owner->layoutIfNeeded();
                opened = {view, view.get(), view->webView(), owner};
                break;
            }
            case PageScreen::TopUpHowTo:
                opened = pushed(std::make_shared<OVRechargeProcessViewController>());
                break;
        }
        opened.root->layoutIfNeeded();
        settle(0.05);
        EXPECT_TRUE(opened.web->isLoading());
        EXPECT_EQ(opened.web->scripted()->loads().size(), 1u);
        return opened;
    }

    // The log lines of page failures and ends written so far.
    std::vector<std::string> failureLines() {
        std::vector<std::string> out;
        for (const auto& line : logs.sink().lines())
            if (line.text.find("failed to load") != std::string::npos ||
                line.text.find("content process ended") != std::string::npos)
                out.push_back(line.text);
        return out;
    }

    // The line shows over the whole web view: its text (looked up), its colours, its frame, and
    // in the picture the text at the middle on white where the page was.
    void expectFailureShown(const OpenedPage& page, const std::string& text, const std::string& snapshot) {
        ASSERT_TRUE(page.recovery->showsFailure());
        auto notice = page.recovery->failureNotice();
        page.root->layoutIfNeeded();
        EXPECT_EQ(notice->superviewPtr(), page.web.get());
        EXPECT_EQ(notice->titleLabel()->text(), text);
        EXPECT_EQ(notice->currentTitleColor(), Extend::colorWithHexString("999999"));
        EXPECT_EQ(notice->backgroundColor(), platform::Color::white());
        const auto webFrame = page.web->convertRectTo(page.web->bounds(), page.root.get());
        EXPECT_EQ(notice->convertRectTo(notice->bounds(), page.root.get()), webFrame);
        // One line, whole, within the page's width.
        EXPECT_LE(notice->titleLabel()->intrinsicContentSize().width, webFrame.width() - 20) << text;
        EXPECT_LT(notice->titleLabel()->frame().height(), 2 * 15);

        ViewSnapshot shot(*page.root, snapshot);
        EXPECT_TRUE(shot.showsContent(*notice->titleLabel()));
        const auto ink = shot.inkBounds(*notice->titleLabel());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(std::abs(ink.midX() - webFrame.midX()), 3) << platform::toString(ink);
        EXPECT_LE(std::abs(ink.midY() - webFrame.midY()), 3) << platform::toString(ink);
        // Where the page drew (the scripted page draws its address at its top), white now.
        EXPECT_FALSE(shot.showsOtherThan({webFrame.minX() + 2, webFrame.minY() + 4, webFrame.width() - 4, 40},
                                         platform::Color::white()));
    }
};

class WebPageFailureTest : public PageFailureFixture, public ::testing::WithParamInterface<PageScreen> {};

TEST_P(WebPageFailureTest, AFailedLoadSaysSoAndATapLoadsAgain) {
    const auto page = open(GetParam());
    auto& web = *page.web;
    const std::string address = web.scripted()->loads()[0];
    EXPECT_FALSE(page.recovery->showsFailure());
    ASSERT_TRUE(web.scripted()->simulateFailProvisional(
        platform::WebError::url(platform::kURLErrorTimedOut, "timed out", address)));
    expectFailureShown(page, "页面加载失败，轻点重试", std::string("page-failure-") + screenName(GetParam()));
    const auto lines = failureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("-1001"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("://"), std::string::npos) << "no address: " << lines[0];

    // A tap anywhere on it reaches it (nothing lies over it) and loads the address again; the line
    // stays until a page commits.
    auto notice = page.recovery->failureNotice();
    EXPECT_EQ(platform::touch::tap(*notice), notice);
    settle(0.05);
    EXPECT_EQ(web.scripted()->loads(), (std::vector<std::string>{address, address}));
    EXPECT_TRUE(web.isLoading());
    EXPECT_TRUE(page.recovery->showsFailure());
    ASSERT_TRUE(web.scripted()->simulateLoadFinished());
    EXPECT_FALSE(page.recovery->showsFailure());
    EXPECT_EQ(failureLines().size(), 1u);
}

TEST_P(WebPageFailureTest, ACancelledLoadShowsNothing) {
    const auto page = open(GetParam());
    page.web->stopLoading();  // fails the navigation as cancelled (-999)
    settle(0.05);
    EXPECT_FALSE(page.web->isLoading());
    EXPECT_FALSE(page.recovery->failureNotice());
    EXPECT_TRUE(failureLines().empty());
    EXPECT_EQ(page.web->scripted()->loads().size(), 1u);
}

TEST_P(WebPageFailureTest, AnEndedContentProcessLoadsThePageOnceThenSaysSo) {
    const auto page = open(GetParam());
    auto& web = *page.web;
    auto* scripted = web.scripted();
    const std::string address = scripted->loads()[0];
    auto loads = [&] { return scripted->loads().size(); };

    // Ended while its first page loads (nothing committed to reload): the address again.
    scripted->simulateContentProcessTermination();
    settle(0.05);
    EXPECT_EQ(loads(), 2u);
    EXPECT_EQ(scripted->loads().back(), address);
    EXPECT_TRUE(web.isLoading());
    EXPECT_FALSE(page.recovery->showsFailure());
    // Ended again right after, and once more: no further load, the line instead.
    for (int i = 0; i < 2; ++i) {
        scripted->simulateContentProcessTermination();
        settle(0.05);
        EXPECT_EQ(loads(), 2u);
        EXPECT_TRUE(page.recovery->showsFailure());
    }
    EXPECT_EQ(failureLines().size(), 3u);

    // The user's tap starts over: the page loads, and its next end is answered by one reload.
    platform::touch::tap(*page.recovery->failureNotice());
    settle(0.05);
    EXPECT_EQ(loads(), 3u);
    ASSERT_TRUE(scripted->simulateLoadFinished());
    EXPECT_FALSE(page.recovery->showsFailure());
    scripted->simulateContentProcessTermination();
    settle(0.05);
    EXPECT_EQ(loads(), 4u);
    EXPECT_EQ(scripted->loads().back(), address);
    ASSERT_TRUE(scripted->simulateLoadFinished());
    EXPECT_EQ(web.url(), address);
    EXPECT_FALSE(page.recovery->showsFailure());
}

INSTANTIATE_TEST_SUITE_P(Screens, WebPageFailureTest,
                         ::testing::Values(PageScreen::Agreement, PageScreen::Course, PageScreen::HomePage,
                                           PageScreen::HomePageCourses, PageScreen::Recommend,
                                           PageScreen::TopUpHowTo),
                         [](const ::testing::TestParamInfo<PageScreen>& info) {
                             return screenName(info.param);
                         });

// In English, and for a page that fails after its commit (no answer within the time-out): the
// line in English, and a tap reloads the page shown.
TEST_F(PageFailureFixture, AfterItsCommitAndInEnglish) {
    platform::UserDefaults::standardUserDefaults().setObject("en", "appLanguage");
    const auto page = open(PageScreen::Course);
    auto& web = *page.web;
    const std::string address = web.scripted()->loads()[0];
    ASSERT_TRUE(web.scripted()->simulateCommit("课程"));
    ASSERT_TRUE(
        web.scripted()->simulateFail(platform::WebError::url(platform::kURLErrorTimedOut, "timed out")));
    expectFailureShown(page, "Page failed to load. Tap to retry.", "page-failure-english");
    platform::touch::tap(*page.recovery->failureNotice());
    settle(0.05);
    EXPECT_EQ(web.scripted()->loads(), (std::vector<std::string>{address, address}));
    ASSERT_TRUE(web.scripted()->simulateLoadFinished());
    EXPECT_FALSE(page.recovery->showsFailure());
}

}  // namespace
}  // namespace orvi::test
