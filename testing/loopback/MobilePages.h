// The service's mobile pages on loopback, over plain HTTP at "http://127.0.0.1:PORT/OVembed/…" (the
// address the app builds from "app"."mobilePageHost" and "mobilePageHostTest"): the course page
// ("DetailsPage"), a teacher's or institution's home page ("Pelno_details"), all courses of a home
// page ("all_pageCourse"), the recommendation page ("Pelno_page_m") and the room's class-status page
// ("Pelno_pop", also under the API service's origin, where the app looks for it outside its test
// mode, with "mobile.css" and "mobile.js"). The pages are the files of
// testing/loopback/pages/mobile/ (HTML, CSS and plain script, nothing from outside), read again on
// every request; their scripts read the service API's course catalogue through small JSON routes
// (POST, JSON bodies, errorcode 0 or a refusal):
//   "/OVembed/api/course"     {"course_code"} → {"course": the course's page data, "paid" whether it
//                             is sold} (10 "课程不存在")
//   "/OVembed/api/homepage"   {"token", "user_id"} → {"courses": the home page's courses, each
//                             {"record": what the page posts for it, "ordered" and "role" as the
//                             caller holds it, "view": what the card shows}}
//   "/OVembed/api/recommend"  {"token"} → {"signed_in", "pages": the service's home pages with
//                             "followed" for the caller}
//   "/OVembed/api/follow"     {"token", "page_user_id"} puts the page on the caller's
//                             learning-centre list (4 "请先登录" for an unknown token, 10 "主页不存在")
// The caller is found by its session token in the service API's accounts. The courses and what
// each user holds of them are the service API's catalogue (ApiService.h, "Course catalogue"): a
// course is held by its owner (role "1"), by the users it is given to (setHeld), by those signed up
// for it and by its buyers. Thread-safe; the API service must outlive this one.
#pragma once

#include "testing/loopback/ApiService.h"
#include "testing/loopback/HttpServer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::loopback {

class MobilePages {
public:
    struct Course {
        // The service's course: its id, code, title, owner, teacher, price and lessons.
        ApiService::Course course;
        std::string intro;
        // The course page's "orviShare" body; nothing: shared by its title and introduction.
        std::optional<platform::Json> share;
    };

    explicit MobilePages(ApiService& api);
    HttpServer& server() { return server_; }
    // "127.0.0.1:PORT", the value of "app"."mobilePageHost" and "mobilePageHostTest".
    std::string host() const;

    // Adds the course to the service's catalogue, with what its page shows besides.
    void addCourse(Course course);
    // Gives the user the course at the service (ApiService::grantCourse).
    void setHeld(const std::string& userId, int64_t courseId);
    // The demo teacher's (20001) courses: "series-course" (3001, the lessons S3101–S3103, held by
    // student A, 20002), "free-course" (3002, the lesson S3201), "paid-course" (3003, 9.90, S3301)
    // and "buy-course" (3004, 19.90, S3401); the free course's page shares it as "免费课".
    void addDemoCourses();

    // The course page's data of a course code (nothing for an unknown one).
    std::optional<platform::Json> coursePage(const std::string& courseCode) const;
    // The courses of a home page as `userId` sees them ("" nobody signed in).
    platform::Json homePageCourses(const std::string& pageUserId, const std::string& userId) const;

private:
    struct Catalogue;
    ApiService& api_;
    std::shared_ptr<Catalogue> catalogue_;
    HttpServer server_;
};

}  // namespace orvi::loopback
