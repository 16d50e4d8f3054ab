// The home page of a teacher or institution and the list of all its courses: the page data handed
// over before the page runs, the pages' addresses, what their script messages open and from where
// they are heard, back, the reload on "TeacherDetailList", and their release.
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/home/OVTeacherDetailListH5VC.h"
#include "app/tests/HomeTestSupport.h"
#include "app/tests/SettingsTestSupport.h"
#include "platform/web/WebViewTesting.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

// The JSON a document-start script gives `window.<variable>`, and the host it is limited to.
struct HomePgPageData {
    // Decoded from its JSON string, without quotes and without a trailing slash. It stays empty
    // when the script could not be read.
    std::string host;
    platform::Json data;
};

// Takes apart a script of the form if(location.host==="h"){window.x={};} and returns its two JSON
// parts. The checks are EXPECTs because an ASSERT can't be used in a function that returns a
// value. After a failed check that leaves nothing to read, an empty record is returned.
HomePgPageData homePgPageData(const platform::WebView& web, const std::string& variable) {
    const auto& scripts = web.configuration()->userContentController->userScripts();
    EXPECT_EQ(scripts.size(), 1u);
    if (scripts.empty()) return {};
    const auto& script = scripts.front();
    EXPECT_EQ(script.injectionTime, platform::UserScriptInjectionTime::AtDocumentStart);
    EXPECT_TRUE(script.forMainFrameOnly);
    const std::string head = "if(location.host===";
    const std::string assign = "){window." + variable + "=";
    const auto at = script.source.find(assign);
    EXPECT_EQ(script.source.rfind(head, 0), 0u) << script.source;
    EXPECT_NE(at, std::string::npos) << script.source;
    EXPECT_EQ(script.source.substr(script.source.size() - 2), ";}");
    if (at == std::string::npos) return {};
    // The slice between the two fixed parts still has its quotes, so it is parsed as a JSON
    // string.
    auto host = platform::parseJson(script.source.substr(head.size(), at - head.size()));
    // The length leaves out the closing ";}". For the variable x, host "h" and data {}, the source
    // has 37 characters, the assignment starts at 22 and is 11 long, which leaves 37 - 2 - 22 - 11
    // = 2 characters, the {}.
    auto data = platform::parseJson(
        script.source.substr(at + assign.size(), script.source.size() - 2 - at - assign.size()));
    EXPECT_TRUE(host.ok() && data.ok()) << script.source;
    if (!host.ok() || !data.ok()) return {};
    return {host->get<std::string>(), *data};
}

// Type and user id are parameters because the tests also need other types and empty values.
OVHomePageModel homePgRecord(const char* type = "1", const char* userId = "501") {
    OVHomePageModel page;
    // The name holds a quote, brackets and script text. Pasted into the data script unescaped, it
    // would end the string early and the JSON parse in homePgPageData would fail.
    page.home_page_name = "王老师\"};alert(1);//";
    page.user_id = userId;
    page.type = type;
    page.user_info = "数学";
    page.user_avatar_url = "https://img.example/a.png";
    page.count_course = "3";
    return page;
}

class HomePgPagesTest : public HomeFixture {
protected:
    std::shared_ptr<OVTeacherDetailH5VC> openHome(const OVHomePageModel& record = homePgRecord()) {
        auto page = std::make_shared<OVTeacherDetailH5VC>();
        // The record is set before the page is pushed, so it is in place when the address and the
        // data script are made from it.
        page->setModel(record);
        return pushLoadedPage(std::move(page));
    }
    // Gives null when the top page is of another class, so a non-null check proves both that a
    // page was opened and that it is the right kind.
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(otherNav->topViewController());
    }
    // The body of a course message. The pages choose by ordered: 1 leads to the chapter list, 0 to
    // the course page.
    static platform::Json course(int ordered) {
        return {{"course_id", 3002}, {"course_title", "几何"}, {"course_code", "geo"}, {"ordered", ordered}};
    }
};

TEST_F(HomePgPagesTest, TheHomePageGetsItsDataBeforeItRunsOnlyOnItsHost) {
    opaqueBar();
    auto page = openHome();
    auto& web = *page->webView();
    ASSERT_EQ(scripted(web)->loads().size(), 1u);
    const std::string url = scripted(web)->loads()[0];
    EXPECT_NE(url.find("/Pelno_details?type=1&version=2.0&os=ios"), std::string::npos) << url;
    EXPECT_EQ(page->navigationItem().title(), "王老师\"};alert(1);//");
    EXPECT_TRUE(page->rigth()->isHidden());

    const auto handed = homePgPageData(web, "teacherJsonData");
    // The slash is part of the comparison so that a mere beginning of the host does not pass:
    // "m.example" would match the start of "m.example.net", but "m.example/" does not.
    EXPECT_EQ(handed.host + "/", url.substr(url.find("://") + 3, handed.host.size() + 1));
    EXPECT_EQ(handed.data["token"], api.account().token);
    EXPECT_EQ(handed.data["device"], "device-1");
    EXPECT_EQ(handed.data["home_page_name"], "王老师\"};alert(1);//") << "a value stays a JSON value";
    // For these fields presence is enough; their values are not compared here.
    for (const char* field :
         {"auth_type", "count_course", "count_user", "user_avatar_url", "user_id", "user_info", "type"})
        EXPECT_TRUE(handed.data.contains(field)) << field;
    EXPECT_TRUE(scripted(web)->evaluatedScripts().empty()) << "nothing is evaluated before a page exists";

    // The data script runs at document start, before the page's first message.
    web.reload();
    settle(0.05);
    // The message is sent before the load is reported finished, to catch data that would arrive
    // only at the end of loading.
    scripted(web)->simulateScriptMessage("orviShare", {{"config", {{"isShare", true}}}});
    scripted(web)->simulateLoadFinished();
    const auto& journal = scripted(web)->journal();
    std::vector<platform::ScriptedPage::EntryKind> kinds;  // after the reload's load entry
    // Walks back from the end to the latest Load entry and inserts at the front, which keeps the
    // original order. A journal of Load, UserScript, Load, UserScript, Message gives UserScript,
    // Message.
    for (size_t i = journal.size(); i-- > 0 && journal[i].kind != platform::ScriptedPage::EntryKind::Load;)
        kinds.insert(kinds.begin(), journal[i].kind);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], platform::ScriptedPage::EntryKind::UserScript);
    EXPECT_EQ(kinds[1], platform::ScriptedPage::EntryKind::Message);

    expectLoadingBelowTheBar(web, *page->progressView(), "home-page-loading");
}

TEST_F(HomePgPagesTest, ASessionWithoutTokenOrDeviceSendsEmptyTexts) {
    // This session has a user id but neither token nor device. It must replace the current one
    // before the page opens, because the data script takes its values at that time.
    RootClass session;
    session.user_id = api.account().userId;
    RootClass::adepte(session);
    ASSERT_TRUE(session.saveRoot());
    auto page = openHome();
    const auto handed = homePgPageData(*page->webView(), "teacherJsonData");
    // The fields must be empty strings. A JSON null would not equal "" and would fail.
    EXPECT_EQ(handed.data["token"], "");
    EXPECT_EQ(handed.data["device"], "");
    EXPECT_EQ(scripted(page->webView())->loads().size(), 1u) << "the page is loaded all the same";
}

TEST_F(HomePgPagesTest, MessagesOpenCoursesListsAndShareDataOnlyFromTheOwnMainFrame) {
    auto page = openHome();
    auto& web = *page->webView();
    // A copy of the page's own address, used below to build frames that differ from the accepted
    // one in a single respect.
    const std::string own = *web.url();

    // Held course → chapter list with the home page; unheld → course page from a home page.
    ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", course(1)));
    settle(0.1);
    auto chapters = top<OVClassFestivalManagerViewController>();
    ASSERT_NE(chapters, nullptr);
    EXPECT_EQ(chapters->model->course_id, 3002);
    // The home page is optional on the chapter list, so its presence is asserted before it is
    // read.
    ASSERT_TRUE(chapters->homePageModel);
    EXPECT_EQ(chapters->homePageModel->user_id, "501");
    // Going back without animation puts the home page on top again, so the next page found there
    // comes from the next message.
    otherNav->popViewController(false);
    scripted(web)->simulateScriptMessage("orvi", course(0));
    settle(0.1);
    auto coursePage = top<OVCourseDetailsViewController>();
    ASSERT_NE(coursePage, nullptr);
    EXPECT_TRUE(coursePage->hasPaper);
    EXPECT_EQ(coursePage->model->course_code, "geo");
    otherNav->popViewController(false);
    settle(0.05);

    // Nothing is opened for these.
    struct Ignored {
        // Each case breaks one condition: a body that is not an object, a frame that is not the
        // main one, or a main frame on a foreign host. The course bodies are the same ones that
        // opened pages above, so the frame alone makes the difference.
        const char* name;
        platform::Json body;
        platform::FrameInfo frame;
    } ignored[] = {
        {"orvi", "orviSginIn", {true, own}},
        {"orvi", platform::Json::array({1}), {true, own}},
        {"orvi", course(1), {false, own}},
        {"orvi", course(0), {true, "https://pages.example.net/Pelno_details"}},
        {"orviAll", nullptr, {true, own}},
        {"orviAll", 7, {true, own}},
        {"orviAll", {{"type", "2"}}, {false, own}},
        {"orviShare", {{"config", {{"isShare", true}}}}, {false, own}},
    };
    for (const auto& m : ignored) {
        scripted(web)->simulateScriptMessage(m.name, m.body, m.frame);
        settle(0.05);
        // Checked after every message, so that a page opened by one case is reported with that
        // case's name and body.
        EXPECT_EQ(otherNav->topViewController(), page) << m.name << " " << m.body.dump();
    }
    // The last ignored message came from a subframe and asked for the share button. That would not
    // show in the page stack, so the button is checked by itself.
    EXPECT_TRUE(page->rigth()->isHidden());
    EXPECT_TRUE(logs.contains("ignored"));

    // "orviShare" shows the share button and the title.
    scripted(web)->simulateScriptMessage("orviShare",
                                         {{"config", {{"isShare", true}, {"title", "王老师的主页"}}},
                                          {"showShare", {{"share_url", "https://m.example/p/501"}}}});
    EXPECT_FALSE(page->rigth()->isHidden());
    // The title sent with the message replaces the name taken from the record.
    EXPECT_EQ(page->navigationItem().title(), "王老师的主页");
    ViewSnapshot shot(*window, "home-page");
    EXPECT_TRUE(shot.showsContent(*page->rigth()));
    EXPECT_TRUE(shot.showsContent(*page->webView())) << "the page's address is drawn";

    // "orviAll" with a record → the all-courses list of that record, opened from this page.
    scripted(web)->simulateScriptMessage("orviAll", {{"type", "2"}, {"user_id", "777"}});
    settle(0.1);
    auto list = top<OVTeacherDetailListH5VC>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->homePageModel->user_id, "777");
    EXPECT_EQ(list->tempHomePageModel->user_id, "501");
}

TEST_F(HomePgPagesTest, BackWalksThePageHistoryBeforePopping) {
    auto page = openHome();
    auto& web = *page->webView();
    platform::UrlRequest next;
    // The second address just adds to the query, so the web view gains a history entry on the same
    // host.
    next.url = *web.url() + "&course=2";
    web.loadRequest(next);
    settle(0.05);
    scripted(web)->simulateLoadFinished();
    // Without a history entry the first tap would pop the page, and the test would say nothing
    // about the order.
    ASSERT_TRUE(web.canGoBack());
    auto back =
        std::dynamic_pointer_cast<platform::Button>(page->navigationItem().leftBarButtonItem()->customView());
    ASSERT_NE(back, nullptr);
    platform::touch::tap(*back);
    settle(0.05);
    scripted(web)->simulateLoadFinished();
    // The first tap used up the history entry and left the page where it was. With nothing left to
    // go back to, the second tap must pop it.
    EXPECT_EQ(otherNav->topViewController(), page);
    EXPECT_FALSE(web.canGoBack());
    platform::touch::tap(*back);
    settle(0.5);
    EXPECT_NE(otherNav->topViewController(), page);
}

TEST_F(HomePgPagesTest, EveryLivePageReloadsOnceForTeacherDetailListAndReleasedPagesLeaveNoHandlers) {
    // Weak pointers watch the pages without keeping them alive. The web views are held strongly,
    // so their scripts and handlers can still be read once the pages are gone.
    std::weak_ptr<OVTeacherDetailH5VC> weakHome;
    std::weak_ptr<OVTeacherDetailListH5VC> weakList;
    std::shared_ptr<platform::WebView> homeWeb, listWeb;
    {
        auto page = openHome();
        scripted(page->webView())->simulateScriptMessage("orviAll", {{"type", "2"}, {"user_id", "777"}});
        settle(0.1);
        auto list = top<OVTeacherDetailListH5VC>();
        ASSERT_NE(list, nullptr);
        // The strong page pointers end with this block. From then on the test no longer keeps the
        // pages alive, and popping them must be enough to release them.
        weakHome = page;
        weakList = list;
        homeWeb = page->webView();
        listWeb = list->webView();
    }
    // At this point the home page is covered by the list. Both must react, so listening can't
    // depend on being the page on top.
    platform::NotificationCenter::defaultCenter().post("TeacherDetailList");
    auto refreshes = [](const platform::WebView& web) {
        auto scripts = scripted(web)->evaluatedScripts();
        return std::count(scripts.begin(), scripts.end(), "orviRefresh()");
    };
    EXPECT_EQ(refreshes(*homeWeb), 1);
    EXPECT_EQ(refreshes(*listWeb), 1);

    otherNav->popToRootViewController(false);
    settle(0.2);
    // A message handler or observer that held its page strongly would keep this pointer from
    // expiring.
    EXPECT_TRUE(weakHome.expired());
    EXPECT_TRUE(weakList.expired());
    EXPECT_TRUE(homeWeb->configuration()->userContentController->handlerNames().empty());
    EXPECT_TRUE(listWeb->configuration()->userContentController->handlerNames().empty());
    platform::NotificationCenter::defaultCenter().post("TeacherDetailList");
    // The web view still exists and would record another refresh, so an unchanged count shows that
    // nobody answered the second post.
    EXPECT_EQ(refreshes(*homeWeb), 1);
}

TEST_F(HomePgPagesTest, OnlyTheShownPageListensToTheSessionEnding) {
    // The fake manager is installed before the page opens, so the page registers itself there as
    // the delegate.
    auto manager = std::make_shared<SettingsFakeConnect>();
    OrviSDKManager::setConnectManager(manager);
    int sessionOffs = 0;
    // The block writes to a local counter by reference, so the observer has to be removed before
    // the test returns.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "NotificationOnSessionOff", {}, nullptr, [&](const platform::Notification&) { ++sessionOffs; });
    auto page = openHome();
    settle(0.1);
    ASSERT_EQ(OrviSDKManager::getConnectManager(), manager);
    ASSERT_EQ(manager->getDelegateArr().size(), 1u);
    manager->sessionOff();
    settle(0.05);
    EXPECT_EQ(sessionOffs, 1);
    scripted(page->webView())->simulateScriptMessage("orviAll", {{"type", "2"}, {"user_id", "777"}});
    // The longer wait lets the push finish, so the home page is fully covered before the session
    // ends again.
    settle(0.5);
    ASSERT_NE(top<OVTeacherDetailListH5VC>(), nullptr);
    manager->sessionOff();
    settle(0.05);
    // If both pages were still listening, this second ending would raise the count from 1 to 3.
    EXPECT_EQ(sessionOffs, 2) << "the list listens, the covered home page no longer";
    otherNav->popToRootViewController(false);
    settle(0.2);
    manager->sessionOff();
    settle(0.05);
    // With both pages popped nobody passes the ending on, so the count stays at 2.
    EXPECT_EQ(sessionOffs, 2);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    // The manager is shared beyond this test, so the fake is taken out again and does not reach
    // later ones.
    OrviSDKManager::setConnectManager(nullptr);
}

class HomePgCourseListTest : public HomePgPagesTest {
protected:
    // Builds the list by hand instead of through a message, which allows states such as a missing
    // record. The opening page's record always has user id 501, to tell it apart from the listed
    // one.
    std::shared_ptr<OVTeacherDetailListH5VC> openList(std::optional<OVHomePageModel> listed) {
        auto list = std::make_shared<OVTeacherDetailListH5VC>();
        list->homePageModel = std::move(listed);
        list->tempHomePageModel = homePgRecord("1", "501");
        // A plain page is shown first so that the list has something beneath it to pop back to. It
        // also gives every call a fresh start.
        show(std::make_shared<platform::ViewController>());
        otherNav->pushViewController(list, false);
        window->layoutIfNeeded();
        settle(0.05);
        scripted(list->webView())->simulateLoadFinished();
        return list;
    }
};

TEST_F(HomePgCourseListTest, WithoutATypeNothingIsLoadedAndNoDataIsSent) {
    // Two ways to lack a type: no record at all, and a record whose type is empty. Both must end
    // the same way.
    for (const std::optional<OVHomePageModel>& listed :
         {std::optional<OVHomePageModel>(), std::optional<OVHomePageModel>(homePgRecord(""))}) {
        auto list = openList(listed);
        EXPECT_EQ(list->navigationItem().title(), "全部课程");
        EXPECT_TRUE(scripted(list->webView())->loads().empty());
        EXPECT_TRUE(list->webView()->configuration()->userContentController->userScripts().empty());
        EXPECT_TRUE(scripted(list->webView())->evaluatedScripts().empty());
        platform::NotificationCenter::defaultCenter().post("TeacherDetailList");
        // The comparison is with the whole list of scripts, so the refresh must run exactly once
        // and nothing else may run, even though no address was loaded.
        EXPECT_EQ(scripted(list->webView())->evaluatedScripts(), std::vector<std::string>{"orviRefresh()"});
    }
}

TEST_F(HomePgCourseListTest, ATypedPageGetsItsTypeAndUserIdAndOpensCourses) {
    opaqueBar();
    // The listed record has a type but an empty user id. The type alone decides whether the page
    // loads, and the empty id is passed on as "".
    auto list = openList(homePgRecord("2", ""));
    auto& web = *list->webView();
    ASSERT_EQ(scripted(web)->loads().size(), 1u);
    EXPECT_NE(scripted(web)->loads()[0].find("/all_pageCourse?os=ios&version=2.0"), std::string::npos)
        << scripted(web)->loads()[0];
    const auto handed = homePgPageData(web, "allTeacherJsonData");
    // The whole object is compared, so an extra field, such as the record's name or avatar
    // address, would fail.
    EXPECT_EQ(handed.data,
              (platform::Json{
                  {"token", api.account().token}, {"device", "device-1"}, {"type", "2"}, {"user_id", ""}}));
    expectLoadingBelowTheBar(web, *list->progressView(), "all-courses-loading");

    // Any message name is a course report, from the own main frame only.
    scripted(web)->simulateScriptMessage("orvi", course(1), {false, *web.url()});
    settle(0.05);
    EXPECT_EQ(otherNav->topViewController(), list);
    scripted(web)->simulateScriptMessage("orvi", course(1));
    settle(0.1);
    auto chapters = top<OVClassFestivalManagerViewController>();
    ASSERT_NE(chapters, nullptr);
    // The listed record's user id is empty here, so 501 can only come from the opening page's
    // record.
    EXPECT_EQ(chapters->homePageModel->user_id, "501") << "the opening home page is handed on";
    otherNav->popViewController(false);
    scripted(web)->simulateScriptMessage("orvi", course(0));
    settle(0.1);
    ASSERT_NE(top<OVCourseDetailsViewController>(), nullptr);
    EXPECT_TRUE(top<OVCourseDetailsViewController>()->hasPaper);
    otherNav->popViewController(false);
    settle(0.05);

    // Back pops at once, without walking the page's history.
    platform::UrlRequest next;
    next.url = *web.url() + "&page=2";
    web.loadRequest(next);
    settle(0.05);
    scripted(web)->simulateLoadFinished();
    // A history entry is required first; otherwise a pop on the first tap would not show that the
    // history is passed over.
    ASSERT_TRUE(web.canGoBack());
    ViewSnapshot shot(*window, "home-page-all-courses");
    EXPECT_TRUE(shot.showsContent(web));
    auto back =
        std::dynamic_pointer_cast<platform::Button>(list->navigationItem().leftBarButtonItem()->customView());
    ASSERT_NE(back, nullptr);
    platform::touch::tap(*back);
    settle(0.5);
    // One tap is enough here, while the home page needs one tap for each history entry before it
    // pops.
    EXPECT_NE(otherNav->topViewController(), list);
}

}  // namespace
}  // namespace orvi::test
