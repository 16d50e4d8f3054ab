// The application's catalogue of service addresses: API endpoints on the API base, pages on the
// page base, and a few fixed bases. Every accessor builds its URL afresh from the debug switch and
// the deployment's hosts (settings "app": apiBaseProduction / apiBaseTest, mobilePageHost[Test],
// liveSiteHost[Test], recordShareHost), so a change of either applies to the next URL built.
//
//   API base        https  API host (test API host when isDebug)   "/orvi"
//   page base       http   mobile page host (test one)             "/OVembed"
//   live site base  https  live site host (test one)               "/v5/"
//   agreement page  https  API host (test one)                     "/client_cdn/h5/agreement.html"
//   recording share http   recording-share host (not switched)     "/"
//
// The switch is written at start-up on the main thread; it is atomic so any thread may read it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

class OVOutdoorApiManager {
public:
    static OVOutdoorApiManager& shareInstance();

    bool isDebug() const { return isDebug_.load(); }
    void setIsDebug(bool on) { isDebug_.store(on); }

    // Bases.
    std::string baseApi() const;
    std::string liveTeacherH5URL() const;
    std::string liveOnlineH5URL() const;
    std::string agreementURL() const;
    std::string shareRecordURL() const;

    // Endpoints on the API base.
    std::string chectMinBuildURL() const { return endpoint("update/version/compare.do"); }
    std::string userRegiseter() const { return endpoint("api/user/register.do"); }
    std::string userLoginURL() const { return endpoint("api/user/login.do"); }
    std::string userLogoutURL() const { return endpoint("user/logout.do"); }
    std::string queryUserBalance() const { return endpoint("api/user/select/money.do"); }
    std::string userForgotPassword() const { return endpoint("api/user/forget.do"); }
    std::string userUpdatePassword() const { return endpoint("api/user/update/password.do"); }
    std::string sendCodeMobile() const { return endpoint("api/contact/send/code/mobile.do"); }
    std::string usercenterauth() const { return endpoint("api/usercenterauth/auth.do"); }
    std::string allcategory() const { return endpoint("api/usercenterauth/allcategory.do"); }
    std::string usercenterauthUserState() const { return endpoint("api/usercenterauth/userstate.do"); }
    std::string usercenterauthAuthinfo() const { return endpoint("api/usercenterauth/authinfo.do"); }
    // The re-certification of a stored certification (the second certification form).
    std::string usercenterauthReauth() const { return endpoint("api/usercenterauth/reauth.do"); }
    // The service's choice lists (areas with "type" "2").
    std::string configSelectURL() const { return endpoint("config/select.do"); }
    std::string userMemberInfo() const { return endpoint("api/usermember/member/selectByid.do"); }
    std::string creatOrderURL() const { return endpoint("api/order/create.do"); }
    std::string orderPayURL() const { return endpoint("api/order/pay.do"); }
    std::string orderInfoURL() const { return endpoint("api/order/select/info.do"); }
    std::string createCourse() const { return endpoint("api/course/create.do"); }
    std::string updateCourse() const { return endpoint("api/course/update.do"); }
    std::string deleteCourse() const { return endpoint("api/course/delete.do"); }
    std::string roomDeleteURL() const { return endpoint("api/course/delete.do"); }
    std::string roomDeleteRoleURL() const { return endpoint("api/join/delete.do"); }
    std::string roomShareURL() const { return endpoint("room/share/content.do"); }
    std::string openwindow() const { return endpoint("api/user/openwindow.do"); }
    std::string courseList() const { return endpoint("api/course/newchapterlist.do"); }
    std::string videoSelect() const { return endpoint("api/video/select.do"); }
    std::string deleteVideo() const { return endpoint("api/video/delete.do"); }
    std::string editVideo() const { return endpoint("api/video/name/update.do"); }
    std::string joinList() const { return endpoint("api/join/list.do"); }
    std::string courseandpageURL() const { return endpoint("api/course/select/courseandpage.do"); }
    std::string courseChapterListURL() const { return endpoint("api/course/chaptercourselist.do"); }
    std::string sharePosterURL() const { return endpoint("api/share/poster"); }
    std::string deleteJoin() const { return endpoint("api/join/delete.do"); }
    std::string deleteChapter() const { return endpoint("api/course/deletechapter.do"); }
    std::string payRecord() const { return endpoint("api/order/pay/record.do"); }
    std::string getUserFunction() const { return endpoint("api/user/get/userfunction.do"); }
    std::string changeauthtype() const { return endpoint("api/usercenterauth/changeauthtype.do"); }
    std::string homePageCourseListURL() const { return endpoint("api/homepage/page/courselist.do"); }
    std::string homepageStudycenterCourseURL() const {
        return endpoint("api/homepage/studycenter/course.do");
    }
    std::string homepageStudyCenterURL() const { return endpoint("api/homepage/study/center.do"); }
    std::string pagesearchURL() const { return endpoint("api/homepage/pagesearch.do"); }
    std::string deletePagesearchURL() const { return endpoint("api/homepage/delete/pagesearch.do"); }
    std::string hotRecommendURL() const { return endpoint("api/homepage/recommendpage.do"); }
    std::string feedbackURL() const { return endpoint("api/feedback.do"); }

    // Pages on the page base.
    std::string liveTeacherDetailH5URL() const { return page("Pelno_details"); }
    std::string liveRecommendH5URL() const { return page("Pelno_page_m?os=ios&type=1&version=2.0"); }
    std::string liveTeacherDetailAllH5URL() const { return page("all_pageCourse"); }
    // The course page of a chapter alias with a status; both values percent-encoded, an absent one
    // as "".
    std::string payCourseDetailUrl(const std::optional<std::string>& alias,
                                   const std::optional<std::string>& sta) const;

    OVOutdoorApiManager(const OVOutdoorApiManager&) = delete;
    OVOutdoorApiManager& operator=(const OVOutdoorApiManager&) = delete;

private:
    OVOutdoorApiManager() = default;  // initPrivate: isDebug NO
    static std::string endpoint(std::string_view path);
    static std::string page(std::string_view path);

    std::atomic<bool> isDebug_{false};
};
