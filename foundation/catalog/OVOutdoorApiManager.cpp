/*
 * Builds the application's URLs from the debug switch and the hosts in the settings, both read
 * again for each URL. Endpoints and pages go through two static helpers that take their base from
 * the shared instance, so the switch on that instance decides for them.
 */
#include "foundation/catalog/OVOutdoorApiManager.h"

#include "foundation/catalog/CatalogSupport.h"

#include <fmt/format.h>

OVOutdoorApiManager& OVOutdoorApiManager::shareInstance() {
    // Never deleted, so it remains usable while other statics are destroyed at exit.
    static OVOutdoorApiManager* instance = new OVOutdoorApiManager();
    return *instance;
}

std::string OVOutdoorApiManager::baseApi() const {
    return orvi::catalog::apiHost(isDebug()) + "/orvi";
}

std::string OVOutdoorApiManager::liveTeacherH5URL() const {
    return "http://" + orvi::catalog::host(isDebug() ? "mobilePageHostTest" : "mobilePageHost") + "/OVembed";
}

std::string OVOutdoorApiManager::liveOnlineH5URL() const {
    return "https://" + orvi::catalog::host(isDebug() ? "liveSiteHostTest" : "liveSiteHost") + "/v5/";
}

std::string OVOutdoorApiManager::agreementURL() const {
    return orvi::catalog::apiHost(isDebug()) + "/client_cdn/h5/agreement.html";
}

std::string OVOutdoorApiManager::shareRecordURL() const {
    // Takes no account of isDebug: test and production share this host.
    return "http://" + orvi::catalog::host("recordShareHost") + "/";
}

std::string OVOutdoorApiManager::endpoint(std::string_view path) {
    // The separator is added here, so paths come without a leading slash.
    return fmt::format("{}/{}", shareInstance().baseApi(), path);
}

std::string OVOutdoorApiManager::page(std::string_view path) {
    return fmt::format("{}/{}", shareInstance().liveTeacherH5URL(), path);
}

std::string OVOutdoorApiManager::payCourseDetailUrl(const std::optional<std::string>& alias,
                                                    const std::optional<std::string>& sta) const {
    // Encoding keeps a "&" or "=" inside either value from starting another parameter.
    return fmt::format("{}/DetailsPage?course_chapter_alias={}&os=ios&type=1&version=2.0&sta={}",
                       shareInstance().liveTeacherH5URL(), orvi::catalog::percentEncode(alias.value_or("")),
                       orvi::catalog::percentEncode(sta.value_or("")));
}
