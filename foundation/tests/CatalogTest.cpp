// The two URL catalogues: every accessor under the debug switch off and on and with a private
// deployment base, values percent-encoded, absent values and versions.
#include "foundation/catalog/CatalogSupport.h"
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "platform/net/Settings.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Fixture for tests that share the two process-wide catalogue instances. SetUp puts known
// addresses into the shared settings, a test then flips the switches or sets private addresses,
// and TearDown undoes the switches, the private base and the settings, because the singletons
// outlive a test. Anything else a test sets on a catalogue, such as a page address or the
// page-script version, it has to clear itself.
class CatalogTest : public ::testing::Test {
protected:
    // The app and room references are bound when the fixture is constructed, which is before SetUp
    // runs. The tests therefore rely on the catalogues reading these addresses when an accessor is
    // called, not when the instance is made.
    void SetUp() override {
        auto& s = platform::Settings::shared();
        s.set("app", "apiBaseProduction", "https://api.example.test/");
        s.set("app", "apiBaseTest", "https://test-api.example.test:8443");
        // These are bare hosts; the accessors add the scheme. The expected URLs use http for the
        // mobile pages and the record share, and https for the live site.
        s.set("app", "mobilePageHost", "m.example.test");
        s.set("app", "mobilePageHostTest", "test-m.example.test");
        s.set("app", "liveSiteHost", "live.example.test");
        s.set("app", "liveSiteHostTest", "test-live.example.test");
        s.set("app", "recordShareHost", "share.example.test");
        // A complete URL, scheme and path included, which clientproducerPushdataURL has to return
        // unchanged whatever the switch or the private base says.
        s.set("log", "collectorUrl", "http://log.example.test/v1/clientproducer/pushdata");
    }
    void TearDown() override {
        app.setIsDebug(false);
        room.setIsDebug(false);
        room.setPrivateCloudURL(std::nullopt);
        platform::Settings::shared().clearOverrides();
    }

    OVOutdoorApiManager& app = OVOutdoorApiManager::shareInstance();
    OVApiRoomInManager& room = OVApiRoomInManager::sharedInstance();
};

// Runs one table through the three expected columns, and checks the live catalogue's rows once
// more with the private base and the switch both on.
TEST_F(CatalogTest, EveryAccessorUnderDebugOffOnAndAPrivateBase) {
    const std::string api = "https://api.example.test";
    const std::string testApi = "https://test-api.example.test:8443";
    const std::string priv = "https://cloud.school.test/base";
    struct Row {
        const char* name;
        std::function<std::string()> url;
        std::string off, on, privateBase;  // the private base is set with the switch off
    };
    auto appApi = [&](std::string path) {
        return Row{"", nullptr, api + "/orvi/" + path, testApi + "/orvi/" + path, api + "/orvi/" + path};
    };
    // Unlike appApi this adds no /orvi/, so the paths passed in carry that prefix themselves. The
    // private base takes the place of the whole production base, scheme and host included.
    auto roomApi = [&](std::string path) {
        return Row{"", nullptr, api + "/" + path, testApi + "/" + path, priv + "/" + path};
    };
    // Takes the row by value and completes it, so rows from appApi, roomApi or a braced list are
    // handled alike. A row has to pass through here, since calling an empty std::function throws.
    auto make = [](const char* name, std::function<std::string()> url, Row r) {
        r.name = name;
        r.url = std::move(url);
        return r;
    };
    const std::string page = "http://m.example.test/OVembed/";
    const std::string testPage = "http://test-m.example.test/OVembed/";
    const std::vector<Row> rows = {
        // The application's catalogue (a private base is not its concern).
        make("baseApi", [&] { return app.baseApi(); },
             {"", nullptr, api + "/orvi", testApi + "/orvi", api + "/orvi"}),
        make(
            "chectMinBuildURL", [&] { return app.chectMinBuildURL(); }, appApi("update/version/compare.do")),
        make(
            "userRegiseter", [&] { return app.userRegiseter(); }, appApi("api/user/register.do")),
        make(
            "userLoginURL", [&] { return app.userLoginURL(); }, appApi("api/user/login.do")),
        make(
            "userLogoutURL", [&] { return app.userLogoutURL(); }, appApi("user/logout.do")),
        make(
            "queryUserBalance", [&] { return app.queryUserBalance(); }, appApi("api/user/select/money.do")),
        make(
            "userForgotPassword", [&] { return app.userForgotPassword(); }, appApi("api/user/forget.do")),
        make(
            "userUpdatePassword", [&] { return app.userUpdatePassword(); },
            appApi("api/user/update/password.do")),
        make(
            "sendCodeMobile", [&] { return app.sendCodeMobile(); },
            appApi("api/contact/send/code/mobile.do")),
        make(
            "usercenterauth", [&] { return app.usercenterauth(); }, appApi("api/usercenterauth/auth.do")),
        make(
            "allcategory", [&] { return app.allcategory(); }, appApi("api/usercenterauth/allcategory.do")),
        make(
            "usercenterauthUserState", [&] { return app.usercenterauthUserState(); },
            appApi("api/usercenterauth/userstate.do")),
        make(
            "usercenterauthAuthinfo", [&] { return app.usercenterauthAuthinfo(); },
            appApi("api/usercenterauth/authinfo.do")),
        make(
            "userMemberInfo", [&] { return app.userMemberInfo(); },
            appApi("api/usermember/member/selectByid.do")),
        make(
            "creatOrderURL", [&] { return app.creatOrderURL(); }, appApi("api/order/create.do")),
        make(
            "orderPayURL", [&] { return app.orderPayURL(); }, appApi("api/order/pay.do")),
        make(
            "orderInfoURL", [&] { return app.orderInfoURL(); }, appApi("api/order/select/info.do")),
        make(
            "createCourse", [&] { return app.createCourse(); }, appApi("api/course/create.do")),
        make(
            "updateCourse", [&] { return app.updateCourse(); }, appApi("api/course/update.do")),
        make(
            "deleteCourse", [&] { return app.deleteCourse(); }, appApi("api/course/delete.do")),
        make(
            "roomDeleteURL", [&] { return app.roomDeleteURL(); }, appApi("api/course/delete.do")),
        make(
            "roomDeleteRoleURL", [&] { return app.roomDeleteRoleURL(); }, appApi("api/join/delete.do")),
        make(
            "roomShareURL", [&] { return app.roomShareURL(); }, appApi("room/share/content.do")),
        make(
            "openwindow", [&] { return app.openwindow(); }, appApi("api/user/openwindow.do")),
        make(
            "courseList", [&] { return app.courseList(); }, appApi("api/course/newchapterlist.do")),
        make(
            "videoSelect", [&] { return app.videoSelect(); }, appApi("api/video/select.do")),
        make(
            "deleteVideo", [&] { return app.deleteVideo(); }, appApi("api/video/delete.do")),
        make(
            "editVideo", [&] { return app.editVideo(); }, appApi("api/video/name/update.do")),
        make(
            "joinList", [&] { return app.joinList(); }, appApi("api/join/list.do")),
        make(
            "courseandpageURL", [&] { return app.courseandpageURL(); },
            appApi("api/course/select/courseandpage.do")),
        make(
            "courseChapterListURL", [&] { return app.courseChapterListURL(); },
            appApi("api/course/chaptercourselist.do")),
        make(
            "sharePosterURL", [&] { return app.sharePosterURL(); }, appApi("api/share/poster")),
        make(
            "deleteJoin", [&] { return app.deleteJoin(); }, appApi("api/join/delete.do")),
        make(
            "deleteChapter", [&] { return app.deleteChapter(); }, appApi("api/course/deletechapter.do")),
        make(
            "payRecord", [&] { return app.payRecord(); }, appApi("api/order/pay/record.do")),
        make(
            "getUserFunction", [&] { return app.getUserFunction(); }, appApi("api/user/get/userfunction.do")),
        make(
            "changeauthtype", [&] { return app.changeauthtype(); },
            appApi("api/usercenterauth/changeauthtype.do")),
        make(
            "homePageCourseListURL", [&] { return app.homePageCourseListURL(); },
            appApi("api/homepage/page/courselist.do")),
        make(
            "homepageStudycenterCourseURL", [&] { return app.homepageStudycenterCourseURL(); },
            appApi("api/homepage/studycenter/course.do")),
        make(
            "homepageStudyCenterURL", [&] { return app.homepageStudyCenterURL(); },
            appApi("api/homepage/study/center.do")),
        make(
            "pagesearchURL", [&] { return app.pagesearchURL(); }, appApi("api/homepage/pagesearch.do")),
        make(
            "deletePagesearchURL", [&] { return app.deletePagesearchURL(); },
            appApi("api/homepage/delete/pagesearch.do")),
        make(
            "hotRecommendURL", [&] { return app.hotRecommendURL(); },
            appApi("api/homepage/recommendpage.do")),
        make(
            "feedbackURL", [&] { return app.feedbackURL(); }, appApi("api/feedback.do")),
        make("app liveTeacherH5URL", [&] { return app.liveTeacherH5URL(); },
             {"", nullptr, "http://m.example.test/OVembed", "http://test-m.example.test/OVembed",
              "http://m.example.test/OVembed"}),
        make("liveTeacherDetailH5URL", [&] { return app.liveTeacherDetailH5URL(); },
             {"", nullptr, page + "Pelno_details", testPage + "Pelno_details", page + "Pelno_details"}),
        make("liveRecommendH5URL", [&] { return app.liveRecommendH5URL(); },
             {"", nullptr, page + "Pelno_page_m?os=ios&type=1&version=2.0",
              testPage + "Pelno_page_m?os=ios&type=1&version=2.0",
              page + "Pelno_page_m?os=ios&type=1&version=2.0"}),
        make("liveTeacherDetailAllH5URL", [&] { return app.liveTeacherDetailAllH5URL(); },
             {"", nullptr, page + "all_pageCourse", testPage + "all_pageCourse", page + "all_pageCourse"}),
        make("payCourseDetailUrl", [&] { return app.payCourseDetailUrl("abc", "1"); },
             {"", nullptr, page + "DetailsPage?course_chapter_alias=abc&os=ios&type=1&version=2.0&sta=1",
              testPage + "DetailsPage?course_chapter_alias=abc&os=ios&type=1&version=2.0&sta=1",
              page + "DetailsPage?course_chapter_alias=abc&os=ios&type=1&version=2.0&sta=1"}),
        make("liveOnlineH5URL", [&] { return app.liveOnlineH5URL(); },
             {"", nullptr, "https://live.example.test/v5/", "https://test-live.example.test/v5/",
              "https://live.example.test/v5/"}),
        make("agreementURL", [&] { return app.agreementURL(); },
             {"", nullptr, api + "/client_cdn/h5/agreement.html", testApi + "/client_cdn/h5/agreement.html",
              api + "/client_cdn/h5/agreement.html"}),
        make("shareRecordURL", [&] { return app.shareRecordURL(); },
             {"", nullptr, "http://share.example.test/", "http://share.example.test/",
              "http://share.example.test/"}),

        // The live library's catalogue.
        make("room baseApi", [&] { return room.baseApi(); }, {"", nullptr, api, testApi, priv}),
        make("room liveTeacherH5URL", [&] { return room.liveTeacherH5URL(); },
             {"", nullptr, api + "/OVembed", "http://test-m.example.test/OVembed", priv}),
        make(
            "fileTransferURL", [&] { return room.fileTransferURL(); },
            roomApi("orvi/api/v2/task/transfer.do")),
        make(
            "userUpdateInfoURL", [&] { return room.userUpdateInfoURL(); },
            roomApi("orvi/api/user/update/info.do")),
        make(
            "uploadrequestURL", [&] { return room.uploadrequestURL(); },
            roomApi("orvi/logsys/client/v1/uploadrequest")),
        make(
            "logfileUploadURL", [&] { return room.logfileUploadURL(); },
            roomApi("orvi/logsys/client/v1/logfile/upload")),
        make(
            "uploadErrorRequestURL", [&] { return room.uploadErrorRequestURL(); },
            roomApi("orvi/logsys/client/v1/uploaderrorrequest")),
        make(
            "courseSelectURL", [&] { return room.courseSelectURL(); }, roomApi("orvi/api/course/select.do")),
        make(
            "courseEvaluationURL", [&] { return room.courseEvaluationURL(); },
            roomApi("orvi/api/course/comment/create.do")),
        make("uploadURL", [&] { return room.uploadURL(); },
             {"", nullptr, api + "/base/common/upload/upload", api + "/base/common/upload/upload",
              api + "/base/common/upload/upload"}),
        make("clientproducerPushdataURL", [&] { return room.clientproducerPushdataURL(); },
             {"", nullptr, "http://log.example.test/v1/clientproducer/pushdata",
              "http://log.example.test/v1/clientproducer/pushdata",
              "http://log.example.test/v1/clientproducer/pushdata"}),
        make("whiteBoardH5URL", [&] { return room.whiteBoardH5URL(); },
             {"", nullptr, api + "/kiptu_cdn/hb/Whiteboard.html?ptv=5.4&single_page=20&bg=f4f4f4",
              testApi + "/kiptu_cdn/hb/Whiteboard.html?ptv=5.4&single_page=20&bg=f4f4f4",
              priv + "/kiptu_cdn/hb/Whiteboard.html?ptv=5.4&single_page=20&bg=f4f4f4"}),
        make("pptListH5URLWithLoginID", [&] { return room.pptListH5URLWithLoginID("L7", "99"); },
             {"", nullptr, api + "/client_cdn/h5/document_list.m.html?login_id=L7&course_chapter_id=99",
              testApi + "/client_cdn/h5/document_list.m.html?login_id=L7&course_chapter_id=99",
              priv + "/client_cdn/h5/document_list.m.html?login_id=L7&course_chapter_id=99"}),
        make(
            "roomStatusWebURL", [&] { return room.roomStatusWebURL("120", "1", "abc", "55", "L7"); },
            {"", nullptr,
             api + "/OVembed/"
                   "Pelno_pop?time=120&sta=1&alias=abc&type=1&os=ios&version=2.0&course_id=55&login_id=L7"
                   "&isShowRecode=true",
             "http://test-m.example.test/OVembed/Pelno_pop?time=120&sta=1&alias=abc&type=1&os=ios&version=2.0"
             "&course_id=55&login_id=L7&isShowRecode=true",
             priv + "/Pelno_pop?time=120&sta=1&alias=abc&type=1&os=ios&version=2.0&course_id=55&login_id=L7"
                    "&isShowRecode=true"}),
    };

    bool liveCatalogue = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Turns true at the first live row and stays true after it. The comparison is by label, so
        // the text has to match the name given to make; otherwise the extra check below runs for
        // no row.
        liveCatalogue = liveCatalogue || std::string(row.name) == "room baseApi";
        // Both switches are set together because a row may belong to either catalogue.
        app.setIsDebug(false);
        room.setIsDebug(false);
        EXPECT_EQ(row.url(), row.off);
        app.setIsDebug(true);
        room.setIsDebug(true);
        EXPECT_EQ(row.url(), row.on);
        app.setIsDebug(false);
        room.setIsDebug(false);
        room.setPrivateCloudURL(priv);
        EXPECT_EQ(row.url(), row.privateBase);
        if (liveCatalogue) {
            room.setIsDebug(true);  // a private base wins over the switch
            EXPECT_EQ(row.url(), row.privateBase);
            room.setIsDebug(false);
        }
        // Must be cleared before the next row, whose first two expectations assume no private
        // base.
        room.setPrivateCloudURL(std::nullopt);
    }
}

// No private base is set here, so the three page addresses have to work on their own. Each
// replaces the whole address of its page, and the accessor adds just the query.
TEST_F(CatalogTest, PrivatePagesUseTheirOwnAddresses) {
    // This address already ends in a question mark and the parameters follow it directly, giving
    // status?time=120. The other two have none, and there the accessor puts it in:
    // docs.html?login_id=L7.
    room.setPrivateRoomStatusURL("https://cloud.school.test/status?");
    room.setPrivatePPTListH5URL("https://cloud.school.test/docs.html");
    room.setWhiteH5URL("https://cloud.school.test/wb.html");
    // isShowRecode turns to false with a private status address; it is true for the public page
    // and for the one under a private base.
    EXPECT_EQ(
        room.roomStatusWebURL("120", "1", "abc", "55", "L7"),
        "https://cloud.school.test/status?time=120&sta=1&alias=abc&type=1&os=ios&version=2.0&course_id=55"
        "&login_id=L7&isShowRecode=false");
    EXPECT_EQ(room.pptListH5URLWithLoginID("L7", "99"),
              "https://cloud.school.test/docs.html?login_id=L7&course_chapter_id=99");
    // No page-script version: the default one, never "(null)".
    EXPECT_EQ(room.whiteBoardH5URL(), "https://cloud.school.test/wb.html?ptv=5.4&single_page=20&bg=f4f4f4");
    room.setPtvVersion("6.1.2");
    EXPECT_EQ(room.whiteBoardH5URL(), "https://cloud.school.test/wb.html?ptv=6.1.2&single_page=20&bg=f4f4f4");
    // TearDown does not reset these four, so without these lines later tests in the process would
    // get private pages. The checks above use EXPECT, which lets a failing test still reach this
    // point.
    room.setPrivateRoomStatusURL(std::nullopt);
    room.setPrivatePPTListH5URL(std::nullopt);
    room.setWhiteH5URL(std::nullopt);
    room.setPtvVersion(std::nullopt);
}

TEST_F(CatalogTest, ValuesArePercentEncodedAndAbsentOnesEmpty) {
    // A value cannot add parameters or change the path of the URL it goes into.
    EXPECT_EQ(
        app.payCourseDetailUrl("a b&sta=9/..", "1#x"),
        "http://m.example.test/OVembed/DetailsPage?course_chapter_alias=a%20b%26sta%3D9%2F..&os=ios&type=1"
        "&version=2.0&sta=1%23x");
    // An absent value leaves its key in the query with nothing behind the equals sign, so the
    // parameter list keeps its shape.
    EXPECT_EQ(
        app.payCourseDetailUrl(std::nullopt, std::nullopt),
        "http://m.example.test/OVembed/DetailsPage?course_chapter_alias=&os=ios&type=1&version=2.0&sta=");
    EXPECT_EQ(
        room.pptListH5URLWithLoginID("id?x=1", std::nullopt),
        "https://api.example.test/client_cdn/h5/document_list.m.html?login_id=id%3Fx%3D1&course_chapter_id=");
    // Non-ASCII text is encoded byte by byte from its UTF-8 form: 中 is the bytes E4 B8 AD and
    // becomes %E4%B8%AD. The plus sign has to become %2B, because form decoding reads a bare plus
    // as a space. The minus sign in -3 passes through.
    EXPECT_EQ(
        room.roomStatusWebURL(std::nullopt, "-3", "中", std::nullopt, "a+b"),
        "https://api.example.test/OVembed/Pelno_pop?time=&sta=-3&alias=%E4%B8%AD&type=1&os=ios&version=2.0"
        "&course_id=&login_id=a%2Bb&isShowRecode=true");
    room.setWhiteH5URL("https://cloud.school.test/wb.html");
    // The version is encoded like the other values, so x=2 stays part of ptv and does not become a
    // parameter.
    room.setPtvVersion("1&x=2");
    EXPECT_EQ(room.whiteBoardH5URL(),
              "https://cloud.school.test/wb.html?ptv=1%26x%3D2&single_page=20&bg=f4f4f4");
    room.setWhiteH5URL(std::nullopt);
    room.setPtvVersion(std::nullopt);
    EXPECT_EQ(orvi::catalog::percentEncode("AZaz09-._~"), "AZaz09-._~");
    // The length is given explicitly because a view made from the bare literal would end at the
    // zero byte. Neither that byte nor one that is not valid UTF-8 may be dropped or end the
    // input.
    EXPECT_EQ(orvi::catalog::percentEncode(std::string_view("\0\xff", 2)), "%00%FF");
}

// Uses plain TEST, since the fixture's members would create the instances before the setting below
// is in place. It needs a process in which nothing has asked for the live catalogue yet, because
// apiBasePrivate is read when the instance is made.
TEST(CatalogSettingsTest, InitialSettingsOfTheLiveCatalogue) {
    // Taken when the instance is made (first use in this process).
    platform::Settings::shared().set("app", "apiBasePrivate", "https://cloud.school.test");
    auto& room = OVApiRoomInManager::sharedInstance();
    EXPECT_EQ(room.privateCloudURL(), "https://cloud.school.test");
    EXPECT_EQ(room.product_id(), "2");
    EXPECT_FALSE(room.isDebug());
    EXPECT_EQ(room.userChannel(), "orvi");
    // No version is stored at the start. The 5.4 in the whiteboard URL is a default put in when
    // the URL is built.
    EXPECT_FALSE(room.ptvVersion());
    EXPECT_FALSE(room.answerH5URL());
    EXPECT_FALSE(OVOutdoorApiManager::shareInstance().isDebug());
    // There is no TearDown here, so the test removes its own override.
    platform::Settings::shared().clearOverrides();
}

// Checks for absence, not emptiness: an optional holding an empty string would count as true and
// fail here. A private base set earlier in the process and not cleared would fail it too.
TEST(CatalogSettingsTest, NoPrivateBaseWhenTheSettingIsEmpty) {
    EXPECT_FALSE(OVApiRoomInManager::sharedInstance().privateCloudURL());
}

}  // namespace
