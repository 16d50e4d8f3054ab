/*
 * Carries DevTools messages, JSON texts each ended by a zero byte, between the app and a browser
 * process. A command gets an id from nextId_ and goes out through writeAll. The reader thread
 * parses what comes back, hands the answer of a blocked sendAndWait or a ping over under syncMu_,
 * and posts the rest to the main loop, where dispatch finds the reply or the session's page. The
 * reply, session and page tables have no lock and belong to the main loop. When the pipe ends or a
 * write fails, died raises generation_, so whatever still comes from the old process is dropped.
 */
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SkippingClock.h"
#include "platform/core/Thread.h"
#include "platform/storage/FileManager.h"
#include "platform/web/ChromiumInternal.h"
#include "platform/web/DevToolsPipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace platform::chromium_detail {

Work realWork() {
    return std::make_shared<WorkToken>();
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- Browser: pipe, death ------------------------------------------------------------------------

void Browser::readerLoop(int fd, uint64_t generation, std::size_t maxFrameBytes) {
    setCurrentThreadName("web.engine");
    DevToolsFrameReader reader(maxFrameBytes);
    std::vector<Json> messages;
    std::string reason;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = reader.pending() ? "the browser's pipe ended inside a message"
                                      : "the browser closed its pipe";
            break;
        }
        messages.clear();
        auto status = reader.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), messages);
        for (auto& m : messages) {
            // Settled here rather than on the main loop, because the main thread may be the one
            // blocked until its input events have been handled.
            settleInput(m);
            if (auto id = m.find("id"); id != m.end() && id->is_number_unsigned()) {
                std::lock_guard lock(syncMu_);
                // A ping has no entry in replies_; taking its id out is the whole effect, and
                // answered sees it from then on.
                if (pingsOut_.erase(id->get<uint64_t>())) continue;  // the page answers
                auto wait = syncWaits_.find(id->get<uint64_t>());
                if (wait != syncWaits_.end()) {
                    wait->second = std::move(m);
                    syncCv_.notify_all();
                    continue;
                }
            }
            // The generation travels with the message, so a message posted just before the browser
            // was replaced cannot reach the new browser's tables.
            RunLoop::main().post(
                [this, generation, m = std::move(m)]() mutable { dispatch(generation, std::move(m)); });
        }
        if (status != DevToolsFrameReader::Status::Ok) {
            reason = status == DevToolsFrameReader::Status::Malformed
                         ? "the browser wrote a malformed message"
                         : "the browser wrote an oversized message";
            break;
        }
    }
    close(fd);
    {
        std::lock_guard lock(syncMu_);
        syncCv_.notify_all();
    }
    RunLoop::main().post([this, generation, reason] { died(generation, reason); });
}

bool Browser::writeAll(const std::string& data) {
    const double deadline = monotonicSeconds() + ChromiumTunables::current().writeTimeoutSeconds;
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(writeFd_, data.data() + off, data.size() - off);
        if (n > 0) {
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const double left = deadline - monotonicSeconds();
            if (left <= 0) return false;
            pollfd p{writeFd_, POLLOUT, 0};
            // The added millisecond rounds up: with 0.0004 s left the product 0.4 truncates to 0,
            // and poll would return at once and spin until the deadline.
            poll(&p, 1, static_cast<int>(left * 1000) + 1);
            continue;
        }
        return false;
    }
    return true;
}

void Browser::send(std::string_view method, Json params, const std::string& session, Reply reply) {
    if (pid_ <= 0) {
        if (reply) {
            // Posted, not called, so a caller's reply does not run before send has returned.
            RunLoop::main().post([reply] {
                reply(Json{{"error", {{"code", -32000}, {"message", "the web engine is not running"}}}});
            });
        }
        return;
    }
    // The id is taken and the reply stored even for a command that is then held, so its answer
    // finds the reply whenever it is written.
    const uint64_t id = nextId_++;
    if (reply) replies_[id] = std::move(reply);
    const bool ordered =
        method == "Runtime.evaluate" || method == "Runtime.callFunctionOn" || method == "Input.insertText";
    // A script or text must not overtake an input event of its session. A session with held
    // commands keeps holding: if script A waits behind a click, script B queues after A even when
    // the click has just been answered.
    if (ordered && !session.empty() && (held_.count(session) || inputInFlight(session))) {
        held_[session].push_back({id, std::string(method), std::move(params)});
        return;
    }
    writeCommand(id, method, std::move(params), session);
}

void Browser::writeCommand(uint64_t id, std::string_view method, Json params, const std::string& session) {
    Json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    if (!writeAll(dumpJson(message) + std::string(1, '\0'))) {
        const uint64_t generation = generation_;
        // Posted because the caller may be in the middle of using the tables that died empties;
        // the generation makes it harmless if another browser has started by then.
        RunLoop::main().post(
            [generation] { Browser::shared().died(generation, "the browser takes no commands"); });
    }
}

// Asks the page for a trivial evaluation without blocking; the caller polls answered with the id.
// With no browser the result is 0, which answered reports as answered.
uint64_t Browser::ping(const std::string& session) {
    if (pid_ <= 0) return 0;
    const uint64_t id = nextId_++;
    {
        std::lock_guard lock(syncMu_);
        // Entered before the write, or a quick answer could reach the reader first and be posted
        // as an ordinary message.
        pingsOut_.insert(id);
    }
    writeCommand(id, "Runtime.evaluate", {{"expression", "0"}, {"silent", true}}, session);
    return id;
}

bool Browser::answered(uint64_t ping) {
    std::lock_guard lock(syncMu_);
    // True means no longer outstanding, which also holds after forgetPing and after the browser's
    // death.
    return pingsOut_.count(ping) == 0;
}

void Browser::forgetPing(uint64_t ping) {
    std::lock_guard lock(syncMu_);
    pingsOut_.erase(ping);
}

std::optional<Json> Browser::sendAndWait(std::string_view method, Json params, const std::string& session,
                                         double seconds) {
    if (pid_ <= 0) return std::nullopt;
    const uint64_t id = nextId_++;
    {
        std::lock_guard lock(syncMu_);
        syncWaits_[id] = std::nullopt;
    }
    Json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    std::optional<Json> answer;
    if (writeAll(dumpJson(message) + std::string(1, '\0'))) {
        std::unique_lock lock(syncMu_);
        syncCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return syncWaits_[id].has_value(); });
        answer = std::move(syncWaits_[id]);
    }
    std::lock_guard lock(syncMu_);
    syncWaits_.erase(id);
    return answer;
}

void Browser::addSession(const std::string& id, const std::shared_ptr<ChromiumPage::State>& page, bool main) {
    sessions_[id] = Session{page, main};
}

int Browser::livePages() {
    int n = 0;
    for (auto it = pages_.begin(); it != pages_.end();) {
        auto page = it->lock();
        if (!page || page->closed) {
            it = pages_.erase(it);
            continue;
        }
        if ((page->attached || page->attaching) && page->generation == generation_) ++n;
        ++it;
    }
    return n;
}

bool Browser::anyPageBusy() {
    for (const auto& weak : pages_) {
        auto page = weak.lock();
        if (!page || page->closed) continue;
        if (page->framesOutstanding > 0 || page->attaching) return true;
        if (auto* v = page->webView(); v && v->isLoading()) return true;
    }
    return false;
}

void Browser::dispatch(uint64_t generation, Json message) {
    if (generation != generation_) return;
    if (auto id = message.find("id"); id != message.end()) {
        auto it = replies_.find(id->is_number_unsigned() ? id->get<uint64_t>() : 0);
        if (it == replies_.end()) return;
        // Taken out of the map before the call, since a reply may send further commands and so
        // change replies_.
        auto reply = std::move(it->second);
        replies_.erase(it);
        reply(message);
        return;
    }
    const std::string method = message.value("method", "");
    const Json params =
        message.contains("params") && message["params"].is_object() ? message["params"] : Json::object();
    const std::string session = message.contains("sessionId") && message["sessionId"].is_string()
                                    ? message["sessionId"].get<std::string>()
                                    : std::string();
    if (session.empty()) {
        // Windows a page opens are closed at once.
        if (method == "Target.targetCreated") {
            const Json info = params.value("targetInfo", Json::object());
            const std::string opener = info.value("openerId", "");
            if (!opener.empty() && info.value("type", "") == "page") {
                logWarn(kTag, "a page tried to open a window; closed");
                send("Target.closeTarget", {{"targetId", info.value("targetId", "")}}, "");
            }
        }
        return;
    }
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    auto page = it->second.page.lock();
    if (!page) {
        sessions_.erase(it);
        return;
    }
    page->onEvent(method, params, session, it->second.main);
}

void Browser::died(uint64_t generation, const std::string& reason, bool byTheApp) {
    // One death can be reported twice, by the reader at the end of the pipe and by a failed write;
    // the second report finds another generation and does nothing.
    if (generation != generation_ || pid_ <= 0) return;
    if (reason == kStoppedByTheApp)
        logInfo(kTag, "the web engine stopped: {}", reason);
    else
        logError(kTag, "the web engine stopped: {} (its log: {})", reason, log_);
    // The process is gone and pid_ reset before any callback below runs, so a callback that sends
    // again gets the not-running error instead of writing to a dead pipe.
    reap();
    if (!byTheApp) noteDeath(reason);
    // Once the engine gives up, what waits fails with that.
    const std::string why = gaveUpAt_ > 0 ? gaveUpWhy_ : "the web engine stopped: " + reason;
    ++generation_;  // what the old browser still had queued is dropped
    {
        std::lock_guard lock(syncMu_);
        inputsInFlight_.clear();
        pingsOut_.clear();
    }
    // Moved aside so that commands sent by the callbacks below go into a fresh map. Held commands
    // have their replies in here too, so clearing held_ leaves no caller without an answer.
    auto replies = std::move(replies_);
    replies_.clear();
    sessions_.clear();
    held_.clear();
    // The pages first, so a load in flight is theirs to end or to start once more, whatever command
    // of it was still unanswered.
    auto pages = pages_;
    for (const auto& weak : pages) {
        if (auto page = weak.lock(); page && !page->closed) page->terminated(true, why);
    }
    // Has the shape of a protocol error reply, so callers need a single path for a refused command
    // and a dead browser.
    const Json gone = {{"error", {{"code", -32000}, {"message", why}}}};
    for (auto& [id, reply] : replies) reply(gone);
}

void Browser::stop(const std::string& reason) {
    mainThread_.check();
    forgetDeaths();  // the app's own stop: the next load starts a browser at once
    if (pid_ > 0) died(generation_, reason, true);
}

}  // namespace platform::chromium_detail
