// The mobile pages of the service on loopback (MobilePages.h).
#include "testing/loopback/MobilePages.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <mutex>
#include <set>

namespace orvi::loopback {

struct MobilePages::Catalogue {
    mutable std::mutex mu;
    std::vector<Course> courses;                     // in the order added
    std::set<std::pair<std::string, int64_t>> held;  // (user id, course id)
};

namespace {

struct MobileFile {
    const char* path;  // as the app asks for it
    const char* file;  // in pages/mobile/
    const char* contentType;
};

constexpr std::array kMobileFiles{
    MobileFile{"/OVembed/DetailsPage", "course.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/Pelno_details", "homepage.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/all_pageCourse", "allcourses.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/Pelno_page_m", "recommend.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/Pelno_pop", "status.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/mobile.css", "mobile.css", "text/css; charset=utf-8"},
    MobileFile{"/OVembed/mobile.js", "mobile.js", "text/javascript; charset=utf-8"},
};

Reply mobileRefusal(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

// A text of the request's JSON object ("" when missing or not a text).
std::string mobileText(const RecordedRequest& request, const char* key) {
    const auto body = request.json();
    if (!body || !body->is_object()) return "";
    const auto it = body->find(key);
    return it != body->end() && it->is_string() ? it->get<std::string>() : "";
}

int64_t courseIdOf(const platform::Json& record) {
    const auto it = record.find("course_id");
    return it != record.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

std::string courseCodeOf(const platform::Json& record) {
    const auto it = record.find("course_code");
    return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string courseTitleOf(const platform::Json& record) {
    const auto it = record.find("course_title");
    return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string priceText(int64_t hundredths) {
    if (hundredths <= 0) return "免费";
    return fmt::format("¥{}.{:02}", hundredths / 100, hundredths % 100);
}

MobilePages::Course demoCourse(platform::Json record, std::string intro, int64_t priceHundredths,
                               std::vector<std::string> lessons) {
    MobilePages::Course course;
    course.record = std::move(record);
    course.owner = "20001";
    course.teacher = "Teacher";
    course.intro = std::move(intro);
    course.priceHundredths = priceHundredths;
    course.lessons = std::move(lessons);
    return course;
}

}  // namespace

std::optional<ApiService::Account> ApiService::accountWithToken(const std::string& token) const {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(table_->mu);
    for (const auto& a : table_->accounts)
        if (a.token == token) return a;
    return std::nullopt;
}

MobilePages::MobilePages(ApiService& api) : api_(api), catalogue_(std::make_shared<Catalogue>()) {
    for (const auto& page : kMobileFiles) {
        auto serve = [page](const RecordedRequest&) {
            return ApiService::pageFile(std::string("mobile/") + page.file, page.contentType);
        };
        server_.on("GET", page.path, serve);
        // The room's class-status page lies under the API's own origin unless the app is in its
        // test mode (OVApiRoomInManager): served there too, with its style sheet and script.
        const std::string_view path = page.path;
        if (path == "/OVembed/Pelno_pop" || path == "/OVembed/mobile.css" || path == "/OVembed/mobile.js")
            api.server().on("GET", page.path, serve);
    }
    server_.on("POST", "/OVembed/api/course", [this](const RecordedRequest& request) {
        auto course = coursePage(mobileText(request, "course_code"));
        if (!course) return mobileRefusal(10, "课程不存在");
        return Reply::json({{"errorcode", 0}, {"course", *course}});
    });
    server_.on("POST", "/OVembed/api/homepage", [this](const RecordedRequest& request) {
        const auto viewer = api_.accountWithToken(mobileText(request, "token"));
        return Reply::json({{"errorcode", 0},
                            {"courses", homePageCourses(mobileText(request, "user_id"),
                                                        viewer ? viewer->userId : std::string())}});
    });
    server_.on("POST", "/OVembed/api/recommend", [this](const RecordedRequest& request) {
        const auto viewer = api_.accountWithToken(mobileText(request, "token"));
        const auto followed = viewer ? api_.followedHomePages(viewer->userId) : std::vector<std::string>{};
        platform::Json pages = platform::Json::array();
        for (auto page : api_.homePages()) {
            const std::string id = page.value("user_id", "");
            page["followed"] = std::find(followed.begin(), followed.end(), id) != followed.end();
            pages.push_back(std::move(page));
        }
        return Reply::json({{"errorcode", 0}, {"signed_in", viewer.has_value()}, {"pages", pages}});
    });
    server_.on("POST", "/OVembed/api/follow", [this](const RecordedRequest& request) {
        const auto viewer = api_.accountWithToken(mobileText(request, "token"));
        if (!viewer) return mobileRefusal(4, "请先登录");
        const std::string page = mobileText(request, "page_user_id");
        const auto pages = api_.homePages();
        if (page.empty() || std::none_of(pages.begin(), pages.end(), [&](const platform::Json& p) {
                return p.value("user_id", "") == page;
            }))
            return mobileRefusal(10, "主页不存在");
        api_.followHomePage(viewer->userId, page);
        return Reply::json({{"errorcode", 0}});
    });
}

std::string MobilePages::host() const {
    return fmt::format("{}:{}", server_.host(), server_.port());
}

void MobilePages::addCourse(Course course) {
    std::lock_guard lock(catalogue_->mu);
    catalogue_->courses.push_back(std::move(course));
}

void MobilePages::setHeld(const std::string& userId, int64_t courseId) {
    std::lock_guard lock(catalogue_->mu);
    catalogue_->held.insert({userId, courseId});
}

void MobilePages::addDemoCourses() {
    addCourse(demoCourse({{"course_id", 3001},
                          {"course_code", "series-course"},
                          {"course_title", "Series course"},
                          {"course_is_series", 1},
                          {"course_chapter_num", 3}},
                         "Three lessons: an open one, a paid one and one with a class password.", 0,
                         {"Lesson 1", "Lesson 2", "Lesson 3"}));
    setHeld("20002", 3001);
    auto free = demoCourse({{"course_id", 3002},
                            {"course_code", "free-course"},
                            {"course_title", "Free course"},
                            {"course_now_price", 0}},
                           "Sign up now: a free lesson for everyone.", 0, {"Free lesson"});
    free.share = platform::Json{{"config", {{"isShare", true}, {"title", "免费课"}}},
                                {"showShare",
                                 {{"share_url", "https://m.orvi.example/c/free-course"},
                                  {"share_title", "Free course"},
                                  {"share_content", "Sign up now"},
                                  {"share_img", "https://m.orvi.example/logo.png"}}}};
    addCourse(std::move(free));
    addCourse(demoCourse({{"course_id", 3003},
                          {"course_code", "paid-course"},
                          {"course_title", "Paid course"},
                          {"course_now_price", 990}},
                         "A paid course of one lesson.", 990, {"Paid lesson"}));
    addCourse(demoCourse({{"course_id", 3004},
                          {"course_code", "buy-course"},
                          {"course_title", "Buy course"},
                          {"course_now_price", 1990}},
                         "Twelve lessons on coins and prices.", 1990, {"Buy lesson"}));
}

std::optional<platform::Json> MobilePages::coursePage(const std::string& courseCode) const {
    std::lock_guard lock(catalogue_->mu);
    for (const auto& c : catalogue_->courses) {
        if (courseCode.empty() || courseCodeOf(c.record) != courseCode) continue;
        const std::string title = courseTitleOf(c.record);
        platform::Json share =
            c.share.value_or(platform::Json{{"config", {{"isShare", true}, {"title", title}}},
                                            {"showShare",
                                             {{"share_url", "https://m.orvi.example/c/" + courseCode},
                                              {"share_title", title},
                                              {"share_content", c.intro},
                                              {"share_img", ""}}}});
        return platform::Json{{"course_code", courseCode},
                              {"course_title", title},
                              {"teacher", c.teacher},
                              {"intro", c.intro},
                              {"price", priceText(c.priceHundredths)},
                              {"lessons", c.lessons},
                              {"share", std::move(share)}};
    }
    return std::nullopt;
}

platform::Json MobilePages::homePageCourses(const std::string& pageUserId, const std::string& userId) const {
    std::set<int64_t> signedUp;
    if (!userId.empty()) {
        for (const auto& s : api_.signUps()) {
            if (s.value("user_id", "") != userId) continue;
            const std::string id = s.value("course_id", "");
            if (!id.empty() && id.size() < 19) signedUp.insert(std::stoll(id));
        }
    }
    std::lock_guard lock(catalogue_->mu);
    platform::Json courses = platform::Json::array();
    for (const auto& c : catalogue_->courses) {
        if (pageUserId.empty() || c.owner != pageUserId) continue;
        const int64_t id = courseIdOf(c.record);
        const bool owner = !userId.empty() && userId == c.owner;
        const bool held = owner || signedUp.count(id) > 0 || catalogue_->held.count({userId, id}) > 0;
        platform::Json record = c.record;
        record["ordered"] = held ? 1 : 0;
        record["role"] = owner ? "1" : "2";
        platform::Json view = {{"teacher", c.teacher},
                               {"price", priceText(c.priceHundredths)},
                               {"lessons", c.lessons.size()},
                               {"held", held}};
        courses.push_back({{"record", std::move(record)}, {"view", std::move(view)}});
    }
    return courses;
}

}  // namespace orvi::loopback
