// The API service's home and course routes (ApiService.h, "Home and courses").
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "testing/loopback/ApiService.h"

#include <fmt/format.h>

namespace orvi::loopback {

struct ApiService::HomeCourses {
    std::mutex mu;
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
        return image ? image->pngData() : std::string();
    }();
    return png;
}

}  // namespace

void ApiService::refuseSignUps(int64_t errorcode, std::string message) {
    std::lock_guard lock(homeCourses_->mu);
    homeCourses_->refusal = errorcode;
    homeCourses_->refusalMessage = std::move(message);
}

void ApiService::setCourseChapters(int64_t courseId, std::vector<platform::Json> chapters) {
    std::lock_guard lock(homeCourses_->mu);
    homeCourses_->chapters[courseId] = std::move(chapters);
}

std::vector<platform::Json> ApiService::signUps() const {
    std::lock_guard lock(homeCourses_->mu);
    return homeCourses_->signUps;
}

void ApiService::serveHomeCourses() {
    homeCourses_ = std::make_shared<HomeCourses>();
    auto home = homeCourses_;
    auto table = table_;
    server_.on("POST", kSignUpPath, [home, table](const RecordedRequest& request) {
        const auto body = homeObjectOf(request);
        std::string user;
        {
            std::lock_guard lock(table->mu);
            const auto it = body.find("user_token");
            const std::string token = it != body.end() && it->is_string() ? it->get<std::string>() : "";
            for (const auto& a : table->accounts)
                if (!token.empty() && a.token == token) user = a.userId;
        }
        std::lock_guard lock(home->mu);
        if (home->refusal != 0) return homeRefusal(home->refusal, home->refusalMessage);
        if (user.empty()) return homeRefusal(4, "账号不存在");
        const auto course = body.find("course_id");
        if (course == body.end() || !course->is_string() || course->get<std::string>().empty() ||
            course->get<std::string>().find_first_not_of("0123456789") != std::string::npos)
            return homeRefusal(3, "参数错误");
        home->signUps.push_back({{"user_id", user},
                                 {"course_id", *course},
                                 {"course_code", body.value("course_code", platform::Json(""))}});
        return Reply::json({{"errorcode", 0}, {"errormsg", "报名成功"}});
    });
    server_.on("POST", kChapterListPath, [home](const RecordedRequest& request) {
        const auto body = homeObjectOf(request);
        const auto course = body.find("course_id");
        std::lock_guard lock(home->mu);
        if (course == body.end() || !course->is_number_integer()) return Reply::json(platform::Json::array());
        auto it = home->chapters.find(course->get<int64_t>());
        return Reply::json(it == home->chapters.end() ? platform::Json::array() : platform::Json(it->second));
    });
    server_.on("POST", kVideoSelectPath, Reply::json(platform::Json::array()));
    const std::string posterUrl = baseUrl() + kPosterPath;
    server_.on("POST", kPosterRequestPath, [posterUrl](const RecordedRequest&) {
        return Reply::json({{"Android", posterUrl}});
    });
    server_.on("GET", kPosterPath,
               [](const RecordedRequest&) { return Reply::text(homePosterPng(), "image/png"); });
}

}  // namespace orvi::loopback
