#include "foundation/log/OrviLogTools.h"

#include "platform/core/Clock.h"

#include <ctime>
#include <fmt/format.h>
#include <utility>

namespace {

// Type and fragment, in ascending order of type (46 to 50 are not assigned).
constexpr std::pair<int32_t, std::string_view> kHTTPMessageTypes[] = {
    {0, "/orvi/update/version/compare.do"},
    {1, "/user/login.do"},
    {2, "/user/logout.do"},
    {3, "/user/register.do"},
    {4, "/contact/send/code/mobile.do"},
    {5, "/user/forget.do"},
    {6, "/user/info.do"},
    {7, "/user/update/info.do"},
    {8, "/user/update/password.do"},
    {9, "/user/openwindow.do"},
    {10, "/user/select/money.do"},
    {11, "/course/select.do"},
    {12, "/course/operation.do"},
    {13, "/course/list.do"},
    {14, "/join/list.do"},
    {15, "/course/create.do"},
    {16, "/course/update.do"},
    {17, "/course/delete.do"},
    {18, "/course/deletechapter.do"},
    {19, "/join/delete.do"},
    {20, "/course/chaptervalidate.do"},
    {21, "/course/list/info.do"},
    {22, "/course/chapterlist.do"},
    {23, "/share/poster"},
    {24, "/join/add.do"},
    {25, "/document/delete.do"},
    {26, "/document/share/select.do"},
    {27, "/document/select.do"},
    {28, "/document/cheakupload.do"},
    {29, "/document/saveresult.do"},
    {30, "/v2/task/transfer.do"},
    {31, "/document/add.do"},
    {32, "logsys/client/v1/uploadrequest"},
    {33, "logsys/client/v1/logfile/upload"},
    {34, "logsys/client/v1/uploaderrorrequest"},
    {35, "/usercenterauth/authinfo.do"},
    {36, "/usercenterauth/auth.do"},
    {37, "/usercenterauth/userstate.do"},
    {38, "/usermember/member/select.do"},
    {39, "/usermember/member/selectByid.do"},
    {40, "/usercenterauth/allcategory.do"},
    {41, "/other/currenttime.do"},
    {42, "/video/select.do"},
    {43, "/video/delete.do"},
    {44, "/course/comment/create.do"},
    {45, "api/order/create.do"},
    {51, "api/course/courseuser/role.do"},
    {52, "api/user/get/userfunction.do"},
    {53, "api/order/pay.do"},
    {54, "api/order/select/info.do"},
    {55, "api/join/delete.do"},
    {56, "order/pay/record.do"},
    {57, "course/chaptercourselist.do"},
    {58, "course/select/courseandpage.do"},
    {59, "share/poster"},
    {60, "course/newchapterlist.do"},
    {61, "video/select.do"},
    {62, "video/delete.do"},
    {63, "video/name/update.do"},
    {64, "homepage/page/courselist.do"},
    {65, "homepage/studycenter/course.do"},
    {66, "homepage/study/center.do"},
    {67, "homepage/pagesearch.do"},
    {68, "homepage/delete/pagesearch.do"},
};

}  // namespace

// A plain, case-sensitive substring search over the whole URL, query included. Fragments overlap,
// so the earlier entry wins: a URL ending in "/video/delete.do" gives 43, and 62 is reached only
// when no slash stands before "video". An empty URL gives 10000.
int32_t OrviLogTools::getHTTPMessageType(std::string_view url) {
    for (const auto& [type, fragment] : kHTTPMessageTypes) {
        if (url.find(fragment) != std::string_view::npos) return type;
    }
    return kUnknownHTTPMessageType;
}

std::string OrviLogTools::logTime(int64_t wallMs) {
    std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    // Integer division rounds toward zero, which for times before 1970 would be up to a second
    // late. -1500 ms divides to -1 and is lowered to -2, while -2000 ms has no remainder and stays
    // -2.
    if (wallMs < 0 && wallMs % 1000 != 0) --seconds;
    std::tm local{};
    // localtime_r fills the caller's tm, so concurrent calls do not share a buffer.
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted.
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string OrviLogTools::logTime() {
    return logTime(platform::Clock::shared().wallMs());
}
