/*
 * Builds the live library's URLs from one shared, lock-guarded set of properties and the
 * deployment's settings. A URL method reads the properties through their getters, picks a private
 * address or a host from the settings, and appends path and query. The endpoint and page builders
 * take their base from the shared instance. Each getter locks on its own, so a URL built while
 * another thread changes several properties may mix old and new values.
 */
#include "foundation/catalog/OVApiRoomInManager.h"

#include "foundation/catalog/CatalogSupport.h"
#include "foundation/log/MediaEngineFacts.h"
#include "platform/core/Log.h"
#include "platform/net/Settings.h"

#include <fmt/format.h>

namespace {
constexpr std::string_view kOVApiRoomInManagerTag = "OVApiRoomInManager";
constexpr std::string_view kDefaultPtv = "5.4";

using orvi::catalog::percentEncode;

// An absent value becomes "", so its parameter stays in the query with nothing after the "=".
std::string encoded(const std::optional<std::string>& value) {
    return percentEncode(value.value_or(""));
}
}  // namespace

OVApiRoomInManager& OVApiRoomInManager::sharedInstance() {
    // Created on first use, which the language makes thread-safe, and never deleted, so code
    // running during static destruction can still call it.
    static OVApiRoomInManager* instance = new OVApiRoomInManager();
    return *instance;
}

// These three are read once, when the instance is first used; a later change of the settings
// reaches them only through the setters. The API hosts, by contrast, are read for each URL.
OVApiRoomInManager::OVApiRoomInManager()
    : productId_(platform::Settings::shared().string("app", "productId", "2")),
      privateCloudURL_(orvi::catalog::privateApiBase()),
      userChannel_(orvi::mediaEngineNamespace()) {}

// Generates a getter that returns a copy made under the lock and a setter that moves its argument
// in, so no caller holds a reference to guarded data. The mutex is not recursive: code that
// already holds mu_ must not call these accessors. A type with a comma outside parentheses would
// break the macro's argument list.
#define ORVI_ROOMIN_PROPERTY(Type, getter, setter, member) \
    Type OVApiRoomInManager::getter() const {              \
        std::lock_guard lock(mu_);                         \
        return member;                                     \
    }                                                      \
    void OVApiRoomInManager::setter(Type value) {          \
        std::lock_guard lock(mu_);                         \
        member = std::move(value);                         \
    }

ORVI_ROOMIN_PROPERTY(bool, isDebug, setIsDebug, isDebug_)
ORVI_ROOMIN_PROPERTY(std::string, product_id, setProduct_id, productId_)
ORVI_ROOMIN_PROPERTY(std::optional<std::string>, privateCloudURL, setPrivateCloudURL, privateCloudURL_)
ORVI_ROOMIN_PROPERTY(std::optional<std::string>, privateRoomStatusURL, setPrivateRoomStatusURL,
                     privateRoomStatusURL_)
ORVI_ROOMIN_PROPERTY(std::optional<std::string>, privatePPTListH5URL, setPrivatePPTListH5URL,
                     privatePPTListH5URL_)
ORVI_ROOMIN_PROPERTY(std::optional<std::string>, whiteH5URL, setWhiteH5URL, whiteH5URL_)
ORVI_ROOMIN_PROPERTY(std::optional<std::string>, userChannel, setUserChannel, userChannel_)
ORVI_ROOMIN_PROPERTY(std::optional<std::string>, ptvVersion, setPtvVersion, ptvVersion_)
ORVI_ROOMIN_PROPERTY(std::optional<std::string>, answerH5URL, setAnswerH5URL, answerH5URL_)

#undef ORVI_ROOMIN_PROPERTY

std::string OVApiRoomInManager::baseApi() const {
    // The private base is used exactly as stored, so it should carry its scheme and no trailing
    // slash; callers add "/" themselves.
    if (auto base = privateCloudURL()) return *base;
    return orvi::catalog::apiHost(isDebug());
}

std::string OVApiRoomInManager::liveTeacherH5URL() const {
    // A private base stands for the whole page base here: "/OVembed" is added only to the hosts
    // from the settings.
    if (auto base = privateCloudURL()) return *base;
    if (isDebug()) return "http://" + orvi::catalog::host("mobilePageHostTest") + "/OVembed";
    return orvi::catalog::apiHost(false) + "/OVembed";
}

std::string OVApiRoomInManager::endpoint(std::string_view path) {
    // Paths are passed without a leading slash, since the separator is added here.
    return fmt::format("{}/{}", sharedInstance().baseApi(), path);
}

std::string OVApiRoomInManager::uploadURL() const {
    // The constant false keeps uploads on the production host even while isDebug is on.
    return orvi::catalog::apiHost(false) + "/base/common/upload/upload";
}

std::string OVApiRoomInManager::clientproducerPushdataURL() const {
    return platform::Settings::shared().string("log", "collectorUrl");
}

std::string OVApiRoomInManager::whiteBoardH5URL() const {
    std::string url;
    if (auto white = whiteH5URL()) {
        // The query is appended with "?", so the configured address must not bring a query of its
        // own. The version is encoded because it can be set to any text.
        url = fmt::format("{}?ptv={}&single_page=20&bg=f4f4f4", *white,
                          percentEncode(ptvVersion().value_or(std::string(kDefaultPtv))));
    } else {
        url = fmt::format("{}/kiptu_cdn/hb/Whiteboard.html?ptv={}&single_page=20&bg=f4f4f4",
                          sharedInstance().baseApi(), kDefaultPtv);
    }
    platform::logInfo(kOVApiRoomInManagerTag, "{}", url);
    return url;
}

std::string OVApiRoomInManager::pptListH5URLWithLoginID(const std::optional<std::string>& loginId,
                                                        const std::optional<std::string>& roomId) const {
    if (auto list = privatePPTListH5URL()) {
        // The private address replaces base and path together; the two parameters are the same in
        // both cases.
        return fmt::format("{}?login_id={}&course_chapter_id={}", *list, encoded(loginId), encoded(roomId));
    }
    return fmt::format("{}/client_cdn/h5/document_list.m.html?login_id={}&course_chapter_id={}",
                       sharedInstance().baseApi(), encoded(loginId), encoded(roomId));
}

std::string OVApiRoomInManager::roomStatusWebURL(const std::optional<std::string>& time,
                                                 const std::optional<std::string>& sta,
                                                 const std::optional<std::string>& alias,
                                                 const std::optional<std::string>& courseId,
                                                 const std::optional<std::string>& loginId) const {
    // The prefix is followed directly by "time=", so it must already end in "?" or "&". This
    // branch also sends isShowRecode=false, where the default page below gets true.
    if (auto prefix = privateRoomStatusURL()) {
        return fmt::format(
            "{}time={}&sta={}&alias={}&type=1&os=ios&version=2.0&course_id={}&login_id={}&isShowRecode=false",
            *prefix, encoded(time), encoded(sta), encoded(alias), encoded(courseId), encoded(loginId));
    }
    return fmt::format(
        "{}/{}?time={}&sta={}&alias={}&type=1&os=ios&version=2.0&course_id={}&login_id={}&isShowRecode=true",
        sharedInstance().liveTeacherH5URL(), "Pelno_pop", encoded(time), encoded(sta), encoded(alias),
        encoded(courseId), encoded(loginId));
}
