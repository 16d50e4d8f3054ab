// The mobile pages the loopback serves (course page, home page, all courses, recommendations, class
// status), loaded at the addresses the app builds, handed their data the way the app's screens
// hand it (ServiceWebPage), run by the chromium engine and tapped where a user taps them. What they
// post is compared with the bodies the app's walks posted in their place before the pages ran.
#include "testing/loopback/MobilePages.h"

#include "app/home/OVHomePageModel.h"
#include "app/home/ServiceWebPage.h"
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "platform/json/RecordMapper.h"
#include "platform/net/Settings.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

using namespace platform;
using orvi::loopback::ApiService;
using orvi::loopback::MobilePages;
using orvi::loopback::runUntil;
using orvi::loopback::settle;

namespace {

// What the walks posted for these pages before the pages ran (home.walk, homepage.walk,
// purchase.walk), as they wrote them.
constexpr const char* kFreeCourseShare =
    R"({"config": {"isShare": true, "title": "免费课"}, "showShare": {"share_url": "https://m.orvi.example/c/free-course", "share_title": "Free course", "share_content": "Sign up now", "share_img": "https://m.orvi.example/logo.png"}})";
constexpr const char* kSignUp = R"("orviSginIn")";
constexpr const char* kTeacherShare =
    R"({"config": {"isShare": true, "title": "Teacher 的主页"}, "showShare": {"share_url": "https://m.orvi.example/p/20001", "share_title": "Teacher", "share_content": "The demo teacher", "share_img": ""}})";
constexpr const char* kTeacherAll = R"({"type": "1", "user_id": "20001", "home_page_name": "Teacher"})";
constexpr const char* kSeriesCourse =
    R"({"course_id": 3001, "course_code": "series-course", "course_title": "Series course", "course_is_series": 1, "course_chapter_num": 3, "ordered": 1, "role": "2"})";
constexpr const char* kFreeCourse =
    R"({"course_id": 3002, "course_code": "free-course", "course_title": "Free course", "course_now_price": 0, "course_chapter_title": "Free lesson", "ordered": 0, "role": "2"})";

Json walkBody(const char* text) {
    return parseJson(text).valueOr(Json("not JSON"));
}

// The app's side of a page: every message posted to its handlers, by name.
struct AppSide : ScriptMessageHandler, NavigationDelegate, UIDelegate {
    std::vector<std::pair<std::string, Json>> posted;
    void userContentController(UserContentController&, const ScriptMessage& m) override {
        posted.emplace_back(m.name, m.body);
    }
    std::optional<Json> last(const std::string& name, size_t from = 0) const {
        for (size_t i = posted.size(); i > from; --i)
            if (posted[i - 1].first == name) return posted[i - 1].second;
        return std::nullopt;
    }
};

class MobilePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        api.useAsApiBase();
        orvi::loopback::trustServer(api.server());
        pages.addDemoCourses();
        ApiService::Account student;
        student.phone = "13900000002";
        student.userId = "20002";
        student.token = "tok-20002";
        student.nickname = "Student A";
        api.addAccount(student);
        api.addHomePage({{"user_id", "20001"},
                         {"home_page_name", "Teacher · demo-room"},
                         {"user_info", "The demo teacher's classes"},
                         {"auth_type", "个人认证"},
                         {"type", "1"}});
        api.addHomePage({{"user_id", "30001"},
                         {"home_page_name", "Orvi 学院"},
                         {"user_info", "An institution"},
                         {"auth_type", "机构认证"},
                         {"type", "2"}});
        Settings::shared().set("app", "mobilePageHost", pages.host());
        Settings::shared().set("app", "mobilePageHostTest", pages.host());
        root = View::create(Rect{0, 0, 375, 667});
        side = std::make_shared<AppSide>();
    }
    void TearDown() override { stopChromium(); }

    // Loads `url` in a page made as the app's screens make theirs, with `data` handed to the page
    // as window.<variable> when a variable is given.
    void open(const std::string& url, const std::string& variable = "", const Json& data = Json()) {
        page = std::make_unique<ServiceWebPage>();
        page->build(side, side, side, {"orvi", "orviAll", "orviShare"});
        if (!variable.empty()) page->addPageData(variable, data, url);
        page->layIn(*root);
        page->webView()->setFrame(Rect{0, 0, 375, 667});  // as the constraints lay it
        UrlRequest request;
        request.url = url;
        page->webView()->loadRequest(request);
    }

    // The page is asked once it has loaded, and a wait for what it shows counts from then: a fresh
    // browser's first load can take longer on a loaded machine than a question may wait, and a
    // question sent meanwhile waits behind it.
    void loaded() {
        EXPECT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }, 30)) << "the page did not load";
    }
    // The completions below hold what they write: a wait that runs out leaves them to a late answer.
    std::optional<Point> find(const std::string& text) {
        loaded();
        auto found = std::make_shared<std::optional<std::optional<Point>>>();
        findTextInPage(*page->webView(), text, [found](std::optional<Point> at) { *found = at; });
        EXPECT_TRUE(runUntil([&] { return found->has_value(); }, 10)) << text;
        return found->value_or(std::nullopt);
    }
    // Waits until the page shows `text`; true when it did.
    bool shows(const std::string& text, double seconds = 15) {
        return runUntil([&] { return find(text).has_value(); }, seconds);
    }
    // Taps the element showing `text` as a finger would; what the page posts to `handler` then.
    std::optional<Json> tap(const std::string& text, const std::string& handler) {
        const auto at = find(text);
        EXPECT_TRUE(at) << "nothing shows " << text;
        if (!at) return std::nullopt;
        const size_t seen = side->posted.size();
        touch::tap(*root, *at);
        runUntil([&] { return side->last(handler, seen).has_value(); }, 10);
        return side->last(handler, seen);
    }
    Json eval(const std::string& script) {
        auto out = std::make_shared<std::optional<Json>>();
        page->webView()->evaluateJavaScript(
            script, [out](const std::optional<Json>& r, const std::optional<WebError>& e) {
                *out = e ? Json("error") : r.value_or(Json());
            });
        EXPECT_TRUE(runUntil([&] { return out->has_value(); }, 15)) << script;
        return out->value_or(Json());
    }
    // The home page's data as the home page screen hands it: the session's credentials and every
    // field of the home-page record.
    static Json homePageData(const OVHomePageModel& model, const std::string& token) {
        Json data = {{"token", token}, {"device", "dev-1"}};
        const Json record = writeRecord(model);
        for (const auto& [key, value] : record.items()) data[key] = value;
        return data;
    }

    ApiService api;
    MobilePages pages{api};
    std::shared_ptr<View> root;
    std::shared_ptr<AppSide> side;
    std::unique_ptr<ServiceWebPage> page;
};

// A course page shares its course once loaded and posts "orviSginIn", its button saying what the
// app does with it: signs up, buys, or, for a held course, signs up again or goes back to the list.
TEST_F(MobilePagesTest, CoursePagesShareTheirCourseAndPostTheSignUpText) {
    auto& outdoor = OVOutdoorApiManager::shareInstance();
    open(outdoor.payCourseDetailUrl("free-course", "3"));
    ASSERT_TRUE(runUntil([&] { return side->last("orviShare").has_value(); }, 30));
    EXPECT_EQ(*side->last("orviShare"), walkBody(kFreeCourseShare));
    EXPECT_EQ(tap("立即报名", "orvi"), walkBody(kSignUp));
    EXPECT_TRUE(shows("Sign up now: a free lesson for everyone."));
    orvi::ViewSnapshot shot(*root, "loopback_mobile_course_free");

    struct Case {
        const char* code;
        const char* sta;
        const char* button;
        const char* title;
    };
    for (const auto& c : {Case{"paid-course", "2", "立即购买", "Paid course"},
                          Case{"buy-course", "2", "立即购买", "Buy course"},
                          Case{"buy-course", "1", "返回列表", "Buy course"},
                          Case{"series-course", "1", "重新报名", "Series course"}}) {
        side->posted.clear();
        open(outdoor.payCourseDetailUrl(c.code, c.sta));
        ASSERT_TRUE(runUntil([&] { return side->last("orviShare").has_value(); }, 15)) << c.code;
        const Json share = *side->last("orviShare");
        EXPECT_EQ(share["config"]["title"], c.title);
        EXPECT_EQ(share["config"]["isShare"], true);
        EXPECT_EQ(share["showShare"]["share_url"], std::string("https://m.orvi.example/c/") + c.code);
        EXPECT_EQ(tap(c.button, "orvi"), walkBody(kSignUp)) << c.code;
        EXPECT_EQ(eval("document.getElementById('action').textContent"), c.button) << c.code;
    }
    EXPECT_TRUE(shows("免费 · 已报名"));
    orvi::ViewSnapshot series(*root, "loopback_mobile_course_series");

    // An unknown course: the page says so, shares nothing and its button stays disabled.
    side->posted.clear();
    open(outdoor.payCourseDetailUrl("no-such-course", "3"));
    ASSERT_TRUE(shows("课程不存在"));
    EXPECT_EQ(eval("document.getElementById('action').disabled"), true);
    settle(0.3);
    EXPECT_TRUE(side->posted.empty());
}

// A home page shares itself, opens its list of all courses and reports the course a user taps as
// the caller holds it; after "orviRefresh()" it shows what changed at the service.
TEST_F(MobilePagesTest, HomePagePostsWhatTheAppReads) {
    OVHomePageModel teacher;
    teacher.home_page_name = "Teacher";
    teacher.user_id = "20001";
    teacher.type = "1";
    teacher.user_info = "The demo teacher";
    teacher.count_course = "3";
    open(ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveTeacherDetailH5URL() +
                                     "?type=1&version=2.0&os=ios"),
         "teacherJsonData", homePageData(teacher, "tok-20002"));
    ASSERT_TRUE(runUntil([&] { return side->last("orviShare").has_value(); }, 30));
    EXPECT_EQ(*side->last("orviShare"), walkBody(kTeacherShare));
    ASSERT_TRUE(shows("Series course"));
    EXPECT_TRUE(shows("4 门课程"));  // what it lists, whatever the record said
    orvi::ViewSnapshot shot(*root, "loopback_mobile_home_page");
    EXPECT_EQ(tap("全部课程", "orviAll"), walkBody(kTeacherAll));
    EXPECT_EQ(tap("Series course", "orvi"), walkBody(kSeriesCourse));
    EXPECT_EQ(tap("进入课堂", "orvi"), walkBody(kSeriesCourse));
    EXPECT_EQ(tap("Free course", "orvi"), walkBody(kFreeCourse));
    EXPECT_EQ(eval("document.querySelectorAll('.course').length"), 3);  // a selection

    // Signed up at the service: the page reloads on the app's call and holds the course now.
    pages.setHeld("20002", 3002);
    eval("orviRefresh()");
    ASSERT_TRUE(runUntil([&] {
        return eval("document.querySelectorAll('.course')[1].innerText")
                   .get<std::string>()
                   .find("查看课程") != std::string::npos;
    }));
    Json held = walkBody(kFreeCourse);
    held["ordered"] = 1;
    EXPECT_EQ(tap("Free course", "orvi"), held);

    // Without a session the page still lists the courses, held by nobody.
    side->posted.clear();
    open(ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveTeacherDetailH5URL() +
                                     "?type=1&version=2.0&os=ios"),
         "teacherJsonData", homePageData(teacher, ""));
    ASSERT_TRUE(shows("Paid course"));
    const auto anonymous = tap("Series course", "orvi");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ((*anonymous)["ordered"], 0);
}

TEST_F(MobilePagesTest, HomePageWithoutItsDataSaysSoAndPostsNothing) {
    open(ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveTeacherDetailH5URL() +
                                     "?type=1&version=2.0&os=ios"));
    ASSERT_TRUE(shows("主页不存在"));
    settle(0.3);
    EXPECT_TRUE(side->posted.empty());
}

// All courses of a home page: every course, each reported as the caller holds it.
TEST_F(MobilePagesTest, AllCoursesListsEveryCourse) {
    open(ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveTeacherDetailAllH5URL() +
                                     "?os=ios&version=2.0"),
         "allTeacherJsonData",
         {{"token", "tok-20002"}, {"device", "dev-1"}, {"type", "1"}, {"user_id", "20001"}});
    ASSERT_TRUE(shows("共 4 门课程"));
    orvi::ViewSnapshot shot(*root, "loopback_mobile_all_courses");
    EXPECT_EQ(tap("Series course", "orvi"), walkBody(kSeriesCourse));
    EXPECT_EQ(
        tap("Buy course", "orvi"),
        walkBody(
            R"({"course_id": 3004, "course_code": "buy-course", "course_title": "Buy course", "course_now_price": 1990, "course_chapter_title": "Buy lesson", "ordered": 0, "role": "2"})"));
}

// The recommendations: a follow reaches the service and retitles the header; "完成" closes; without
// a session the page asks for sign-in and follows nothing.
TEST_F(MobilePagesTest, RecommendationPageFollowsAndCloses) {
    const std::string base =
        ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveRecommendH5URL());
    open(base + "&token=tok-20002&device=dev-1");
    ASSERT_TRUE(shows("Orvi 学院"));
    ASSERT_TRUE(runUntil([&] { return side->last("orvi").has_value(); }));
    EXPECT_EQ(side->last("orvi"), Json({{"close", "1"}, {"title", "推荐2个主页"}}));
    const auto followed = tap("关注", "orvi");
    EXPECT_EQ(followed, Json({{"close", "1"}, {"title", "已关注1个主页"}}));
    EXPECT_EQ(api.followedHomePages("20002").size(), 1u);  // the page whose button was tapped
    ASSERT_TRUE(shows("已关注"));
    orvi::ViewSnapshot shot(*root, "loopback_mobile_recommend");
    EXPECT_EQ(tap("完成", "orvi"), Json({{"close", "0"}}));

    side->posted.clear();
    open(base + "&token=&device=");
    ASSERT_TRUE(shows("登录后关注"));
    const auto at = find("登录后关注");
    ASSERT_TRUE(at);
    const size_t listed = side->posted.size();  // the header's title
    touch::tap(*root, *at);
    ASSERT_TRUE(shows("请先登录，登录后即可关注主页"));
    EXPECT_EQ(side->posted.size(), listed);
    EXPECT_TRUE(api.followedHomePages("").empty());
    orvi::ViewSnapshot signIn(*root, "loopback_mobile_recommend_signed_out");
}

// The room's class-status page, at the address the room builds (the API's origin).
TEST_F(MobilePagesTest, ClassStatusPageSaysWhenTheClassBegins) {
    open(OVApiRoomInManager::sharedInstance().roomStatusWebURL("3775", "0", "S3101", "3101", "20002"));
    ASSERT_TRUE(shows("课堂尚未开始"));
    EXPECT_TRUE(shows("距离上课还有 1 小时 2 分"));
    EXPECT_TRUE(shows("课堂ID：S3101"));
    orvi::ViewSnapshot shot(*root, "loopback_mobile_class_status");
    open(OVApiRoomInManager::sharedInstance().roomStatusWebURL("-60", "2", "S3101", "3101", "20002"));
    EXPECT_TRUE(shows("课堂已结束"));
}

}  // namespace
