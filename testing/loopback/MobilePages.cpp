// The mobile pages of the service on loopback (MobilePages.h).
#include "testing/loopback/MobilePages.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <map>
#include <mutex>

namespace orvi::loopback {

// What the course pages show besides the service's course, by course id.
struct MobilePages::Catalogue {
    // Taken by addCourse to write and by coursePage to read. Neither calls into api_ while holding
    // it.
    mutable std::mutex mu;
    // Holds only what the ApiService doesn't: coursePage finds a course there by code, then looks
    // here by id. A course added to the ApiService alone has no entry and gets an empty intro and
    // the default share.
    std::map<int64_t, Course> pages;
};

namespace {

struct MobileFile {
    const char* path;  // as the app asks for it
    const char* file;  // in pages/mobile/
    const char* contentType;
};

// The constructor serves each entry by GET on the mobile server. A page also needed under the
// API's origin must be named in the condition there as well.
constexpr std::array kMobileFiles{
    MobileFile{"/OVembed/DetailsPage", "course.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/Pelno_details", "homepage.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/all_pageCourse", "allcourses.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/Pelno_page_m", "recommend.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/Pelno_pop", "status.html", "text/html; charset=utf-8"},
    MobileFile{"/OVembed/mobile.css", "mobile.css", "text/css; charset=utf-8"},
    MobileFile{"/OVembed/mobile.js", "mobile.js", "text/javascript; charset=utf-8"},
};

// Refusals travel in the JSON body as a nonzero "errorcode", where successful replies carry 0. The
// handlers below use 4 for a caller who is not signed in and 10 for an unknown course or page.
Reply mobileRefusal(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

// A text of the request's JSON object ("" when missing or not a text).
std::string mobileText(const RecordedRequest& request, const char* key) {
    const auto body = request.json();
    if (!body || !body->is_object()) return "";
    const auto it = body->find(key);
    // Numbers are not converted: {"user_id": 20001} gives "", just as a missing field does, while
    // {"user_id": "20001"} gives the id.
    return it != body->end() && it->is_string() ? it->get<std::string>() : "";
}

std::string priceText(int64_t hundredths) {
    // Zero and negative prices both read as free, so the remainder below is never negative. 990
    // gives "¥9.90", and the two-digit padding turns 1905 into "¥19.05" rather than "¥19.5".
    if (hundredths <= 0) return "免费";
    return fmt::format("¥{}.{:02}", hundredths / 100, hundredths % 100);
}

// What a home page posts for the course, before "ordered" and "role" (which follow the caller).
platform::Json courseRecord(const ApiService::Course& c) {
    platform::Json record = {{"course_id", c.id}, {"course_code", c.code}, {"course_title", c.title}};
    // The two kinds carry different keys: demo course 3001 gets "course_is_series" 1 and
    // "course_chapter_num" 3 but no price, while 3003 gets "course_now_price" 990 and the chapter
    // title "Paid lesson".
    if (c.series) {
        record["course_is_series"] = 1;
        record["course_chapter_num"] = c.lessons.size();
    } else {
        // A number in hundredths, unlike the display text that priceText makes for the view.
        record["course_now_price"] = c.priceHundredths;
        // A single course is its one lesson: the order screen names it by the lesson's title.
        if (!c.lessons.empty()) record["course_chapter_title"] = c.lessons.front().title;
    }
    return record;
}

// A course of the demo teacher (20001).
MobilePages::Course demoCourse(int64_t id, const char* code, const char* title, int32_t price,
                               std::vector<ApiService::Lesson> lessons, const char* intro) {
    // Leaves series and share at their defaults; addDemoCourses sets them where a course needs
    // them, before handing it to addCourse.
    MobilePages::Course course;
    course.course.id = id;
    course.course.code = code;
    course.course.title = title;
    course.course.ownerId = "20001";
    course.course.teacherName = "Teacher";
    course.course.teacherPhone = "13900000001";
    course.course.priceHundredths = price;
    course.course.lessons = std::move(lessons);
    course.intro = intro;
    return course;
}

// A lesson of an hour, its alias "S" and its chapter id, `day` days after 2027-01-01 08:00 in Beijing.
ApiService::Lesson demoLesson(int64_t chapterId, const char* title, int day, int64_t encryption = 0) {
    // In seconds, so day 2 gives 1798761600 + 172800 = 1798934400, which is 2027-01-03 08:00 in
    // Beijing.
    const int64_t start = 1798761600 + int64_t(day) * 86400;  // 2027-01-01 08:00 in Beijing + days
    ApiService::Lesson lesson;
    lesson.chapterId = chapterId;
    lesson.alias = "S" + std::to_string(chapterId);
    lesson.title = title;
    // The value alone doesn't complete a lesson: addDemoCourses passes 4 for the lesson it then
    // prices and 1 for the one it then gives a password.
    lesson.encryption = encryption;
    lesson.start = start;
    lesson.end = start + 3600;
    return lesson;
}

}  // namespace

std::optional<ApiService::Account> ApiService::accountWithToken(const std::string& token) const {
    // mobileText gives "" for a missing token. Without this check such a request would match any
    // account whose own token is empty.
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(table_->mu);
    // The first match is returned as a copy, so the caller can use the account after the lock is
    // released.
    for (const auto& a : table_->accounts)
        if (a.token == token) return a;
    return std::nullopt;
}

// Keeps a reference to api, which must outlive this object. The POST handlers capture this, so the
// object must stay in place while server_ is serving.
MobilePages::MobilePages(ApiService& api) : api_(api), catalogue_(std::make_shared<Catalogue>()) {
    for (const auto& page : kMobileFiles) {
        // Captures a copy of the table entry and nothing of this object, so the handler registered
        // on the API's server doesn't depend on MobilePages staying alive.
        auto serve = [page](const RecordedRequest&) {
            return ApiService::pageFile(std::string("mobile/") + page.file, page.contentType);
        };
        server_.on("GET", page.path, serve);
        // The room's class-status page lies under the API's own origin unless the app is in its
        // test mode (OVApiRoomInManager): served there too, with its style sheet and script.
        const std::string_view path = page.path;
        // path is a string_view so that == compares the characters; on plain const char* it would
        // compare addresses.
        if (path == "/OVembed/Pelno_pop" || path == "/OVembed/mobile.css" || path == "/OVembed/mobile.js")
            api.server().on("GET", page.path, serve);
    }
    server_.on("POST", "/OVembed/api/course", [this](const RecordedRequest& request) {
        auto course = coursePage(mobileText(request, "course_code"));
        if (!course) return mobileRefusal(10, "课程不存在");
        return Reply::json({{"errorcode", 0}, {"course", *course}});
    });
    server_.on("POST", "/OVembed/api/homepage", [this](const RecordedRequest& request) {
        // The token names the viewer and "user_id" the owner of the page being viewed. A viewer
        // who is not signed in is passed on as an empty user id, and an unknown owner gives an
        // empty list with "errorcode" 0, not a refusal.
        const auto viewer = api_.accountWithToken(mobileText(request, "token"));
        return Reply::json({{"errorcode", 0},
                            {"courses", homePageCourses(mobileText(request, "user_id"),
                                                        viewer ? viewer->userId : std::string())}});
    });
    server_.on("POST", "/OVembed/api/recommend", [this](const RecordedRequest& request) {
        const auto viewer = api_.accountWithToken(mobileText(request, "token"));
        // Empty for a caller who is not signed in, so each page then says "followed": false;
        // "signed_in" tells that apart from an account that follows nothing.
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
        // The empty id is refused first because a home page without "user_id" reads as "" here and
        // would otherwise match it. Only ids listed by homePages reach followHomePage.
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
    // Called before the catalogue lock is taken, so the two locks don't nest. A request arriving
    // between the two steps finds the course with an empty intro and the default share.
    api_.addCourse(course.course);
    std::lock_guard lock(catalogue_->mu);
    const int64_t id = course.course.id;
    // A second course with the same id replaces the earlier entry.
    catalogue_->pages[id] = std::move(course);
}

void MobilePages::setHeld(const std::string& userId, int64_t courseId) {
    api_.grantCourse(userId, courseId);
}

void MobilePages::addDemoCourses() {
    // The series: an open lesson, a paid one bought by nobody and one with the class password.
    auto paid = demoLesson(3102, "Lesson 2", 2, 4);
    paid.priceHundredths = 990;
    auto password = demoLesson(3103, "Lesson 3", 3, 1);
    password.password = "abc123";
    // The series itself costs 0, so its page shows it as free although Lesson 2 is priced at 990.
    // paid and password are copied into the list here, so their fields must be set before this.
    auto series = demoCourse(3001, "series-course", "Series course", 0,
                             {demoLesson(3101, "Lesson 1", 1), paid, password},
                             "Three lessons: an open one, a paid one and one with a class password.");
    series.course.series = true;
    addCourse(std::move(series));
    setHeld("20002", 3001);
    auto free = demoCourse(3002, "free-course", "Free course", 0, {demoLesson(3201, "Free lesson", 4)},
                           "Sign up now: a free lesson for everyone.");
    // The one demo course with its own share, whose config title differs from its "share_title";
    // the others get the share that coursePage builds from title and intro.
    free.share = platform::Json{{"config", {{"isShare", true}, {"title", "免费课"}}},
                                {"showShare",
                                 {{"share_url", "https://m.orvi.example/c/free-course"},
                                  {"share_title", "Free course"},
                                  {"share_content", "Sign up now"},
                                  {"share_img", "https://m.orvi.example/logo.png"}}}};
    addCourse(std::move(free));
    addCourse(demoCourse(3003, "paid-course", "Paid course", 990, {demoLesson(3301, "Paid lesson", 5)},
                         "A paid course of one lesson."));
    addCourse(demoCourse(3004, "buy-course", "Buy course", 1990, {demoLesson(3401, "Buy lesson", 6)},
                         "Twelve lessons on coins and prices."));
}

std::optional<platform::Json> MobilePages::coursePage(const std::string& courseCode) const {
    if (courseCode.empty()) return std::nullopt;
    // Codes are compared exactly and the first match wins.
    for (const auto& c : api_.courses()) {
        if (c.code != courseCode) continue;
        std::string intro;
        std::optional<platform::Json> shared;
        {
            // Held only while intro and share are copied out; the JSON is built after it is
            // released.
            std::lock_guard lock(catalogue_->mu);
            if (auto it = catalogue_->pages.find(c.id); it != catalogue_->pages.end()) {
                intro = it->second.intro;
                shared = it->second.share;
            }
        }
        platform::Json share =
            shared.value_or(platform::Json{{"config", {{"isShare", true}, {"title", c.title}}},
                                           {"showShare",
                                            {{"share_url", "https://m.orvi.example/c/" + courseCode},
                                             {"share_title", c.title},
                                             {"share_content", intro},
                                             {"share_img", ""}}}});
        platform::Json lessons = platform::Json::array();
        // Only the titles go to the page; lesson prices, passwords and times are left out.
        for (const auto& l : c.lessons) lessons.push_back(l.title);
        return platform::Json{{"course_code", courseCode},
                              {"course_title", c.title},
                              {"teacher", c.teacherName},
                              {"intro", intro},
                              {"price", priceText(c.priceHundredths)},
                              {"paid", c.priceHundredths > 0},
                              {"lessons", std::move(lessons)},
                              {"share", std::move(share)}};
    }
    return std::nullopt;
}

platform::Json MobilePages::homePageCourses(const std::string& pageUserId, const std::string& userId) const {
    platform::Json courses = platform::Json::array();
    for (const auto& c : api_.courses()) {
        // An empty page id matches nothing, even a course whose ownerId is empty.
        if (pageUserId.empty() || c.ownerId != pageUserId) continue;
        const auto held = api_.holding(userId, c.id);
        platform::Json record = courseRecord(c);
        // "ordered" is a number and "role" a text. The owner gets 1 and "1", another holder 1 and
        // "2", and someone without the course 0 and "2".
        record["ordered"] = held != ApiService::Holding::Nothing ? 1 : 0;
        record["role"] = held == ApiService::Holding::Owner ? "1" : "2";
        // The view carries display values beside the record: "price" is formatted text and is
        // present for a series too, whose record has no price.
        platform::Json view = {{"teacher", c.teacherName},
                               {"price", priceText(c.priceHundredths)},
                               {"lessons", c.lessons.size()},
                               {"held", held != ApiService::Holding::Nothing}};
        courses.push_back({{"record", std::move(record)}, {"view", std::move(view)}});
    }
    return courses;
}

}  // namespace orvi::loopback
