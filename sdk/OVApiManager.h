// The business endpoints on the API base. The base is the private-cloud URL when one is set (used
// as given), else the test or the production API base of settings "app" (apiBaseTest,
// apiBaseProduction) as the debug flag says, without a trailing slash; every endpoint is the base,
// a slash and its path. The base follows the flags at the moment each URL is built.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class OVApiManager {
public:
    static OVApiManager& sharedInstance();

    void setIsDebug(bool on);
    bool isDebug() const;
    void setPrivateCloudURL(std::optional<std::string> url);
    std::optional<std::string> privateCloudURL() const;

    std::string baseApi() const;
    std::string userLoginURL() const { return endpoint("orvi/api/user/login.do"); }
    std::string userLogoutURL() const { return endpoint("orvi/api/user/logout.do"); }
    std::string roomInfoURL() const { return endpoint("orvi/api/course/list/info.do"); }
    std::string getUserRoleURL() const { return endpoint("orvi/api/course/courseuser/role.do"); }
    std::string roomLoginURL() const { return endpoint("orvi/api/course/chaptervalidate.do"); }
    std::string roomLoginCallbackURL() const { return roomLoginURL(); }
    std::string courseActionURL() const { return endpoint("orvi/api/course/action.do"); }
    std::string documentH5PictureURL() const { return endpoint("orvi/api/document/select.do"); }

private:
    OVApiManager() = default;
    std::string endpoint(std::string_view path) const;

    mutable std::mutex mu_;
    bool isDebug_ = false;
    std::optional<std::string> privateCloudURL_;
};
