// The API service's home and course routes (ApiService.h, "Home and courses").
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "testing/loopback/ApiService.h"

#include <fmt/format.h>

namespace orvi::loopback {

// Answers course sign-up, chapter list, video list and poster requests from memory, so a run can
// script replies and then inspect what was sent. Two stores feed the handlers: this struct holds
// the scripted refusal, the chapter overrides and the sign-up log, while the shared table holds
// accounts, courses and holdings. A sign-up writes a holding into the table, and a later chapter
// list reads it back as the caller's role. Each store has its own mutex; where both are held, this
// one is taken first.
struct ApiService::HomeCourses {
    std::mutex mu;
    // Zero means no scripted refusal is in force.
    int64_t refusal = 0;
    std::string refusalMessage;
    std::map<int64_t, std::vector<platform::Json>> chapters;  // course id → chapters
    std::vector<platform::Json> signUps;
};

namespace {

Reply homeRefusal(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

platform::Json homeObjectOf(const RecordedRequest& request) {
    // A missing, unreadable or non-object body becomes an empty object, so the routes can look up
    // keys straight away and treat it as absent fields.
    auto body = request.json();
    return body && body->is_object() ? *body : platform::Json::object();
}

// A poster: a dark card with a light band, drawn once.
const std::string& homePosterPng() {
    static const std::string png = [] {
        platform::ImageCanvas card(platform::Size{300, 450}, 2);
        card.canvas().fillRect({0, 0, 300, 450}, platform::Color{0.16, 0.11, 0.33, 1});
        card.canvas().fillRoundedRect({20, 20, 260, 260}, 12, platform::Color{0.98, 0.85, 0.4, 1});
        card.canvas().fillRoundedRect({20, 300, 260, 40}, 6, platform::Color{1, 1, 1, 0.9});
        card.canvas().fillRoundedRect({20, 356, 180, 24}, 6, platform::Color{1, 1, 1, 0.6});
        card.canvas().fillRect({210, 356, 70, 70}, platform::Color{1, 1, 1, 1});
        auto image = card.image();
        // The result is kept for the life of the process, so a failed drawing leaves an empty
        // string that is not retried.
        return image ? image->pngData() : std::string();
    }();
    return png;
}

}  // namespace

// The refusal stays in force for later sign-ups until another call replaces it; an errorcode of 0
// lifts it.
void ApiService::refuseSignUps(int64_t errorcode, std::string message) {
    std::lock_guard lock(homeCourses_->mu);
    homeCourses_->refusal = errorcode;
    homeCourses_->refusalMessage = std::move(message);
}

// Replaces an earlier override for the same course. An empty vector still counts as an override
// and yields an empty list.
void ApiService::setCourseChapters(int64_t courseId, std::vector<platform::Json> chapters) {
    std::lock_guard lock(homeCourses_->mu);
    homeCourses_->chapters[courseId] = std::move(chapters);
}

// Returns a copy made under the lock, so the caller can read it while requests go on arriving.
std::vector<platform::Json> ApiService::signUps() const {
    std::lock_guard lock(homeCourses_->mu);
    return homeCourses_->signUps;
}

void ApiService::serveHomeCourses() {
    // The handlers capture their own shared pointer to this state, which keeps it alive as long as
    // they are registered.
    homeCourses_ = std::make_shared<HomeCourses>();
    auto home = homeCourses_;
    auto table = table_;
    server_.on("POST", kSignUpPath, [home, table](const RecordedRequest& request) {
        const auto body = homeObjectOf(request);
        const std::string token = textOrNumber(body, "user_token");
        std::lock_guard lock(home->mu);
        // Checked before the token and the course, so a scripted refusal answers even a malformed
        // request and logs nothing.
        if (home->refusal != 0) return homeRefusal(home->refusal, home->refusalMessage);
        // Held together with the first lock to the end, so the holding and the log entry are made
        // as one step.
        std::lock_guard tableLock(table->mu);
        std::string user;
        for (const auto& a : table->accounts)
            if (!token.empty() && a.token == token) user = a.userId;
        if (user.empty()) return homeRefusal(4, "账号不存在");
        const auto course = body.find("course_id");
        // Here the id must be a string of 1 to 18 digits. The largest, 999999999999999999, fits in
        // int64_t, so the conversion below cannot overflow.
        if (course == body.end() || !course->is_string() || course->get<std::string>().empty() ||
            course->get<std::string>().size() > 18 ||
            course->get<std::string>().find_first_not_of("0123456789") != std::string::npos)
            return homeRefusal(3, "参数错误");
        const int64_t courseId = std::stoll(course->get<std::string>());
        // With no courses in the table, a well-formed id is accepted and logged without a holding.
        if (!table->courses.empty()) {
            const Course* listed = courseIn(*table, courseId);
            if (listed == nullptr) return homeRefusal(10, "课程不存在");
            const Holding held = holdingIn(*table, user, courseId);
            // A paid course is held by buying it; its buyer's sign-up (the app's after a purchase)
            // changes nothing.
            if (listed->priceHundredths > 0 && held == Holding::Nothing)
                return homeRefusal(-100, "课程未购买");
            // Written only over Nothing, so an owner or buyer keeps the stronger holding.
            if (held == Holding::Nothing) table->holdings[{user, courseId}] = Holding::SignedUp;
        }
        // Repeated sign-ups are logged again, in order of acceptance, with the id still as text.
        home->signUps.push_back({{"user_id", user},
                                 {"course_id", *course},
                                 {"course_code", body.value("course_code", platform::Json(""))}});
        return Reply::json({{"errorcode", 0}, {"errormsg", "报名成功"}});
    });
    server_.on("POST", kChapterListPath, [home, table](const RecordedRequest& request) {
        const auto body = homeObjectOf(request);
        const auto course = body.find("course_id");
        // Unlike sign-up, this route takes the id as a JSON integer; a string such as "12" gets an
        // empty list.
        if (course == body.end() || !course->is_number_integer()) return Reply::json(platform::Json::array());
        const int64_t courseId = course->get<int64_t>();
        {
            // This inner scope releases the lock before the table's is taken. An override is
            // returned as given, whoever asks.
            std::lock_guard lock(home->mu);
            auto it = home->chapters.find(courseId);
            if (it != home->chapters.end()) return Reply::json(platform::Json(it->second));
        }
        const std::string token = textOrNumber(body, "user_token");
        std::lock_guard lock(table->mu);
        std::string user;
        for (const auto& a : table->accounts)
            if (!token.empty() && a.token == token) user = a.userId;
        const Course* listed = courseIn(*table, courseId);
        platform::Json rows = platform::Json::array();
        if (listed == nullptr) return Reply::json(rows);
        const Holding held = holdingIn(*table, user, courseId);
        // An owner gets "1", a caller without a holding "0", and other holdings, such as SignedUp,
        // "2".
        const char* role = held == Holding::Owner ? "1" : held == Holding::Nothing ? "0" : "2";
        int64_t number = 0;
        for (const auto& l : listed->lessons) {
            // Chapters are numbered from 1 in the order the course lists them.
            platform::Json row = {{"course_chapter_id", l.chapterId},
                                  {"course_chapter_alias", l.alias},
                                  {"course_chapter_title", l.title},
                                  {"course_id", listed->id},
                                  {"course_title", listed->title},
                                  {"course_is_series", listed->series ? 1 : 0},
                                  {"course_chapter_num", ++number},
                                  {"course_chapter_start_time", l.start},
                                  {"course_chapter_end_time", l.end},
                                  {"course_chapter_encryption", l.encryption},
                                  {"speaker_user_name", listed->teacherName},
                                  {"speaker_user_num", listed->teacherPhone},
                                  {"role", role}};
            // The password and price keys appear only for their own encryption value; other rows
            // lack them.
            if (l.encryption == 1) row["pwd"] = l.password;
            if (l.encryption == 4) row["course_now_price"] = l.priceHundredths;
            rows.push_back(std::move(row));
        }
        return Reply::json(rows);
    });
    server_.on("POST", kVideoSelectPath, Reply::json(platform::Json::array()));
    // The address is built once, at registration, so the base URL must be settled by then.
    const std::string posterUrl = baseUrl() + kPosterPath;
    server_.on("POST", kPosterRequestPath, [posterUrl](const RecordedRequest&) {
        return Reply::json({{"Android", posterUrl}});
    });
    server_.on("GET", kPosterPath,
               [](const RecordedRequest&) { return Reply::text(homePosterPng(), "image/png"); });
}

}  // namespace orvi::loopback
