#include "testing/loopback/HttpServer.h"

#include "platform/core/Log.h"
#include "testing/loopback/HeapTrim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <httplib.h>
#include <list>
#include <map>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
// Debian's cpp-httplib is not built with ThreadSanitizer, so the sanitizer cannot see the
// library's own synchronisation and reports its internal copies as races.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
#endif

namespace orvi::loopback {
namespace {

// Gives access to the listening socket so its backlog can be raised for many parallel clients.
template <class Base>
class ServerCore : public Base {
public:
    using Base::Base;
    int listeningSocket() const { return static_cast<int>(this->svr_sock_); }
};

// Request bodies being received or handled, by every server of the process: the per-request cap
// alone let 12 clients that each sent a body just under it hold 1.5 GB at once. A request whose
// declared body does not fit is answered busy before its body is read; a body alone is always
// let in, so a request within the per-request cap can always be served on a quiet service.
struct BodyBudget {
    std::mutex mu;
    std::size_t limit = HttpServer::kBodiesInFlightBytes;
    std::size_t used = 0;
    std::size_t refused = 0;

    static BodyBudget& shared() {
        static BodyBudget budget;
        return budget;
    }
    bool take(std::size_t bytes) {
        std::lock_guard lock(mu);
        if (used > 0 && used + bytes > limit) {
            ++refused;
            return false;
        }
        used += bytes;
        return true;
    }
    void give(std::size_t bytes) {
        std::lock_guard lock(mu);
        used -= std::min(used, bytes);
    }
};

// What this connection thread holds of the budget for the request it serves. A connection's
// requests run one after another on one thread; the hold ends with the request's log call, at the
// next request of the connection, or when the connection's job ends.
thread_local std::size_t heldBodyBytes = 0;
thread_local bool heldForExpect = false;

void releaseBody() {
    if (heldBodyBytes > 0) BodyBudget::shared().give(heldBodyBytes);
    heldBodyBytes = 0;
    heldForExpect = false;
}

// The bytes a request's body may take: its declared length, or the per-request cap when it is
// sent in chunks (its length is known only at its end).
std::size_t declaredBodyBytes(const httplib::Request& req, std::size_t cap) {
    if (req.has_header("Content-Length")) {
        const std::string text = req.get_header_value("Content-Length");
        std::size_t used = 0;
        unsigned long long n = 0;
        try {
            n = std::stoull(text, &used);
        } catch (const std::exception&) {
            return 0;  // the library refuses it
        }
        return used == text.size() ? static_cast<std::size_t>(std::min<unsigned long long>(n, cap)) : 0;
    }
    return req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos ? cap : 0;
}

// Reserves the request's body; false (and the busy answer set) when the budget is spent.
bool reserveBody(const httplib::Request& req, httplib::Response& res, std::size_t cap) {
    releaseBody();
    const std::size_t bytes = declaredBodyBytes(req, cap);
    if (bytes == 0 || BodyBudget::shared().take(bytes)) {
        heldBodyBytes = bytes;
        return true;
    }
    // Said for the first refusal and every hundredth after it: a flood would fill the log.
    if (const std::size_t refused = HttpServer::bodiesRefused(); refused % 100 == 1)
        platform::logWarn("HttpServer",
                          "busy: a body of {} bytes refused, {} bytes of bodies in flight ({} refused)",
                          bytes, HttpServer::bodiesInFlight(), refused);
    res.status = 503;
    res.set_header("Retry-After", "1");
    res.set_header("Connection", "close");
    res.set_content(R"({"errorcode":503,"errormsg":"服务器繁忙"})", "application/json");
    return false;
}

// The server's connection threads, made as connections need them (up to `max`) instead of all
// at start, and ended after a second without work: a test process runs several servers, and
// making 64 threads each before the first accept took over a second under ThreadSanitizer.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(size_t max) : max_(max) {}

    void enqueue(std::function<void()> fn) override {
        std::list<std::thread> ended;
        {
            std::lock_guard lock(mu_);
            jobs_.push_back(std::move(fn));
            if (jobs_.size() > idle_ && threads_.size() < max_) {
                auto self = threads_.emplace(threads_.end());
                *self = std::thread([this, self] { work(self); });
                fullLogged_ = false;
            } else if (jobs_.size() > idle_ && !fullLogged_) {
                fullLogged_ = true;
                platform::logWarn("HttpServer", "all {} connection threads busy: new connections wait", max_);
            }
            ended.swap(ended_);
        }
        cv_.notify_one();
        for (auto& t : ended) t.join();
    }

    // Runs what is queued, then joins every thread (the accept loop has ended: nothing more comes).
    void shutdown() override {
        std::list<std::thread> all;
        {
            std::lock_guard lock(mu_);
            shutdown_ = true;
        }
        cv_.notify_all();
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [this] { return threads_.empty(); });
            all.swap(ended_);
        }
        for (auto& t : all) t.join();
    }

private:
    void work(std::list<std::thread>::iterator self) {
        std::unique_lock lock(mu_);
        for (;;) {
            ++idle_;
            cv_.wait_for(lock, std::chrono::seconds(1), [this] { return !jobs_.empty() || shutdown_; });
            --idle_;
            if (jobs_.empty()) break;  // shut down, or idle for a second
            auto fn = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fn();
            releaseBody();
            lock.lock();
        }
        ended_.splice(ended_.end(), threads_, self);
        const bool idle = threads_.empty() && !shutdown_;
        cv_.notify_all();
        lock.unlock();
        // The last thread gone idle: freed request memory goes back to the system (memory freed
        // inside a heap is not returned by itself).
        if (idle) trimHeap();
    }

    const size_t max_;
    bool fullLogged_ = false;  // the wait was logged since the pool last grew
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::list<std::thread> threads_;  // running
    std::list<std::thread> ended_;    // returned, to be joined
    size_t idle_ = 0;
    bool shutdown_ = false;
};

// Cuts connections to the server whose first request head is late. The library hands no socket to
// its owner, so the watch finds the server's connections in the kernel's socket tables (local
// address and port = the server's), notes when each was first seen, and shuts down those still
// without a request head past the deadline. A connection has its head once a whole one was seen
// waiting unread in its socket (it is queued behind busy threads, not slow) or its request reached
// routing (which marks its peer port).
//
// The library's threads close their connections whenever they are done, and the descriptor
// numbers are reused at once (for files the test writes, say). So the watch never reads or shuts
// down a descriptor number it listed: it takes a descriptor of its own to the socket
// (pidfd_getfd, a reference the kernel takes atomically), checks that it is the listed socket
// (its inode), and works on that copy, which no other thread can close or reuse.
// One line of the kernel's TCP socket table (/proc/self/net/tcp or tcp6).
struct TcpEntry {
    std::string localAddress;
    int localPort = 0;
    int peerPort = 0;
    unsigned long inode = 0;
};

// The table's addresses are the raw 32-bit words of the address in hexadecimal.
std::string tableAddress(std::string_view hex) {
    char text[INET6_ADDRSTRLEN] = {};
    if (hex.size() == 8) {
        in_addr a{};
        a.s_addr = static_cast<uint32_t>(std::stoul(std::string(hex), nullptr, 16));
        inet_ntop(AF_INET, &a, text, sizeof text);
    } else if (hex.size() == 32) {
        in6_addr a{};
        for (int i = 0; i < 4; ++i) {
            const auto word =
                static_cast<uint32_t>(std::stoul(std::string(hex.substr(i * 8, 8)), nullptr, 16));
            std::memcpy(a.s6_addr + i * 4, &word, 4);
        }
        inet_ntop(AF_INET6, &a, text, sizeof text);
    }
    return text;
}

std::vector<TcpEntry> tcpTable(const char* path) {
    std::vector<TcpEntry> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        char local[64] = {}, peer[64] = {};
        unsigned localPort = 0, peerPort = 0, state = 0;
        unsigned long inode = 0;
        // sl local:port remote:port st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(),
                        " %*d: %63[0-9A-Fa-f]:%x %63[0-9A-Fa-f]:%x %x %*x:%*x %*x:%*x %*x %*u %*u %lu", local,
                        &localPort, peer, &peerPort, &state, &inode) != 6)
            continue;
        out.push_back({tableAddress(local), static_cast<int>(localPort), static_cast<int>(peerPort), inode});
    }
    return out;
}

class HeaderDeadline {
public:
    HeaderDeadline(std::string host, int port, double seconds)
        : host_(std::move(host)), port_(port), seconds_(seconds) {
        thread_ = std::thread([this] { run(); });
    }
    ~HeaderDeadline() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void headArrived(int peerPort) {
        std::lock_guard lock(mu_);
        served_[peerPort] = 0;
    }

private:
    void run() {
        const auto period = std::chrono::duration<double>(std::clamp(seconds_ / 4, 0.01, 0.5));
        const int self = probeHandle();
        if (self < 0)
            platform::logWarn("HttpServer", "no process descriptor ({}): late request heads are not cut",
                              std::strerror(errno));
        std::unique_lock lock(mu_);
        while (!cv_.wait_for(lock, period, [this] { return stopping_; })) {
            if (self < 0) continue;  // no way to reach the sockets safely: nothing is cut
            lock.unlock();
            auto open = connections();
            lock.lock();
            const auto now = std::chrono::steady_clock::now();
            std::map<unsigned long, std::chrono::steady_clock::time_point> seen;
            for (auto& [port, missed] : served_) ++missed;
            for (const auto& socket : open) {
                auto it = seen_.find(socket.inode);
                const auto first = it == seen_.end() ? now : it->second;
                seen[socket.inode] = first;
                if (served_.contains(socket.peerPort)) {
                    served_[socket.peerPort] = 0;
                    continue;
                }
                const bool late = now - first > std::chrono::duration<double>(seconds_);
                if (probe(self, socket, late)) served_[socket.peerPort] = 0;
            }
            seen_.swap(seen);
            // Marks of connections gone for a few rounds are forgotten (one made since the listing
            // above stays until its connection is listed).
            std::erase_if(served_, [](const auto& entry) { return entry.second > 3; });
        }
        probeHandleDone(self);
    }

    // An accepted connection to the server's port, as listed: its socket's inode, its peer port
    // and the descriptor number it had when listed.
    struct Listed {
        unsigned long inode = 0;
        int peerPort = 0;
        int fd = -1;
    };

    // Every accepted connection to the server's port. The kernel's socket tables name them by inode
    // and /proc/self/fd links each descriptor to its inode; the descriptors are only read as links.
    std::vector<Listed> connections() const {
        std::map<unsigned long, int> peerPorts;  // inode → peer port
        for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
            for (const auto& entry : tcpTable(table)) {
                if (entry.localPort == port_ && entry.peerPort != 0 && entry.localAddress == host_)
                    peerPorts[entry.inode] = entry.peerPort;
            }
        }
        std::vector<Listed> out;
        if (peerPorts.empty()) return out;
        // Opened as a descriptor first, so a thread sanitizer sees the descriptor made (it does not
        // for opendir, and would take the closedir for a use of whatever that number was before).
        const int fds = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fds < 0) return out;
        DIR* dir = fdopendir(fds);
        if (dir == nullptr) {
            ::close(fds);
            return out;
        }
        while (auto* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0') continue;
            char link[64] = {};
            const std::string path = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
            unsigned long inode = 0;
            if (n > 0 && std::sscanf(link, "socket:[%lu]", &inode) == 1) {
                if (auto it = peerPorts.find(inode); it != peerPorts.end())
                    out.push_back({inode, it->second, static_cast<int>(fd)});
            }
        }
        closedir(dir);
        return out;
    }

    // The watch's handle to its own process, through which it takes descriptors (-1 if the system
    // has none), and its release.
    static int probeHandle() { return static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)); }
    static void probeHandleDone(int self) {
        if (self >= 0) ::close(self);
    }

    // Looks into the listed socket through a descriptor of the watch's own (pidfd_getfd), taken
    // only when the listed number still holds that socket (its inode): whether a whole request
    // head waits unread in it (the connection is queued behind busy threads, not slow). A late
    // socket without one is shut down, which ends its owner's reads. False when the socket is gone.
    static bool probe(int self, const Listed& socket, bool late) {
        const int own = static_cast<int>(syscall(SYS_pidfd_getfd, self, socket.fd, 0));
        if (own < 0) return false;
        struct stat status {};
        bool head = false;
        if (::fstat(own, &status) == 0 && S_ISSOCK(status.st_mode) && status.st_ino == socket.inode) {
            char bytes[8192];
            const ssize_t n = ::recv(own, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
            head = n > 0 &&
                   std::string_view(bytes, static_cast<size_t>(n)).find("\r\n\r\n") != std::string_view::npos;
            if (!head && late) ::shutdown(own, SHUT_RDWR);
        }
        ::close(own);
        return head;
    }

    const std::string host_;
    const int port_;
    const double seconds_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::map<unsigned long, std::chrono::steady_clock::time_point> seen_;  // inode → first seen
    std::map<int, int> served_;  // peer port with a head → rounds since its connection was listed
    std::thread thread_;
};

bool isConnectionHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

}  // namespace

std::optional<platform::Json> RecordedRequest::json() const {
    platform::JsonParseOptions options;
    options.logErrors = false;
    auto parsed = platform::parseJson(body, options);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

const FormPart* RecordedRequest::part(std::string_view name) const {
    for (const auto& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::string RecordedRequest::queryValue(std::string_view name) const {
    for (const auto& [k, v] : query) {
        if (k == name) return v;
    }
    return {};
}

Reply Reply::json(const platform::Json& value, int status) {
    Reply r;
    r.status = status;
    r.body = value.dump();
    return r;
}

Reply Reply::text(std::string body, std::string contentType, int status) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

Reply Reply::withStatus(int status, std::string body) {
    return text(std::move(body), "text/plain", status);
}

struct HttpServer::Impl {
    struct Route {
        std::string method;
        std::string path;
        bool prefix = false;
        Handler handler;
    };

    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    std::deque<RecordedRequest> recorded;
    size_t recordedBodyBytes = 0;
    size_t requestCount = 0;
    size_t keepRequests = 0;
    size_t keepBodyBytes = 0;
    std::vector<Route> routes;
    bool stopping = false;
    std::unique_ptr<HeaderDeadline> headerDeadline;

    static size_t bodyBytes(const RecordedRequest& r) {
        size_t n = r.body.size();
        for (const auto& p : r.parts) n += p.content.size();
        return n;
    }

    // Under mu.
    void record(RecordedRequest r) {
        recordedBodyBytes += bodyBytes(r);
        recorded.push_back(std::move(r));
        ++requestCount;
        while (recorded.size() > 1 && (recorded.size() > keepRequests || recordedBodyBytes > keepBodyBytes)) {
            recordedBodyBytes -= bodyBytes(recorded.front());
            recorded.pop_front();
        }
    }

    // Waits `seconds`; false when the server stops meanwhile.
    bool pause(double seconds) {
        std::unique_lock lock(mu);
        return !cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
    }

    Handler find(const RecordedRequest& r) {
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            bool methodOk =
                it->method == "*" || it->method == r.method || (it->method == "GET" && r.method == "HEAD");
            bool pathOk = it->prefix ? r.path.rfind(it->path, 0) == 0 : r.path == it->path;
            if (methodOk && pathOk) return it->handler;
        }
        return nullptr;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        for (const auto& [k, v] : req.headers) {
            if (!isConnectionHeader(k)) r.headers.add(k, v);
        }
        r.body = req.body;
        for (const auto& [k, f] : req.files)
            r.parts.push_back(FormPart{f.name, f.filename, f.content_type, f.content});
        for (const auto& [k, v] : req.params) r.query.emplace_back(k, v);
        r.remoteAddress = req.remote_addr;

        Handler handler;
        {
            std::lock_guard lock(mu);
            record(r);
            handler = find(r);
        }
        cv.notify_all();
        Reply reply = handler ? handler(r) : Reply::withStatus(404, "no route");
        if (reply.delaySeconds > 0 && !pause(reply.delaySeconds)) res.set_header("Connection", "close");

        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        res.status = reply.status;
        if (reply.dropMidBody) {
            if (reply.body.empty()) reply.body.assign(64, ' ');
            auto body = std::make_shared<std::string>(std::move(reply.body));
            size_t half = body->size() / 2;
            res.set_content_provider(body->size(), reply.contentType,
                                     [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0 && half > 0) return sink.write(body->data(), half);
                                         return false;  // closes the connection mid-body
                                     });
        } else if (reply.throttleBytes > 0) {
            auto body = std::make_shared<std::string>(std::move(reply.body));
            size_t chunk = reply.throttleBytes;
            double interval = reply.throttleIntervalSeconds;
            res.set_content_provider(
                body->size(), reply.contentType,
                [this, body, chunk, interval](size_t offset, size_t length, httplib::DataSink& sink) {
                    size_t n = std::min(chunk, length);
                    if (!sink.write(body->data() + offset, n)) return false;
                    return offset + n >= body->size() || pause(interval);
                });
        } else {
            // A 200 to a Range request is left to the library, which answers 206 with the bytes asked.
            if (reply.status == 200 && !req.ranges.empty()) res.status = -1;
            res.set_content(reply.body, reply.contentType);
        }
    }
};

HttpServer::HttpServer(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    if (options_.tls) {
        ca_ = std::make_unique<TestCertificateAuthority>();
        ServerIdentity id = ca_->issueServer(options_.tlsNames, {options_.host});
        impl_->server = std::make_unique<ServerCore<httplib::SSLServer>>(id.certificate.get(), id.key.get());
    } else {
        impl_->server = std::make_unique<ServerCore<httplib::Server>>();
    }
    httplib::Server& s = *impl_->server;
    if (!s.is_valid()) throw std::runtime_error("loopback server: invalid set-up");
    size_t threads = options_.threads;
    s.new_task_queue = [threads] { return new GrowingPool(threads); };
    s.set_keep_alive_timeout(options_.keepAliveSeconds);
    s.set_keep_alive_max_count(options_.keepAliveMaxRequests);
    s.set_tcp_nodelay(true);
    s.set_payload_max_length(options_.maxPayloadBytes);
    impl_->keepRequests = options_.recordedRequests;
    impl_->keepBodyBytes = options_.recordedBodyBytes;
    const std::size_t cap = options_.maxPayloadBytes;
    // A client that asks before it sends its body (Expect: 100-continue, as curl does for large
    // ones) hears the busy answer instead of "continue" and sends nothing; another one has its
    // body refused unread.
    s.set_expect_100_continue_handler([cap](const httplib::Request& req, httplib::Response& res) {
        if (!reserveBody(req, res, cap)) return 503;
        heldForExpect = true;
        return 100;
    });
    s.set_pre_routing_handler([impl = impl_.get(), cap](const httplib::Request& req, httplib::Response& res) {
        if (impl->headerDeadline) impl->headerDeadline->headArrived(req.remote_port);
        if (heldForExpect) {
            heldForExpect = false;
        } else if (!reserveBody(req, res, cap)) {
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_logger([](const httplib::Request&, const httplib::Response&) { releaseBody(); });
    httplib::Server::Handler h = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    s.Get(".*", h);
    s.Post(".*", h);
    s.Put(".*", h);
    s.Patch(".*", h);
    s.Delete(".*", h);
    s.Options(".*", h);

    port_ = options_.port > 0 ? (s.bind_to_port(options_.host, options_.port) ? options_.port : -1)
                              : s.bind_to_any_port(options_.host);
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind " + options_.host);
    int fd = options_.tls ? static_cast<ServerCore<httplib::SSLServer>&>(s).listeningSocket()
                          : static_cast<ServerCore<httplib::Server>&>(s).listeningSocket();
    ::listen(fd, 1024);
    if (options_.headerDeadlineSeconds > 0)
        impl_->headerDeadline =
            std::make_unique<HeaderDeadline>(options_.host, port_, options_.headerDeadlineSeconds);
    impl_->listener = std::thread([impl = impl_.get()] { impl->server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!s.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::size_t HttpServer::bodiesInFlight() {
    auto& budget = BodyBudget::shared();
    std::lock_guard lock(budget.mu);
    return budget.used;
}

std::size_t HttpServer::bodiesRefused() {
    auto& budget = BodyBudget::shared();
    std::lock_guard lock(budget.mu);
    return budget.refused;
}

void HttpServer::setBodiesInFlightLimit(std::size_t bytes) {
    auto& budget = BodyBudget::shared();
    std::lock_guard lock(budget.mu);
    budget.limit = bytes;
}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::stop() {
    {
        std::lock_guard lock(impl_->mu);
        if (impl_->stopping) return;
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->server->stop();  // closes the listening socket at once
    if (impl_->listener.joinable()) impl_->listener.join();
    impl_->headerDeadline.reset();
}

std::string HttpServer::baseUrl() const {
    std::string h = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
    return (options_.tls ? "https://" : "http://") + h + ":" + std::to_string(port_);
}

std::string HttpServer::url(std::string_view path) const {
    return baseUrl() + std::string(path);
}

const std::string& HttpServer::caBundlePath() const {
    static const std::string none;
    return ca_ ? ca_->pemPath() : none;
}

void HttpServer::on(std::string method, std::string path, Reply reply) {
    on(std::move(method), std::move(path),
       [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void HttpServer::on(std::string method, std::string path, Handler handler) {
    bool prefix = !path.empty() && path.back() == '*';
    if (prefix) path.pop_back();
    std::lock_guard lock(impl_->mu);
    impl_->routes.push_back(Impl::Route{std::move(method), std::move(path), prefix, std::move(handler)});
}

void HttpServer::serveFile(std::string path, std::string bytes, std::string contentType) {
    Reply r = Reply::text(std::move(bytes), std::move(contentType));
    r.headers.set("Accept-Ranges", "bytes");
    on("GET", std::move(path), std::move(r));
}

std::vector<RecordedRequest> HttpServer::requests() const {
    std::lock_guard lock(impl_->mu);
    return {impl_->recorded.begin(), impl_->recorded.end()};
}

std::vector<RecordedRequest> HttpServer::requestsTo(std::string_view path) const {
    std::lock_guard lock(impl_->mu);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->recorded) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

size_t HttpServer::requestCount() const {
    std::lock_guard lock(impl_->mu);
    return impl_->requestCount;
}

bool HttpServer::waitForRequests(size_t count, double timeoutSeconds) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return impl_->requestCount >= count; });
}

void HttpServer::clearRequests() {
    std::lock_guard lock(impl_->mu);
    impl_->recorded.clear();
    impl_->recordedBodyBytes = 0;
    impl_->requestCount = 0;
}

}  // namespace orvi::loopback
