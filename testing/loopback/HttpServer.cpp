#include "testing/loopback/HttpServer.h"

#include <chrono>
#include <deque>
#include <httplib.h>
#include <list>
#include <stdexcept>
#include <sys/socket.h>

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
            lock.lock();
        }
        ended_.splice(ended_.end(), threads_, self);
        cv_.notify_all();
    }

    const size_t max_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::list<std::thread> threads_;  // running
    std::list<std::thread> ended_;    // returned, to be joined
    size_t idle_ = 0;
    bool shutdown_ = false;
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
    std::vector<RecordedRequest> recorded;
    std::vector<Route> routes;
    bool stopping = false;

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
            recorded.push_back(r);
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
    impl_->listener = std::thread([impl = impl_.get()] { impl->server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!s.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
    return impl_->recorded;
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
    return impl_->recorded.size();
}

bool HttpServer::waitForRequests(size_t count, double timeoutSeconds) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return impl_->recorded.size() >= count; });
}

void HttpServer::clearRequests() {
    std::lock_guard lock(impl_->mu);
    impl_->recorded.clear();
}

}  // namespace orvi::loopback
