// Signalling server selection. Fetches the server-group reply (candidates and the ports every
// candidate serves), probes the candidates with HEAD "assist/ok.do" (0.5 s for private addresses,
// 1.0 s for the others, all at once), keeps the addresses that answered (newest first) and
// chooses the first to answer for both the socket and the signalling HTTP calls. A lost address
// is reported with removeIp: the next answered one is chosen, or the list is fetched again.
//
// Threads: the GET completes on the URL session's queue; probes start on the global queue; probe
// results, repeated fetches and the waiting completions run on the main queue; an immediate answer
// of loadServer or removeIp runs on the caller's thread. Completions always run outside the locks.

#pragma once

#include "platform/json/Json.h"
#include "sdk/v3/manager/V3_LoadServerDelegate.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class V3_NetManager {
public:
    static V3_NetManager& sharedInstance();

    // Sends one HEAD to `url` with the time-out and calls `done` (any thread) with true when any
    // HTTP reply came, false on a transport error.
    using Prober =
        std::function<void(const std::string& url, double timeoutSeconds, std::function<void(bool)> done)>;

    void loadServer(std::shared_ptr<V3_LoadServerDelegate> delegate);
    void removeIp(const std::string& ip, std::shared_ptr<V3_LoadServerDelegate> delegate);
    // Chooses `ip` when it is in the answered list; else nothing changes.
    void setIp(const std::string& ip);
    // Takes a waiting delegate out of the queue (a caller that gave up waiting).
    void cancelLoadServer(const std::shared_ptr<V3_LoadServerDelegate>& delegate);

    std::vector<std::string> getIpArr() const;
    std::optional<std::string> httpIp() const;
    std::optional<std::string> socketIp() const;
    int32_t httpPort() const;
    int32_t tcpSocketPort() const;
    int32_t udpSocketPort() const;
    bool isLoading() const;
    std::size_t waitingCount() const;

    // The host of the default server-group URL: the host of the test API base when the facade's
    // debug flag is on, else of the production one (settings "app"); port 80.
    std::string getRoadMarkIp() const;
    int32_t getRoadMarkPort() const { return 80; }

    // The candidates in a private range (10/8, 172.16/12, 192.168/16), and the others, each in
    // their order; entries that are not texts are in neither.
    static std::vector<std::string> getCurrentIntranetIpArr(const platform::Json& servers);
    static std::vector<std::string> getCurrentInternetIpArr(const platform::Json& servers);

    // Tests: replace the prober (null restores HEAD over the shared URL session), and forget
    // every address, port and waiting delegate.
    void setProberForTesting(Prober prober);
    void resetForTesting();

    // Why the last server-group fetch failed ("" once one succeeded): the transport's cause or the
    // reply that was no server group, for the connect's time-out to name.
    std::string lastFetchFailure() const;

private:
    V3_NetManager() = default;
    using DelegatePtr = std::shared_ptr<V3_LoadServerDelegate>;

    void fetch(DelegatePtr delegate);
    void onGroupReply(std::optional<std::string> body, std::string error, DelegatePtr delegate);
    void refetchLater(DelegatePtr delegate, std::string why);
    bool isWaiting(const DelegatePtr& delegate) const;
    void probePrivate(std::vector<std::string> ips);
    void probePublic(std::vector<std::string> ips, DelegatePtr delegate);
    void answered(const std::string& ip);
    void probe(const std::string& ip, double timeoutSeconds, std::function<void(bool)> done);

    // Locks: currentIpMu_ before loadingMu_ when one step needs both.
    mutable std::mutex loadingMu_;  // isLoading_, lastFetchFailure_, queue_, prober_
    bool isLoading_ = false;
    std::string lastFetchFailure_;
    std::vector<DelegatePtr> queue_;
    Prober prober_;

    // Info for an answer that differs from the last one, debug for a repeat (an outage looks the
    // group up again on every attempt).
    // `which`: 0 the probe's answer, 1 the waiting connections served.
    void logAnswer(int which, std::string_view text);
    std::mutex answerLogMu_;
    std::array<std::string, 2> lastAnswer_;
    mutable std::mutex currentIpMu_;  // the addresses and ports
    std::optional<std::string> httpIp_;
    std::optional<std::string> socketIp_;
    int32_t httpPort_ = 0;
    int32_t tcpSocketPort_ = 0;
    int32_t udpSocketPort_ = 0;
    std::vector<std::string> currentIpArr_;
};
