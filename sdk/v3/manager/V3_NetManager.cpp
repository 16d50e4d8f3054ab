/*
 * Chooses one signalling address and keeps it for both the HTTP calls and the socket. loadServer
 * answers at once when address and ports are known; otherwise it queues the delegate and starts a
 * GET, whose reply onGroupReply turns into ports and candidates for probePrivate and probePublic.
 * A successful probe ends in answered, which makes the choice and releases the queue. A failed one
 * ends in removeIp, while a failed fetch or an emptied list comes back to loadServer through
 * refetchLater. Fetch state and addresses have separate mutexes, neither of them recursive, so
 * code holding one must not call a method that takes it again.
 */
#include "sdk/v3/manager/V3_NetManager.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "sdk/IpUtils.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/ResponseUtils.h"
#include "sdk/v3/manager/V3_ServerSelectResBean.h"
#include "sdk/v3/manager/V3_Url.h"

#include <algorithm>
#include <fmt/format.h>

namespace {
constexpr const char* kV3NetManagerTag = "V3_NetManager";

bool isPrivate(const std::string& ip) {
    return IpUtils::isLocalAIp(ip) || IpUtils::isLocalBIp(ip) || IpUtils::isLocalCIp(ip);
}

void headProbe(const std::string& url, double timeoutSeconds, std::function<void(bool)> done) {
    platform::UrlRequest request;
    request.method = "HEAD";
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    platform::UrlSession::shared()->start(
        std::move(request), [done = std::move(done)](platform::UrlResult result) { done(result.ok()); });
}
}  // namespace

// The instance is never deleted, so the callbacks that capture `this` stay valid even while static
// objects are destroyed at exit.
V3_NetManager& V3_NetManager::sharedInstance() {
    static V3_NetManager* instance = new V3_NetManager();
    return *instance;
}

// A null delegate is accepted: it queues nothing but still starts a fetch, which refreshes the
// ports and the candidates.
void V3_NetManager::loadServer(DelegatePtr delegate) {
    bool known = false;
    {
        std::lock_guard lock(currentIpMu_);
        // One socket port is enough: HTTP 80, TCP 0 and UDP 9000 count as known, while an HTTP
        // port of 0 forces a fetch even when an address is chosen.
        known = httpIp_ && socketIp_ && httpPort_ >= 1 && (tcpSocketPort_ >= 1 || udpSocketPort_ >= 1);
    }
    if (known) {
        if (delegate) delegate->onLoadServerSuccess();
        return;
    }
    {
        std::lock_guard lock(loadingMu_);
        // Comparing pointers keeps a delegate that asks twice, or comes back through refetchLater,
        // from being told twice.
        if (delegate && std::find(queue_.begin(), queue_.end(), delegate) == queue_.end())
            queue_.push_back(delegate);
        // A GET is already out, so this caller only waits in the queue; answered serves everyone
        // waiting there, not just the delegate that started the fetch.
        if (isLoading_) return;
        isLoading_ = true;
    }
    fetch(std::move(delegate));
}

void V3_NetManager::fetch(DelegatePtr delegate) {
    platform::UrlRequest request;
    request.method = "GET";
    request.url = V3_Url::sharedInstance().serverSelect();
    request.timeoutSeconds = orvi::SdkTimings::current().serverGroupTimeoutSeconds;
    platform::UrlSession::shared()->start(std::move(request), [this, delegate](platform::UrlResult result) {
        if (!result.ok()) {
            const auto& error = result.error();
            onGroupReply(std::nullopt,
                         error.description + (error.detail.empty() ? "" : " (" + error.detail + ")"),
                         delegate);
        } else {
            onGroupReply(std::move(result.value().body), {}, delegate);
        }
    });
}

std::string V3_NetManager::lastFetchFailure() const {
    std::lock_guard lock(loadingMu_);
    return lastFetchFailure_;
}

// Only schedules, so it may be called with loadingMu_ held, as onGroupReply does; the block takes
// that mutex itself when it runs later. Without a delegate there is nobody to check for, and the
// fetch is always repeated.
void V3_NetManager::refetchLater(DelegatePtr delegate, std::string why) {
    platform::Clock::shared().schedule(orvi::SdkTimings::current().serverRefetchSeconds,
                                       platform::DispatchQueue::main(),
                                       [this, delegate, why = std::move(why)] {
                                           // A delegate told meanwhile (or that gave up) needs no fetch.
                                           if (delegate && !isWaiting(delegate)) return;
                                           platform::logInfo(kV3NetManagerTag, "重新获取服务器列表：{}", why);
                                           loadServer(delegate);
                                       });
}

bool V3_NetManager::isWaiting(const DelegatePtr& delegate) const {
    std::lock_guard lock(loadingMu_);
    return std::find(queue_.begin(), queue_.end(), delegate) != queue_.end();
}

void V3_NetManager::onGroupReply(std::optional<std::string> body, std::string error, DelegatePtr delegate) {
    std::optional<platform::Json> reply;
    {
        // The fetch ends and its repetition is scheduled in one step: whoever sees it ended also
        // finds the repetition due one second from then.
        std::lock_guard lock(loadingMu_);
        // Cleared before the body is examined, so success and failure both end the fetch. From
        // here a new loadServer may send another GET although the probes of this reply are still
        // to come.
        isLoading_ = false;
        // Moves the delegate away, so it may run only once per reply; each use below returns
        // straight after it.
        const auto failed = [&](std::string why) {
            lastFetchFailure_ = why;
            refetchLater(std::move(delegate), std::move(why));
        };
        // Three things count as failure: no body at all, a body that isSuccess rejects, and one
        // that does not parse to a JSON object. The last check also protects the key lookup
        // further down.
        if (!body) return failed("error：" + error);
        if (!ResponseUtils::isSuccess(*body)) return failed("res：" + *body);
        reply = JsonUtils::getDictionaryByJsonString(*body);
        if (!reply || !reply->is_object()) return failed("res：" + *body);
    }

    const auto bean = JsonUtils::parser<V3_ServerSelectResBean>(*reply);
    {
        std::lock_guard lock(loadingMu_);
        lastFetchFailure_.clear();
    }
    {
        std::lock_guard lock(currentIpMu_);
        // The ports are stored before any probe starts, because a delegate released by answered
        // may read them immediately.
        httpPort_ = bean.http_port;
        tcpSocketPort_ = bean.tcp_socket_port;
        udpSocketPort_ = bean.udp_socket_port;
        // For example, tcp_socket_port 0 with socket_port 9000 gives 9000, while a non-zero
        // tcp_socket_port wins over socket_port.
        if (tcpSocketPort_ == 0) tcpSocketPort_ = bean.socket_port;
    }
    const platform::Json servers = reply->contains("server") ? (*reply)["server"] : platform::Json::array();
    auto privateIps = getCurrentIntranetIpArr(servers);
    auto publicIps = getCurrentInternetIpArr(servers);
    auto global = platform::DispatchQueue::global();
    global->async([this, ips = std::move(privateIps)] { probePrivate(ips); });
    global->async([this, ips = std::move(publicIps), delegate] { probePublic(ips, delegate); });
}

// Brings the result to the main queue whichever prober is used, so the callers' handlers run there
// whatever thread the reply came on.
void V3_NetManager::probe(const std::string& ip, double timeoutSeconds, std::function<void(bool)> done) {
    Prober prober;
    {
        // The prober is copied under the lock and called outside it, so one that completes
        // immediately cannot block on loadingMu_.
        std::lock_guard lock(loadingMu_);
        prober = prober_;
    }
    auto onMain = [done = std::move(done)](bool ok) { platform::dispatchMain([done, ok] { done(ok); }); };
    const std::string url = V3_Url::sharedInstance().assistOk(ip);
    if (prober) {
        prober(url, timeoutSeconds, std::move(onMain));
    } else {
        headProbe(url, timeoutSeconds, std::move(onMain));
    }
}

// A failure here only drops the address; repeating the fetch is left to the public probes, which
// carry the delegate.
void V3_NetManager::probePrivate(std::vector<std::string> ips) {
    const double timeout = orvi::SdkTimings::current().privateProbeSeconds;
    for (const auto& ip : ips) {
        probe(ip, timeout, [this, ip](bool ok) {
            if (!ok) return removeIp(ip, nullptr);
            platform::logInfo(kV3NetManagerTag, "内网测试成功：{}", ip);
            answered(ip);
        });
    }
}

void V3_NetManager::probePublic(std::vector<std::string> ips, DelegatePtr delegate) {
    const double timeout = orvi::SdkTimings::current().publicProbeSeconds;
    std::vector<std::string> known;
    {
        std::lock_guard lock(currentIpMu_);
        for (const auto& ip : currentIpArr_) {
            if (!IpUtils::isLocalIp(ip)) known.push_back(ip);
        }
    }
    // With two or more public addresses kept from earlier, each is probed again and dropped if it
    // fails, which lets removeIp move the choice to another. A single kept address is not
    // rechecked by this loop. Success does nothing, so the order of the list stays as it was.
    if (known.size() > 1) {
        for (const auto& ip : known) {
            probe(ip, timeout, [this, ip](bool ok) {
                if (!ok) removeIp(ip, nullptr);
            });
        }
    }
    for (const auto& ip : ips) {
        probe(ip, timeout, [this, ip, delegate](bool ok) {
            if (!ok) {
                platform::logInfo(kV3NetManagerTag, "ip:{} ERROR", ip);
                // The address must go before the check below, which looks at what is left. Passing
                // null keeps removeIp from calling loadServer immediately, so the repeat goes
                // through the delay of refetchLater.
                removeIp(ip, nullptr);
                // Nothing left to choose: fetch again (1 s later) while the delegate still waits.
                if (delegate && !socketIp() && getIpArr().empty()) {
                    {
                        std::lock_guard lock(loadingMu_);
                        lastFetchFailure_ = "no signalling server answered (last: " + ip + ")";
                    }
                    refetchLater(delegate, "ip:" + ip + " ERROR");
                }
                return;
            }
            logAnswer(0, fmt::format("ip:{} SUCCESS", ip));
            answered(ip);
        });
    }
}

// Records a successful probe; the first one while nothing is chosen also makes the choice and
// releases the waiting delegates.
void V3_NetManager::answered(const std::string& ip) {
    std::vector<DelegatePtr> waiting;
    {
        std::lock_guard lock(currentIpMu_);
        // Erasing first keeps the list free of duplicates: with [A, B], an answer from B gives [B,
        // A].
        std::erase(currentIpArr_, ip);
        currentIpArr_.insert(currentIpArr_.begin(), ip);
        // A later answer only updates the list as a spare for removeIp; the address in use is not
        // switched while it works.
        if (socketIp_ && httpIp_) return;
        socketIp_ = httpIp_ = ip;
        std::lock_guard loading(loadingMu_);
        // Emptying the queue in the same step as the choice means each entry is taken by one
        // answer only. The calls follow after both locks are released, since a delegate may call
        // back into this class.
        waiting = std::exchange(queue_, {});
    }
    logAnswer(1, fmt::format("ip:{} SUCCESS FUNC {}", ip, waiting.size()));
    for (const auto& delegate : waiting) delegate->onLoadServerSuccess();
}

void V3_NetManager::logAnswer(int which, std::string_view text) {
    bool repeat = false;
    {
        std::lock_guard lock(answerLogMu_);
        // Each kind of line has its own slot; in a shared one the two kinds would overwrite each
        // other and a repeat would go unnoticed. An index other than 0 or 1 throws from at().
        repeat = lastAnswer_.at(static_cast<std::size_t>(which)) == text;
        lastAnswer_.at(static_cast<std::size_t>(which)) = text;
    }
    platform::Log::shared().write(repeat ? platform::LogLevel::Debug : platform::LogLevel::Info,
                                  kV3NetManagerTag, std::string(text));
}

// Keeps two rules: both chosen addresses are set or cleared together, and a chosen address is in
// currentIpArr_. Removing an unlisted address is harmless to the list.
void V3_NetManager::removeIp(const std::string& ip, DelegatePtr delegate) {
    bool chosen = false;
    {
        std::lock_guard lock(currentIpMu_);
        std::erase(currentIpArr_, ip);
        auto listed = [&](const std::optional<std::string>& a) {
            return a && std::find(currentIpArr_.begin(), currentIpArr_.end(), *a) != currentIpArr_.end();
        };
        // The lost address was not the one in use. With [B, A] and A chosen, removing B ends here
        // and A stays.
        if (socketIp_ && listed(socketIp_) && listed(httpIp_)) {
            chosen = true;
        } else if (!currentIpArr_.empty()) {
            // The front is the most recent to answer: with [B, A] and A chosen, removing A
            // switches to B without a new fetch.
            socketIp_ = httpIp_ = currentIpArr_.front();
            chosen = true;
        } else {
            socketIp_.reset();
            httpIp_.reset();
        }
    }
    if (!delegate) return;
    if (chosen) {
        delegate->onLoadServerSuccess();
    } else {
        // Both addresses were just cleared, so loadServer normally queues the delegate and
        // fetches. It takes currentIpMu_ itself, hence the call after the block.
        loadServer(std::move(delegate));
    }
}

void V3_NetManager::setIp(const std::string& ip) {
    std::lock_guard lock(currentIpMu_);
    if (std::find(currentIpArr_.begin(), currentIpArr_.end(), ip) == currentIpArr_.end()) return;
    socketIp_ = httpIp_ = ip;
}

// A repeat already scheduled for this delegate finds it gone and stops, but a GET under way
// continues. A delegate that answered has already taken from the queue can still be told.
void V3_NetManager::cancelLoadServer(const DelegatePtr& delegate) {
    std::lock_guard lock(loadingMu_);
    std::erase(queue_, delegate);
}

std::vector<std::string> V3_NetManager::getIpArr() const {
    std::lock_guard lock(currentIpMu_);
    return currentIpArr_;
}

std::optional<std::string> V3_NetManager::httpIp() const {
    std::lock_guard lock(currentIpMu_);
    return httpIp_;
}

std::optional<std::string> V3_NetManager::socketIp() const {
    std::lock_guard lock(currentIpMu_);
    return socketIp_;
}

int32_t V3_NetManager::httpPort() const {
    std::lock_guard lock(currentIpMu_);
    return httpPort_;
}

int32_t V3_NetManager::tcpSocketPort() const {
    std::lock_guard lock(currentIpMu_);
    return tcpSocketPort_;
}

int32_t V3_NetManager::udpSocketPort() const {
    std::lock_guard lock(currentIpMu_);
    return udpSocketPort_;
}

// True only while the GET is out, not during the probes that follow it.
bool V3_NetManager::isLoading() const {
    std::lock_guard lock(loadingMu_);
    return isLoading_;
}

std::size_t V3_NetManager::waitingCount() const {
    std::lock_guard lock(loadingMu_);
    return queue_.size();
}

std::string V3_NetManager::getRoadMarkIp() const {
    const bool debug = OrviSDK::isDebug();
    return V3_Url::hostOf(
        platform::Settings::shared().string("app", debug ? "apiBaseTest" : "apiBaseProduction"));
}

// Works on the raw JSON, so a missing or malformed list gives an empty result and a stray number
// among the entries is skipped.
std::vector<std::string> V3_NetManager::getCurrentIntranetIpArr(const platform::Json& servers) {
    std::vector<std::string> out;
    if (!servers.is_array()) return out;
    for (const auto& entry : servers) {
        if (entry.is_string() && isPrivate(entry.get<std::string>())) out.push_back(entry.get<std::string>());
    }
    return out;
}

std::vector<std::string> V3_NetManager::getCurrentInternetIpArr(const platform::Json& servers) {
    std::vector<std::string> out;
    if (!servers.is_array()) return out;
    for (const auto& entry : servers) {
        if (entry.is_string() && !IpUtils::isLocalIp(entry.get<std::string>()))
            out.push_back(entry.get<std::string>());
    }
    return out;
}

void V3_NetManager::setProberForTesting(Prober prober) {
    std::lock_guard lock(loadingMu_);
    prober_ = std::move(prober);
}

// The locks are taken one after another, never nested, so the order of currentIpMu_ before
// loadingMu_ is not broken. Requests under way are not cancelled.
void V3_NetManager::resetForTesting() {
    {
        std::lock_guard lock(answerLogMu_);
        lastAnswer_ = {};
    }
    {
        std::lock_guard lock(loadingMu_);
        isLoading_ = false;
        lastFetchFailure_.clear();
        queue_.clear();
        prober_ = nullptr;
    }
    std::lock_guard lock(currentIpMu_);
    httpIp_.reset();
    socketIp_.reset();
    httpPort_ = tcpSocketPort_ = udpSocketPort_ = 0;
    currentIpArr_.clear();
}
