/*
 * Runs HTTP requests for many callers on one worker thread that drives libcurl's multi handle. A
 * caller's thread fills a Transfer, puts it in the guarded inbox and wakes the worker; run() takes
 * inbox and cancels in one step, begin() checks the URL and host and sets up an easy handle, and
 * finish() hands the result on. The Transfer is owned by one unique_ptr that moves along this
 * path. An easy handle must leave the multi handle before finish(), because destroying the
 * Transfer resets or frees it. Shutdown uses the same loop and joins the worker before the handles
 * are freed.
 */
#include "platform/net/UrlSession.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/SkippingClock.h"
#include "platform/core/Thread.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"

#include <condition_variable>
#include <curl/curl.h>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <openssl/crypto.h>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kUrlSessionTag = "UrlSession";

// Easy handles kept for reuse once their transfer ends: a new one costs an allocation of several
// kilobytes and its set-up on the path of every request. More than this at once are freed.
constexpr size_t kSpareHandles = 8;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenSSL frees its locks and tables at exit unless told not to; a transfer's completion
        // still running on a worker then (an image stored under its digest, say) would use freed
        // locks. The process's exit frees them anyway.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        // Must come second: where libcurl runs on OpenSSL, its own start-up initialises that
        // library, and the no-atexit option counts only in the first initialisation.
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

// Each line break becomes one space: "a\r\nB: c" turns into "a  B: c" and stays a single header
// line, where the break would have begun a second one.
std::string stripLineBreaks(std::string s) {
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return s;
}

std::string trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// One request from enqueue() to finish(). libcurl keeps raw pointers into it (body, error buffer,
// lists, callback data), so it stays at one heap address and only its unique_ptr moves.
struct Transfer {
    // The worker's spare easy handles, where this one goes back to when the transfer ends.
    std::vector<CURL*>* spareHandles = nullptr;
    uint64_t id = 0;
    UrlRequest request;
    UrlSession::Completion done;
    bool inlineCompletion = false;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* connectTo = nullptr;
    HttpResponse response;
    // -1 is no possible byte count, so the first progress call with a known total is reported even
    // at 0 bytes sent.
    int64_t lastSent = -1;
    int64_t maxResponseBytes = kDefaultMaxResponseBytes;
    bool bodyTooLong = false;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::shared_ptr<DispatchQueue> queue;

    // Runs on the worker once the completion was handed on, so resetting a handle for reuse is off
    // the path of the reply.
    ~Transfer() {
        if (easy != nullptr) {
            // begin() sets spareHandles and runs on the worker, so the list needs no lock. With 8
            // handles already waiting, this one is freed.
            if (spareHandles != nullptr && spareHandles->size() < kSpareHandles) {
                curl_easy_reset(easy);  // drops every option: nothing points at this transfer any more
                spareHandles->push_back(easy);
            } else {
                curl_easy_cleanup(easy);
            }
        }
        // Only after the reset or cleanup above: until then the easy handle points at both lists,
        // which libcurl does not copy.
        if (headerList != nullptr) curl_slist_free_all(headerList);
        if (connectTo != nullptr) curl_slist_free_all(connectTo);
    }
};

// Counts what is held plus the new piece before storing it; exactly the limit still passes. With a
// limit of 10 and 8 bytes held, a piece of 2 is kept and a piece of 3 ends the transfer.
// bodyTooLong tells run() why, since libcurl reports only a write error.
size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // A body without a length (chunked, or closed by the server) is checked as it arrives; a
    // declared length over the limit is refused by libcurl before this (CURLOPT_MAXFILESIZE).
    if (static_cast<int64_t>(t->response.body.size() + size * n) > t->maxResponseBytes) {
        t->bodyTooLong = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    t->response.body.append(data, size * n);
    return size * n;
}

// libcurl calls this once per complete header line, with the line end included and no terminating
// zero. The blank line that closes a header block has no colon and is passed over.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (redirect, 100 Continue): start over.
        t->response.headers = HttpHeaders();
        t->response.reason.clear();
        // The reason follows the second space: in "HTTP/1.1 404 Not Found" the spaces are at 8 and
        // 12, which leaves "Not Found". A status line without a second space leaves the reason
        // empty.
        size_t sp1 = line.find(' ');
        size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 != std::string_view::npos) t->response.reason = trim(line.substr(sp2 + 1));
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        t->response.headers.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * n;
}

// libcurl calls this often, also when nothing more was sent, so a repeated count is dropped.
// ultotal is 0 while there is no known upload size. Returning 0 lets the transfer go on.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request.onUploadProgress && ultotal > 0 && ulnow != t->lastSent) {
        t->lastSent = ulnow;
        // The callback and both numbers are copied into the block, because the transfer may be
        // gone by the time the queue runs it.
        t->queue->async(
            [fn = t->request.onUploadProgress, s = int64_t(ulnow), tot = int64_t(ultotal)] { fn(s, tot); });
    }
    return 0;
}

// Why a request ends before it reaches the network: the URL error code and a detail text.
struct Refusal {
    int code = 0;
    std::string detail;
};

// The host and port of a URL, read the way libcurl will read it.
struct UrlTarget {
    std::string host;  // as written, IPv6 literals in brackets
    std::string port;  // the scheme's default when the URL has none
};

Result<UrlTarget, Refusal> parseTarget(const std::string& url) {
    CURLU* u = curl_url();
    CURLUcode uc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (uc == CURLUE_OK) uc = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    bool webScheme =
        scheme != nullptr && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
    if (uc == CURLUE_OK && !webScheme) uc = CURLUE_UNSUPPORTED_SCHEME;
    if (uc == CURLUE_OK) uc = curl_url_get(u, CURLUPART_HOST, &host, 0);
    if (uc == CURLUE_OK) uc = curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    UrlTarget target{host != nullptr ? host : "", port != nullptr ? port : ""};
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    if (uc == CURLUE_BAD_SCHEME || uc == CURLUE_UNSUPPORTED_SCHEME || uc == CURLUE_NO_SCHEME) {
        return makeErr(Refusal{urlerror::UnsupportedURL, curl_url_strerror(uc)});
    }
    if (uc != CURLUE_OK) return makeErr(Refusal{urlerror::BadURL, curl_url_strerror(uc)});
    return target;
}

// Refuses the request when the network is injected as down or the resolver does not allow the
// host; a host the resolver maps to an address is pinned to it (CURLOPT_CONNECT_TO).
Result<void, Refusal> route(Transfer& t, const UrlTarget& target) {
    Reachability& reach = Reachability::shared();
    if (reach.isInjected() && !reach.flags().reachable) {
        return makeErr(Refusal{urlerror::NotConnectedToInternet, "no network (injected)"});
    }
    // The resolver is asked without IPv6 brackets ("[::1]" becomes "::1"), while target.host keeps
    // them for the entry built below.
    std::string bareHost = target.host;
    if (bareHost.size() > 2 && bareHost.front() == '[' && bareHost.back() == ']') {
        bareHost = bareHost.substr(1, bareHost.size() - 2);
    }
    HostResolver::Answer answer = HostResolver::lookup(bareHost);
    if (answer.kind == HostResolver::Answer::Kind::Unknown) {
        return makeErr(Refusal{urlerror::CannotFindHost, "unknown host " + bareHost});
    }
    if (answer.kind == HostResolver::Answer::Kind::Refused) {
        return makeErr(
            Refusal{urlerror::CannotConnectToHost, "address outside loopback refused: " + bareHost});
    }
    if (answer.kind == HostResolver::Answer::Kind::Address) {
        std::string address =
            answer.address.find(':') != std::string::npos ? "[" + answer.address + "]" : answer.address;
        t.connectTo = curl_slist_append(
            nullptr, (target.host + ":" + target.port + ":" + address + ":" + target.port).c_str());
    }
    return {};
}

// The method and the body; true when the request sends a body.
bool setMethodAndBody(CURL* e, const UrlRequest& req) {
    const std::string& m = req.method;
    bool sendsBody = !req.body.empty() || m == "POST" || m == "PUT" || m == "PATCH";
    if (m == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
        // HEAD has to go through NOBODY: given as a custom method word, libcurl would wait for a
        // body that never comes.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        sendsBody = false;
    } else if (m == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    if (sendsBody) {
        // The size is given separately, so the body may hold zero bytes. libcurl does not copy
        // POSTFIELDS; the pointer stays good because the request lives in the Transfer.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
    }
    return sendsBody;
}

// The request's headers without line breaks; libcurl's own Expect and Content-Type are suppressed
// unless the request sets them.
curl_slist* headerList(const UrlRequest& req, bool sendsBody) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : req.headers) {
        std::string n = stripLineBreaks(name);
        std::string v = stripLineBreaks(value);
        // libcurl's list syntax: "X-A: 1" sends a value and "X-A;" sends the header with an empty
        // one, while "X-A:" removes a header libcurl would add itself, which the two lines below
        // use.
        list = curl_slist_append(list, (v.empty() ? n + ";" : n + ": " + v).c_str());
    }
    if (!req.headers.has("Expect")) list = curl_slist_append(list, "Expect:");
    // Without this libcurl labels the body application/x-www-form-urlencoded.
    if (sendsBody && !req.headers.has("Content-Type")) list = curl_slist_append(list, "Content-Type:");
    return list;
}

// Makes the transfer's easy handle: http(s) only, no proxy, no signals, redirects followed, the
// total time-out, the body and header sinks, upload progress, the pinned address and the CA bundle
// of the settings.
void configureTransfer(Transfer& t) {
    const UrlRequest& req = t.request;
    CURL* e = nullptr;
    if (t.spareHandles != nullptr && !t.spareHandles->empty()) {
        e = t.spareHandles->back();  // reset when it was put back
        t.spareHandles->pop_back();
    } else {
        e = curl_easy_init();
    }
    t.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    // Whole milliseconds: 2.5 s gives 2500, and zero or less gives 60000. A value such as 0.0004 s
    // would be cut to 0, which libcurl does not take as a short time-out, hence the floor of 1
    // below.
    long timeoutMs = static_cast<long>((req.timeoutSeconds > 0 ? req.timeoutSeconds : 60.0) * 1000.0);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, timeoutMs));
    // Set as well because libcurl's own connect limit is 300 s; a request allowed 400 s would
    // otherwise end early while still connecting.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, timeoutMs));
    // The request's limit comes first, then the setting, then the constant. The second test
    // catches a setting of 0 or less, with which onBody() would refuse any body at all.
    int64_t maxBody = req.maxResponseBytes > 0
                          ? req.maxResponseBytes
                          : Settings::shared().integer("net", "maxResponseBytes", kDefaultMaxResponseBytes);
    t.maxResponseBytes = maxBody > 0 ? maxBody : kDefaultMaxResponseBytes;
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    if (req.onUploadProgress) {
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    }
    if (t.connectTo != nullptr) curl_easy_setopt(e, CURLOPT_CONNECT_TO, t.connectTo);

    std::string caBundle = Settings::shared().string("net", "caBundle");
    if (!caBundle.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, caBundle.c_str());
        // Clears libcurl's default certificate directory, so the named bundle is the only source
        // of CA certificates.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }

    // setMethodAndBody() runs first, as the argument: its answer decides whether Content-Type has
    // to be suppressed. The list is stored in the transfer because libcurl reads it while the
    // transfer runs.
    t.headerList = headerList(req, setMethodAndBody(e, req));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
}

}  // namespace

// Codes not listed become Unknown, among them CURLE_WRITE_ERROR, which onBody() provokes for a
// body over the limit; run() therefore tests bodyTooLong before it uses this result.
int urlErrorForCurlCode(int code) {
    switch (static_cast<CURLcode>(code)) {
        case CURLE_OK:
            return 0;
        case CURLE_OPERATION_TIMEDOUT:
            return urlerror::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return urlerror::CannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return urlerror::CannotConnectToHost;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return urlerror::NetworkConnectionLost;
        case CURLE_URL_MALFORMAT:
            return urlerror::BadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return urlerror::UnsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS:
            return urlerror::HTTPTooManyRedirects;
        case CURLE_PEER_FAILED_VERIFICATION:
            return urlerror::ServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return urlerror::SecureConnectionFailed;
        case CURLE_WEIRD_SERVER_REPLY:
            return urlerror::CannotParseResponse;
        case CURLE_ABORTED_BY_CALLBACK:
            return urlerror::Cancelled;
        case CURLE_FILESIZE_EXCEEDED:
            return urlerror::DataLengthExceedsMaximum;
        default:
            return urlerror::Unknown;
    }
}

// What the session, its worker and its tasks share. Tasks hold it weakly, so a kept UrlTask does
// not keep it alive. Callers reach the worker through the guarded members and a wake-up, which
// libcurl allows from another thread.
struct UrlTask::Shared {
    UrlSession::Configuration config;
    std::shared_ptr<DispatchQueue> queue;
    CURLM* multi = nullptr;
    std::thread worker;
    std::atomic<uint64_t> nextId{1};
    // A shared_ptr of its own, so a completion still waiting on a queue can count down after the
    // session and this struct are gone.
    std::shared_ptr<std::atomic<size_t>> active = std::make_shared<std::atomic<size_t>>(0);

    std::mutex mu;  // guards the inbox, cancels and stopping
    std::deque<std::unique_ptr<Transfer>> inbox;
    std::vector<uint64_t> cancels;
    bool stopping = false;

    // Worker thread only.
    std::map<uint64_t, std::unique_ptr<Transfer>> running;
    std::vector<CURL*> spareHandles;
    // The last URL parsed well (none at first), and what it names: a client mostly calls few URLs.
    std::optional<std::string> lastUrl;
    UrlTarget lastTarget;

    void wake() { curl_multi_wakeup(multi); }
    void run();
    void begin(std::unique_ptr<Transfer> t);
    void finish(std::unique_ptr<Transfer> t, UrlResult result);
    void fail(std::unique_ptr<Transfer> t, int code, std::string detail = {}) {
        NetError e = NetError::make(code, std::move(detail));
        e.url = t->request.url;
        finish(std::move(t), makeErr(std::move(e)));
    }
};

// Only records the id, since the worker alone may touch the handles. Once the session is gone this
// does nothing.
void UrlTask::cancel() {
    if (auto s = session_.lock()) {
        {
            std::lock_guard lock(s->mu);
            s->cancels.push_back(id_);
        }
        s->wake();
    }
}

// The last stop of each transfer. done runs before the count goes down, so activeCount() called
// inside it still includes this request; RealWork::end() pairs with begin() in enqueue(). The
// Transfer is destroyed on the way out and gives its easy handle back.
void UrlTask::Shared::finish(std::unique_ptr<Transfer> t, UrlResult result) {
    if (t->inlineCompletion) {
        t->done(std::move(result));
        active->fetch_sub(1);
        RealWork::end();
        return;
    }
    t->queue->async([count = active, done = std::move(t->done), result = std::move(result)]() mutable {
        done(std::move(result));
        count->fetch_sub(1);
        RealWork::end();
    });
}

void UrlTask::Shared::begin(std::unique_ptr<Transfer> t) {
    t->spareHandles = &spareHandles;
    // The empty optional differs from any string, so the first request is parsed. Only the parsing
    // is cached: route() below still asks about network and host for each request.
    if (t->request.url != lastUrl) {
        auto target = parseTarget(t->request.url);
        if (!target) return fail(std::move(t), target.error().code, target.error().detail);
        lastUrl = t->request.url;
        lastTarget = std::move(target).value();
    }
    if (auto routed = route(*t, lastTarget); !routed) {
        return fail(std::move(t), routed.error().code, routed.error().detail);
    }
    configureTransfer(*t);
    // From here until curl_multi_remove_handle() libcurl uses the handle. running holds exactly
    // the transfers added here, which run() relies on when it looks one up without a check.
    CURLMcode mc = curl_multi_add_handle(multi, t->easy);
    if (mc != CURLM_OK) return fail(std::move(t), urlerror::Unknown, curl_multi_strerror(mc));
    running.emplace(t->id, std::move(t));
}

void UrlTask::Shared::run() {
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> incoming;
        std::vector<uint64_t> cancelled;
        bool stop;
        {
            // The lock covers only the swaps, so callers do not wait for a transfer's set-up and
            // no completion runs under it.
            std::lock_guard lock(mu);
            incoming.swap(inbox);
            cancelled.swap(cancels);
            stop = stopping;
        }
        // New transfers go before cancels: a caller gets the task only after its transfer is in
        // the inbox, so a cancel taken in this round finds the transfer already started.
        for (auto& t : incoming) {
            if (stop) {
                fail(std::move(t), urlerror::Cancelled);
            } else {
                begin(std::move(t));
            }
        }
        for (uint64_t id : cancelled) {
            auto it = running.find(id);
            // The transfer has already ended, was refused in begin() or was cancelled twice; its
            // completion has been handed on.
            if (it == running.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi, t->easy);
            fail(std::move(t), urlerror::Cancelled);
        }
        if (stop) {
            for (auto& [id, t] : running) {
                curl_multi_remove_handle(multi, t->easy);
                fail(std::move(t), urlerror::Cancelled);
            }
            running.clear();
            return;
        }

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
            // Copied now, because msg is no longer valid once the handle is removed from the multi
            // handle.
            CURLcode rc = msg->data.result;
            auto it = running.find(raw->id);
            std::unique_ptr<Transfer> t = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi, t->easy);
            if (rc == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                char* effective = nullptr;
                curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
                t->response.status = static_cast<int>(status);
                // The URL after redirects. The string belongs to the easy handle, so it is copied
                // before finish() lets that handle go.
                t->response.url = effective != nullptr ? effective : t->request.url;
                HttpResponse response = std::move(t->response);
                finish(std::move(t), UrlResult(std::move(response)));
                continue;
            }
            int code = t->bodyTooLong ? urlerror::DataLengthExceedsMaximum : urlErrorForCurlCode(rc);
            // With the network down, an unknown host or a failed connection is only a symptom, so
            // both are reported as no connection; other codes, such as TimedOut, stay as they are.
            if ((code == urlerror::CannotFindHost || code == urlerror::CannotConnectToHost) &&
                !Reachability::shared().flags().reachable) {
                code = urlerror::NotConnectedToInternet;
            }
            // The most exact text comes first: the limit, then libcurl's message for this
            // transfer, then the general text of the code. errbuf starts zeroed, so an empty one
            // means libcurl wrote nothing.
            std::string detail = t->bodyTooLong ? fmt::format("reply body over {} bytes", t->maxResponseBytes)
                                 : t->errbuf[0] != '\0' ? std::string(t->errbuf)
                                                        : std::string(curl_easy_strerror(rc));
            logDebug(kUrlSessionTag, "{} {} failed: {} ({})", t->request.method, t->request.url, detail,
                     code);
            fail(std::move(t), code, std::move(detail));
        }
        int fds = 0;
        // Sleeps until a socket is ready, a libcurl timer is due, a second has passed or wake() is
        // called. A wake-up sent before the poll makes it return at once, so work queued since the
        // swap above is not left waiting.
        curl_multi_poll(multi, nullptr, 0, 1000, &fds);
    }
}

// The worker starts last, because run() uses the multi handle and the queue at once. It gets a
// plain pointer, which holds because the destructor joins it before releasing shared_.
UrlSession::UrlSession(Configuration config) : shared_(std::make_shared<UrlTask::Shared>()) {
    globalInit();
    shared_->config = std::move(config);
    shared_->queue = DispatchQueue::createSerial(shared_->config.label + ".callbacks");
    shared_->multi = curl_multi_init();
    curl_multi_setopt(shared_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, shared_->config.maxConnectionsPerHost);
    auto* s = shared_.get();
    s->worker = startThread(shared_->config.label, [s] { s->run(); });
}

// Once joined, the worker has failed whatever was left and no longer uses the curl handles, so
// they can be freed here. Completions already handed to a queue may run later; they hold the
// counter, not the session.
UrlSession::~UrlSession() {
    {
        std::lock_guard lock(shared_->mu);
        shared_->stopping = true;
    }
    shared_->wake();
    shared_->worker.join();
    for (CURL* e : shared_->spareHandles) curl_easy_cleanup(e);
    shared_->spareHandles.clear();
    curl_multi_cleanup(shared_->multi);
    shared_->multi = nullptr;
}

std::shared_ptr<UrlSession> UrlSession::create(Configuration config) {
    return std::shared_ptr<UrlSession>(new UrlSession(std::move(config)));
}

std::shared_ptr<UrlSession> UrlSession::shared() {
    // The pointer is never deleted, so no destructor joins the worker during static destruction.
    // Initialisation of a local static is thread-safe: two first callers get the same session.
    static auto* session = new std::shared_ptr<UrlSession>(create(Configuration{"UrlSession.shared", 6}));
    return *session;
}

std::shared_ptr<UrlTask> UrlSession::enqueue(UrlRequest request, Completion done, bool inlineCompletion,
                                             std::shared_ptr<DispatchQueue> queue) {
    auto t = std::make_unique<Transfer>();
    t->id = shared_->nextId.fetch_add(1);
    t->request = std::move(request);
    t->done = std::move(done);
    t->inlineCompletion = inlineCompletion;
    t->queue = queue ? std::move(queue) : shared_->queue;
    auto task = std::shared_ptr<UrlTask>(new UrlTask(t->id, shared_));
    // Counted before the push: a worker that finished the request first would take the count below
    // zero, and a size_t would wrap.
    shared_->active->fetch_add(1);
    RealWork::begin();  // until the completion has run: a skipping clock keeps real time meanwhile
    {
        std::lock_guard lock(shared_->mu);
        shared_->inbox.push_back(std::move(t));
    }
    shared_->wake();
    return task;
}

std::shared_ptr<UrlTask> UrlSession::start(UrlRequest request, Completion done) {
    return enqueue(std::move(request), std::move(done), false, nullptr);
}

std::shared_ptr<UrlTask> UrlSession::start(UrlRequest request, std::shared_ptr<DispatchQueue> queue,
                                           Completion done) {
    return enqueue(std::move(request), std::move(done), false, std::move(queue));
}

UrlResult UrlSession::sendSync(UrlRequest request) {
    // The worker fulfils the promise itself, without a queue, so this also works when called on
    // callbackQueue(), which is blocked meanwhile. The promise is held by shared_ptr because
    // std::function needs a copyable callable.
    auto promise = std::make_shared<std::promise<UrlResult>>();
    auto future = promise->get_future();
    enqueue(
        std::move(request), [promise](UrlResult r) { promise->set_value(std::move(r)); }, true, nullptr);
    return future.get();
}

const std::shared_ptr<DispatchQueue>& UrlSession::callbackQueue() const {
    return shared_->queue;
}

size_t UrlSession::activeCount() const {
    return shared_->active->load();
}

}  // namespace platform
