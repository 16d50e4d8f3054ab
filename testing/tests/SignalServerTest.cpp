// The loopback signalling server's own behaviours, seen through a plain blocking TCP socket (so
// these tests do not lean on the client they serve to test).
#include "testing/loopback/SignalServer.h"

#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "sdk/mm/signal/kcp/DatagramWarnings.h"
#include "sdk/mm/signal/kcp/UDPSession.h"
#include "sdk/mm/signal/kcp/ikcp.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using orvi::loopback::SignalFrame;
using orvi::loopback::SignalServer;

namespace {

class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { close(fd_); }
    bool connected() const { return connected_; }
    void write(const std::string& bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // The next package, or nothing when none arrives within the time or the server closed.
    std::optional<SignalFrame> read(double timeoutSeconds = 2.0) {
        while (buffer_.size() < 5 || buffer_.size() < 5 + length()) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0) return std::nullopt;
            char chunk[4096];
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                closed_ = true;
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        SignalFrame f{static_cast<uint8_t>(buffer_[0]), buffer_.substr(5, length())};
        buffer_.erase(0, 5 + length());
        return f;
    }
    bool closedByServer(double timeoutSeconds = 2.0) {
        while (!closed_ && read(timeoutSeconds)) {
        }
        return closed_;
    }

private:
    std::size_t length() const {
        const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data());
        return p[1] | p[2] << 8 | p[3] << 16 | static_cast<std::size_t>(p[4]) << 24;
    }
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string buffer_;
};

SignalServer::Options tcpOnly() {
    SignalServer::Options options;
    options.kcp = false;
    options.httpPort = 8080;
    return options;
}

TEST(LoopbackSignalServer, SessionHeartbeatAndSubscribeAnswers) {
    SignalServer server(tcpOnly());
    RawClient client(server.tcpPort());
    ASSERT_TRUE(client.connected());
    auto session = client.read();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->type, 82);
    auto body = platform::parseJson(session->body);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ((*body)["server_ip"], "127.0.0.1");
    EXPECT_EQ((*body)["server_port"], 8080);
    EXPECT_EQ((*body)["session_id"], server.connections().at(0).sessionId);
    EXPECT_FALSE((*body)["session_token"].get<std::string>().empty());

    // A heartbeat written in two pieces is one package, and is answered.
    client.write(std::string("\xFC\0\0", 3));
    client.write(std::string("\0\0", 2));
    auto beat = client.read();
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->type, 252);
    EXPECT_EQ(beat->body, "");
    client.write(SignalServer::frame(81, R"({"client_id":"42"})"));
    auto answer = client.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, 82);
    EXPECT_EQ((*platform::parseJson(answer->body))["client_id"], "42");
    auto received = server.received(server.connections().at(0).id);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].body, R"({"client_id":"42"})");
}

// The session hook runs before the client can learn its session, the open hook after: a room
// that registers the session there finds the client's first call.
TEST(LoopbackSignalServer, SessionHookRunsBeforeTheSessionPackageOpenHookAfter) {
    // Installed before the server listens.
    auto options = tcpOnly();
    options.install = [](SignalServer& server) {
        server.onSession([](SignalServer& s, const SignalServer::Connection& c) {
            s.push(c.id, 90, std::string_view("session"));
        });
        server.onOpen([](SignalServer& s, const SignalServer::Connection& c) {
            s.push(c.id, 91, std::string_view("open"));
        });
    };
    SignalServer server(options);
    RawClient client(server.tcpPort());
    std::vector<int> types;
    while (auto frame = client.read()) {
        types.push_back(frame->type);
        if (types.size() == 3) break;
    }
    EXPECT_EQ(types, (std::vector<int>{90, 82, 91}));
}

TEST(LoopbackSignalServer, SilenceAnswersAndSendsNothing) {
    SignalServer server(tcpOnly());
    RawClient client(server.tcpPort());
    ASSERT_TRUE(client.read());  // session
    auto id = server.connections().at(0).id;
    server.setSilent(true);
    client.write(SignalServer::frame(252, ""));
    EXPECT_FALSE(server.push(id, 102, std::string_view("{}")));
    EXPECT_FALSE(client.read(0.3));
    EXPECT_TRUE(server.waitUntil([&] { return server.receivedCount(252) == 1; }));  // still reading
    server.setSilent(false);
    EXPECT_TRUE(server.push(id, 102, std::string_view(R"({"message":"hi"})")));
    auto chat = client.read();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->type, 102);
}

TEST(LoopbackSignalServer, OversizedClientFrameAndCloseEndTheConnection) {
    SignalServer server(tcpOnly());
    {
        RawClient client(server.tcpPort());
        ASSERT_TRUE(client.read());
        client.write(SignalServer::frameHeader(83, 99996));
        EXPECT_TRUE(client.closedByServer());
    }
    RawClient second(server.tcpPort());
    ASSERT_TRUE(second.read());
    ASSERT_TRUE(server.waitForConnections(2));
    auto id = server.connections().at(1).id;
    server.closeConnection(id);
    EXPECT_TRUE(second.closedByServer());
    EXPECT_TRUE(server.waitUntil([&] { return !server.connection(id)->open; }));
    EXPECT_FALSE(server.push(id, 99, std::string_view("{}")));
}

}  // namespace

namespace {

// A KCP client driven by hand: it is heard only while it keeps updating and writing.
struct KcpClient {
    explicit KcpClient(int port)
        : session(UDPSession::DialWithOptions("127.0.0.1", static_cast<uint16_t>(port), 0, 0)) {}
    ~KcpClient() { UDPSession::Destroy(session); }
    void send(uint8_t type, std::string_view body) {
        auto bytes = SignalServer::frame(type, body);
        session->Write(bytes.data(), bytes.size());
        update();
    }
    void update() {
        session->Update(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count()));
    }
    UDPSession* session;
};

}  // namespace

TEST(LoopbackSignalServer, SilentKcpClientIsEndedBeatingOneStays) {
    SignalServer::Options options;
    options.tcp = false;
    options.kcpIdleSeconds = 0.3;
    SignalServer server(options);
    platform::ScopedLogCapture capture;
    std::vector<SignalServer::ConnectionId> closed;
    std::mutex mu;
    server.onClose([&](SignalServer&, const SignalServer::Connection& c) {
        std::lock_guard lock(mu);
        closed.push_back(c.id);
    });

    KcpClient silent(server.kcpPort()), beating(server.kcpPort());
    silent.send(81, R"({"client_id":"1"})");
    ASSERT_TRUE(server.waitForConnections(1));
    beating.send(81, R"({"client_id":"2"})");
    ASSERT_TRUE(server.waitForConnections(2));
    const auto first = server.connections().at(0).id;

    // The beating client writes a heartbeat every 50 ms for longer than the idle limit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < until) {
        beating.send(0xFC, "");
        silent.update();  // acknowledges, sends nothing new
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(server.waitUntil([&] { return !server.connection(first)->open; }, 2.0));
    std::lock_guard lock(mu);
    EXPECT_EQ(closed, std::vector<SignalServer::ConnectionId>{first});
    EXPECT_TRUE(server.connections().at(1).open);
    // The end is said with its session and its cause: the member's leave follows from it.
    const auto session = server.connection(first)->sessionId;
    std::size_t said = 0;
    for (const auto& line : capture.sink().lines())
        said += line.text.find("(session " + session + ") ends: silence") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

namespace {

TEST(LoopbackSignalServer, KeepsRecentPackagesAndRecentlyClosedConnections) {
    auto options = tcpOnly();
    options.recordedBytesPerConnection = 1200;  // three 300-byte packages with their overhead
    options.keptClosedConnections = 2;
    SignalServer server(options);
    {
        RawClient client(server.tcpPort());
        ASSERT_TRUE(client.read());
        for (int i = 0; i < 10; ++i)
            client.write(SignalServer::frame(83, std::string(299, 'a') + char('0' + i)));
        ASSERT_TRUE(server.waitUntil([&] { return server.receivedCount(83) == 10; }));
        auto received = server.received(server.connections().at(0).id);
        ASSERT_EQ(received.size(), 3u);  // the newest packages within 1200 bytes
        EXPECT_EQ(received.front().body.back(), '7');
        EXPECT_EQ(received.back().body.back(), '9');
    }
    {
        RawClient a(server.tcpPort()), b(server.tcpPort()), c(server.tcpPort());
        ASSERT_TRUE(server.waitForConnections(4));
        a.write(SignalServer::frame(83, "x"));
        ASSERT_TRUE(server.waitUntil([&] { return server.receivedCount(83) == 11; }));
    }
    ASSERT_TRUE(server.waitUntil([&] { return server.connections().size() == 2; }));
    // Every closed connection was reported; only the last two closed stay listed.
    auto listed = server.connections();
    EXPECT_FALSE(listed[0].open);
    EXPECT_FALSE(listed[1].open);
    EXPECT_EQ(server.acceptedCount(), 4u);
    EXPECT_EQ(server.receivedCount(83), 11u);
}

TEST(LoopbackSignalServer, ClientThatNeverReadsIsClosedPastTheOutboundCap) {
    auto options = tcpOnly();
    options.maxOutboundBytes = 256 * 1024;
    SignalServer server(options);
    RawClient client(server.tcpPort());
    ASSERT_TRUE(server.waitForConnections(1));
    const auto id = server.connections().at(0).id;
    const std::string body(16 * 1024, 'p');
    // The kernel's buffers take some megabytes; past them, the queue fills and the connection ends.
    int pushed = 0;
    while (pushed < 4096 && server.push(id, 99, std::string_view(body))) {
        ++pushed;
        if (pushed % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_LT(pushed, 4096);
    EXPECT_TRUE(server.waitUntil([&] { return !server.connection(id)->open; }));
    EXPECT_FALSE(server.push(id, 99, std::string_view("{}")));
}

// Empty packages cost their entries: a heartbeat flood from a client that reads nothing fills
// the record of packages and the queue of answers like large packages would, and each says so
// once. The answers are held back (one write per 10 s) so they queue whatever the kernel buffers.
TEST(LoopbackSignalServer, HeartbeatFloodIsBoundedByItsEntries) {
    auto options = tcpOnly();
    options.recordedBytesPerConnection = 16 * 1024;
    options.maxOutboundBytes = 64 * 1024;
    SignalServer server(options);
    server.splitWrites(1024, 10.0);
    platform::ScopedLogCapture capture;
    RawClient client(server.tcpPort());
    ASSERT_TRUE(server.waitForConnections(1));
    const auto id = server.connections().at(0).id;
    std::string beats;
    for (int i = 0; i < 3000; ++i) beats += SignalServer::frame(0xFC, "");
    client.write(beats);
    ASSERT_TRUE(server.waitUntil([&] { return server.receivedCount(0xFC) == 3000; }));
    // About a thousand answers (64 KB at 69 bytes an entry) close the connection; at 5 bytes an
    // entry 3000 would never have.
    EXPECT_TRUE(server.waitUntil([&] { return !server.connection(id)->open; }));
    EXPECT_LE(server.received(id).size(), 16u * 1024 / 64);
    std::size_t closing = 0, trimming = 0;
    for (const auto& line : capture.sink().lines()) {
        closing += line.text.find("unread: closing it") != std::string::npos;
        trimming += line.text.find("only the newest are kept") != std::string::npos;
    }
    EXPECT_EQ(closing, 1u);
    EXPECT_EQ(trimming, 1u);
}

TEST(LoopbackSignalServer, SilentTcpClientIsClosedBeatingOneStays) {
    auto options = tcpOnly();
    options.tcpIdleSeconds = 0.3;
    SignalServer server(options);
    RawClient silent(server.tcpPort()), beating(server.tcpPort());
    ASSERT_TRUE(server.waitForConnections(2));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < until) {
        beating.write(SignalServer::frame(0xFC, ""));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(silent.closedByServer());
    auto listed = server.connections();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed[0].open);
    EXPECT_TRUE(listed[1].open);
}

// A KCP peer cannot make the listener keep much: a segment longer than the MTU allows makes no
// conversation (KCP would hold it out of order for the conversation's life), and new
// conversations past the limit are ignored, with one line.
TEST(LoopbackSignalServer, KcpPeerCannotMakeTheListenerKeepMuch) {
    SignalServer::Options options;
    options.tcp = false;
    SignalServer server(options);
    platform::ScopedLogCapture capture;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.kcpPort()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // One push segment (sn 5: out of order, so kept and not delivered) of `len` data bytes.
    auto segment = [](uint32_t conv, uint32_t len) {
        std::string d(24 + len, 'x');
        auto put32 = [&](std::size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
        };
        put32(0, conv);
        d[4] = static_cast<char>(orvi::kcp::kCmdPush);
        d[5] = 0;
        d[6] = static_cast<char>(0x80);  // window 128
        d[7] = 0;
        put32(8, 0);
        put32(12, 5);
        put32(16, 0);
        put32(20, len);
        return d;
    };
    auto send = [&](const std::string& d) {
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    };
    send(segment(7, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.acceptedCount(), 0u);

    for (uint32_t conv = 100; conv < 400; ++conv) {
        send(segment(conv, 100));
        if (conv % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(server.waitUntil([&] { return server.acceptedCount() >= 256; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.acceptedCount(), 256u);
    std::size_t refusals = 0;
    for (const auto& line : capture.sink().lines())
        refusals += line.text.find("new ones are ignored") != std::string::npos;
    EXPECT_EQ(refusals, 1u);
    close(fd);
}

TEST(LoopbackSignalServer, KcpSessionTokensAreRandomAndBadDatagramsLogLittle) {
    SignalServer::Options options;
    options.tcp = false;
    SignalServer server(options);
    KcpClient first(server.kcpPort()), second(server.kcpPort());
    first.send(81, R"({"client_id":"1"})");
    second.send(81, R"({"client_id":"2"})");
    ASSERT_TRUE(server.waitForConnections(2));
    auto listed = server.connections();
    for (const auto& c : listed) {
        EXPECT_EQ(c.sessionToken.size(), 32u);
        EXPECT_EQ(c.sessionToken.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_NE(listed[0].sessionToken, listed[1].sessionToken);

    // A flood of datagrams too short to be segments writes a few warnings, not one each.
    platform::ScopedLogCapture capture;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.kcpPort()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 2000; ++i) {
        sendto(fd, "bad", 3, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (i % 200 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::size_t warnings = 0;
    for (const auto& line : capture.sink().lines())
        warnings += line.text.find("shorter than a segment") != std::string::npos;
    EXPECT_GE(warnings, 1u);
    EXPECT_LE(warnings, orvi::kcp::DatagramWarnings::kPerPeriod);
}

}  // namespace
