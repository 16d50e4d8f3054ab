// The recommendation overlay: its header, the page's address for the session (token and device
// encoded, never logged), "followReload()" at each completed load, and the page's close and title
// messages against the close button.
#include "app/home/OVRecommendView.h"
#include "app/tests/HomeTestSupport.h"
#include "platform/ui/Constraints.h"
#include "platform/web/WebViewTesting.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

// Checks the recommendation overlay from its opened layout to its removal. open() puts a fresh
// overlay into a fresh owner and finishes one page load, so every test starts with one completed
// load behind it. From there the scripted web view plays the page's part: loads, progress, alerts
// and script messages go in, and the tests read the header, the evaluated scripts and the
// superview. The block set in open() records in blockRuns whether the overlay was still in its
// owner at that moment, which fixes the order of block and removal.
class HomePgRecommendTest : public HomeFixture {
protected:
    // The overlay over a 375 × 600 owner, its page loaded.
    std::shared_ptr<OVRecommendView> open() {
        owner = platform::View::create({0, 0, 375, 600});
        owner->setBackgroundColor(platform::Color::white());
        auto view = OVRecommendView::create();
        // The overlay holds this block, so it captures the overlay weakly; a shared pointer here
        // would keep the overlay alive and the expiry check in the last test would fail.
        view->block = [this, weak = std::weak_ptr<OVRecommendView>(view)] {
            auto shown = weak.lock();
            blockRuns.push_back(shown && shown->superviewPtr() == owner.get());
        };
        owner->addSubview(view);
        view->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(owner); });
        owner->layoutIfNeeded();
        settle(0.05);
        // This is the first completed load: the follow count is already 1 when open() returns.
        scripted(view->webView())->simulateLoadFinished();
        return view;
    }
    static size_t follows(const platform::WebView& web) {
        auto scripts = scripted(web)->evaluatedScripts();
        return size_t(std::count(scripts.begin(), scripts.end(), "followReload()"));
    }
    std::shared_ptr<platform::View> owner;
    std::vector<bool> blockRuns;  // whether the view was still shown when the block ran
};

TEST_F(HomePgRecommendTest, TheHeaderAndTheWebViewAreLaidOut) {
    auto view = open();
    using platform::Rect;
    EXPECT_EQ(view->headerView()->frame(), (Rect{0, 0, 375, 38}));
    EXPECT_EQ(view->close()->frame(), (Rect{375 - 38, 0, 38, 38}));
    EXPECT_EQ(view->headImageView()->frame(), (Rect{3, 7, 24, 24}));
    EXPECT_EQ(view->headTitleLB()->frame(), (Rect{30, 9, 100, 20}));
    EXPECT_EQ(view->headTitleLB()->text(), "推荐主页");
    // The page takes what the header leaves: 600 − 38 = 562.
    EXPECT_EQ(view->webView()->frame(), (Rect{0, 38, 375, 562}));
    // The progress line lies over the top point of the page and takes no height from it.
    EXPECT_EQ(view->progressView()->frame(), (Rect{0, 38, 375, 1}));
    EXPECT_TRUE(isNamedImage(view->headImageView()->image(), "推荐54"));
    ViewSnapshot shot(*owner, "home-recommend-overlay");
    for (auto part : std::initializer_list<std::shared_ptr<platform::View>>{
             view->headTitleLB(), view->headImageView(), view->close(), view->webView()})
        EXPECT_TRUE(shot.showsContent(*part)) << part->className();
}

// One language at a time: the header's title is the strings table's until the page retitles it.
TEST_F(HomePgRecommendTest, InEnglishTheHeaderIsEnglish) {
    // Stored before open(), so that the overlay is built with English already chosen.
    platform::UserDefaults::standardUserDefaults().setObject("en", "appLanguage");
    auto view = open();
    EXPECT_EQ(view->headTitleLB()->text(), "Recommended");
    ViewSnapshot shot(*owner, "home-recommend-overlay-english");
    EXPECT_TRUE(shot.showsContent(*view->headTitleLB()));
    // The text's natural width must fit the label's own width, or the English title would be cut
    // off.
    EXPECT_LE(view->headTitleLB()->intrinsicContentSize().width, view->headTitleLB()->frame().size.width);
}

TEST_F(HomePgRecommendTest, TheAddressCarriesTheSessionEncodedAndIsNeverLoggedInTheClear) {
    RootClass session;
    // The token holds "&" and "=" on purpose: put into the query unescaped, it would add a
    // parameter admin=1. Encoded, it stays one value, t0k%26admin%3D1.
    session.token = "t0k&admin=1";
    session.device = "dev 1";
    session.user_id = api.account().userId;
    RootClass::adepte(session);
    // Saved before open(), because the overlay's address is built from the stored session.
    ASSERT_TRUE(session.saveRoot());
    auto view = open();
    const auto loads = scripted(view->webView())->loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_NE(loads[0].find("/Pelno_page_m?os=ios&type=1&version=2.0&token=t0k%26admin%3D1&device=dev%201"),
              std::string::npos)
        << loads[0];
    // The page's name in the log proves that the address was logged at all; without this line the
    // next check would also pass on an empty log. "t0k" begins both the plain and the encoded
    // token, so either form would be caught.
    EXPECT_TRUE(logs.contains("Pelno_page_m"));
    EXPECT_FALSE(logs.contains("t0k"));
}

TEST_F(HomePgRecommendTest, FollowReloadRunsAtEachCompletedLoad) {
    auto view = open();
    auto& web = *view->webView();
    EXPECT_EQ(follows(web), 1u);
    EXPECT_TRUE(view->progressView()->isHidden());
    platform::UrlRequest next;
    // The address already has a query, so another parameter can be appended with "&".
    next.url = *web.url() + "&page=2";
    web.loadRequest(next);
    settle(0.05);
    scripted(web)->simulateProgress(0.5);
    EXPECT_FALSE(view->progressView()->isHidden());
    // Starting a load and making progress must not run the script; the count moves from 1 to 2
    // when the load finishes.
    EXPECT_EQ(follows(web), 1u);
    scripted(web)->simulateLoadFinished();
    EXPECT_EQ(follows(web), 2u);
    EXPECT_TRUE(*scripted(web)->simulateAlert("hi")) << "alerts complete at once";
}

TEST_F(HomePgRecommendTest, CloseMessagesAndTheCloseButton) {
    // None of these messages closes the overlay, since their "close" is "1", missing or an array.
    // The cases run in order on one overlay: the third has no title and must empty the header, not
    // leave the second's text standing.
    struct Case {
        platform::Json body;
        const char* title;  // the header title after the message
    } titles[] = {
        {{{"close", "1"}, {"title", "为你推荐"}}, "为你推荐"},
        {{{"title", "热门主页"}}, "热门主页"},
        {{{"close", "1"}}, ""},
        {{{"close", platform::Json::array({0})}, {"title", "不是文本"}}, "不是文本"},
    };
    auto view = open();
    auto& web = *view->webView();
    for (const auto& c : titles) {
        scripted(web)->simulateScriptMessage("orvi", c.body);
        EXPECT_EQ(view->headTitleLB()->text(), c.title) << c.body.dump();
        EXPECT_EQ(view->superviewPtr(), owner.get());
    }
    // Three messages that must be ignored: a bare string as the body, a right body from a frame
    // that is not the main one, and a right body from the main frame at another host, although the
    // path is the page's.
    scripted(web)->simulateScriptMessage("orvi", "close");
    scripted(web)->simulateScriptMessage("orvi", {{"close", "0"}}, {false, *web.url()});
    scripted(web)->simulateScriptMessage("orvi", {{"close", "0"}},
                                         {true, "https://pages.example.net/Pelno_page_m"});
    EXPECT_EQ(view->superviewPtr(), owner.get()) << "a non-object body or another frame closes nothing";
    EXPECT_TRUE(blockRuns.empty());

    // The same body as in the two ignored messages, now with no frame given, closes the overlay.
    scripted(web)->simulateScriptMessage("orvi", {{"close", "0"}});
    EXPECT_EQ(blockRuns, std::vector<bool>{true}) << "the block runs first, then the view goes";
    EXPECT_EQ(view->superviewPtr(), nullptr);

    // open() replaces the owner but not blockRuns, so the count of 1 below is still the run from
    // the closing message.
    auto again = open();
    platform::touch::tap(*again->close());
    EXPECT_EQ(again->superviewPtr(), nullptr);
    EXPECT_EQ(blockRuns.size(), 1u) << "the close button does not run the block";
    std::weak_ptr<OVRecommendView> weak = again;
    // Keeps the web view alive after the overlay has gone, so that its message handlers can still
    // be read: the list must be empty by then.
    auto web2 = again->webView();
    again.reset();
    owner.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(web2->configuration()->userContentController->handlerNames().empty());
}

}  // namespace
}  // namespace orvi::test
