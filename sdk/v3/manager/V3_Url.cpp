/*
 * Puts together the signalling and media URLs from the selected server and the settings. The two
 * selection URLs prefer a non-empty one given through OrviSDK and are built here otherwise. The
 * room calls append their path to sdkBaseUrl, which reads the selection anew on each call.
 */
#include "sdk/v3/manager/V3_Url.h"

#include "platform/net/Settings.h"
#include "sdk/OrviSDK.h"
#include "sdk/v3/manager/V3_NetManager.h"

#include <fmt/format.h>

V3_Url& V3_Url::sharedInstance() {
    static V3_Url* instance = new V3_Url();
    return *instance;
}

std::string V3_Url::serverSelect() const {
    if (auto url = OrviSDK::getSingalServerGroupUrl(); url && !url->empty()) return *url;
    auto& net = V3_NetManager::sharedInstance();
    return fmt::format("http://{}:{}/orvi/signaling/server/select.do", net.getRoadMarkIp(),
                       net.getRoadMarkPort());
}

std::string V3_Url::assistOk(std::string_view ip) const {
    return fmt::format("http://{}:{}/assist/ok.do", ip, V3_NetManager::sharedInstance().httpPort());
}

std::string V3_Url::sessionSubscribe(std::string_view ip, int32_t port) const {
    return fmt::format("http://{}:{}/session/subscribe.do", ip, port);
}

std::string V3_Url::mediaServerSelect() const {
    if (auto url = OrviSDK::getMediaServerGroupUrl(); url && !url->empty()) return *url;
    auto& settings = platform::Settings::shared();
    // hostOf drops the port, so a fallback taken from mediaServerGroupUrl carries the host alone.
    const std::string fallback = hostOf(settings.string("sdk", "mediaServerGroupUrl"));
    const std::string host = OrviSDK::isDebug() ? settings.string("sdk", "mediaSchedulerHostTest", fallback)
                                                : settings.string("sdk", "mediaSchedulerHost", fallback);
    return "http://" + host + "/v1/server/group";
}

std::string V3_Url::sdkBaseUrl() const {
    auto& net = V3_NetManager::sharedInstance();
    // Ends in a slash because callers append paths such as "room/user/add.do" without a leading
    // one.
    return fmt::format("http://{}:{}/", net.httpIp().value_or(""), net.httpPort());
}

// Cuts the scheme, the path, the user part and the port, in that order: "u@host:81/a@b" becomes
// "u@host:81", "host:81" and then "host". The path must go before the search for '@', or the one
// in "a@b" would be found. A bracketed IPv6 host returns early with its brackets, as its own
// colons would be taken for the port.
std::string V3_Url::hostOf(std::string_view url) {
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    if (url.starts_with('[')) return std::string(url.substr(0, url.find(']') + 1));
    return std::string(url.substr(0, url.find(':')));
}
