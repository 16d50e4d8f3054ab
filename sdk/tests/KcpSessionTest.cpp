// The UDP session layer over loopback: dialling, messages of 1 to 100000 bytes through a relay
// that drops, duplicates and reorders datagrams, rejected datagrams, the listener's routing and
// closing, DSCP, and the conversation number's random source.
#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/UDPSession.h"
#include "sdk/tests/KcpTestSupport.h"
#include "testing/loopback/UDPListener.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orvi::test;
using orvi::UDPListener;
using orvi::kcp::SocketAddress;
using orvi::kcp::UdpSocket;

namespace {

// Sessions made by the dialling call are released through Destroy. unique_ptr doesn't call the
// deleter for a null pointer, so a failed dial needs no special handling.
struct SessionRelease {
    void operator()(UDPSession* s) const { UDPSession::Destroy(s); }
};
using SessionPtr = std::unique_ptr<UDPSession, SessionRelease>;

// Milliseconds of the monotonic clock, cut to 32 bits. The value wraps after about 49.7 days, so
// it is only good for the wrap-aware time differences KCP works with.
uint32_t nowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The settings the signalling client applies to every session.
void applyClientSettings(UDPSession& s) {
    // No-delay mode, a flush interval of 10 ms, fast resend after two later acknowledgements, and
    // no congestion window.
    ikcp_nodelay(s.kcp(), 1, 10, 2, 1);
    ikcp_wndsize(s.kcp(), 1000, 1000);
    // The 24-byte segment header leaves 1200 - 24 = 1176 payload bytes per segment. The message
    // sizes in the tests below are chosen around this number and must change with it.
    ikcp_setmtu(s.kcp(), 1200);
    // Message mode keeps the boundaries between writes, which the tests rely on when they compare
    // whole messages.
    s.SetStreamMode(false);
}

// Returns an empty pointer when dialling is refused, so callers assert on it before use. The
// settings go on before any data is written.
SessionPtr dial(const char* ip, uint16_t port) {
    SessionPtr s(UDPSession::DialWithOptions(ip, port, 0, 0));
    if (s) applyClientSettings(*s);
    return s;
}

// Waits at most 1 ms and ignores the result: the callers' loops must keep turning even when
// nothing arrives, because resends are driven by time through Update.
void waitReadable(std::initializer_list<int> fds) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    ::poll(p.data(), p.size(), 1);
}

// The index shifts every byte, so two messages of one test never match. The i / 251 term breaks
// the 256-byte period of i * 131, so losing or repeating a 256-byte stretch shows up too. For
// index 2, byte 0 is 34 and byte 251 is (32881 + 34 + 1) & 0xff = 148.
std::string message(size_t n, size_t index) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + index * 17 + i / 251) & 0xff);
    return s;
}

// Sits between a client and a server and forwards datagrams both ways, dropping, duplicating and
// holding back (to deliver after the next one) the given percentages, decided by a seeded source.
class LossyRelay {
public:
    // Percentages of a single draw from 0 to 99, taken in this order, so their sum must not exceed
    // 100.
    struct Faults {
        int drop, duplicate, reorder;
    };

    LossyRelay(const SocketAddress& server, uint32_t seed, Faults faults)
        : front_(*UdpSocket::bindTo(*SocketAddress::parse("127.0.0.1", 0))),
          back_(*UdpSocket::connectTo(server)),
          random_(seed),
          faults_(faults) {}

    // The socket is bound to port 0, so the system picks the port and it has to be read back here.
    uint16_t port() const { return front_.localAddress()->port(); }
    int frontFd() const { return front_.fd(); }
    int backFd() const { return back_.fd(); }

    // Empties both sockets, client side first. Each loop ends only when a receive call fails, so
    // both sockets must be non-blocking.
    void pump() {
        char buf[65536];
        for (;;) {
            SocketAddress from;
            // recvfrom reads the length as the room available and overwrites it with the size of
            // the address, so it is set again for each datagram.
            from.length = sizeof(from.storage);
            const ssize_t n = ::recvfrom(front_.fd(), buf, sizeof(buf), 0, from.get(), &from.length);
            if (n < 0) break;
            // Answers go to whoever sent last on the front socket, so the relay serves one client
            // at a time.
            client_ = from;
            forward(true, Bytes(buf, buf + n));
        }
        for (;;) {
            const ssize_t n = ::recv(back_.fd(), buf, sizeof(buf), 0);
            if (n < 0) break;
            forward(false, Bytes(buf, buf + n));
        }
    }

    // A duplicated datagram adds two to forwarded but one to duplicated; a held one counts as
    // forwarded only once it is released.
    int forwarded = 0, dropped = 0, duplicated = 0, reordered = 0;

private:
    void deliver(bool toServer, const Bytes& d) {
        ++forwarded;
        if (toServer)
            ::send(back_.fd(), d.data(), d.size(), 0);
        else if (client_)
            ::sendto(front_.fd(), d.data(), d.size(), 0, client_->get(), client_->length);
    }
    // One draw decides the fate of a datagram. With {15, 10, 15}, 0 to 14 drops, 15 to 24
    // duplicates, 25 to 39 holds back and the rest passes. A draw of 30 becomes 15 after the drop
    // share, is not below 10, and 15 - 10 = 5 is below 15, so the datagram is held if the slot is
    // free.
    void forward(bool toServer, Bytes d) {
        int r = static_cast<int>(random_() % 100);
        // Each direction has its own slot, so traffic one way never releases a datagram going the
        // other way.
        auto& held = held_[toServer ? 1 : 0];
        if (r < faults_.drop) {
            ++dropped;
            return;
        }
        r -= faults_.drop;
        if (r < faults_.duplicate) {
            ++duplicated;
            deliver(toServer, d);
            deliver(toServer, d);
        } else if (r - faults_.duplicate < faults_.reorder && !held) {
            // With the slot already taken, the datagram falls through to plain delivery instead,
            // so a held one is never overwritten.
            ++reordered;
            held = std::move(d);
            return;
        } else {
            deliver(toServer, d);
        }
        // Reached only after a delivery: if A is held and B passes, the receiver sees B, then A. A
        // dropped datagram returns earlier and leaves A waiting.
        if (held) {
            deliver(toServer, *held);
            held.reset();
        }
    }

    UdpSocket front_, back_;
    // Empty until the client has sent something; before that there is no address to answer to.
    std::optional<SocketAddress> client_;
    std::mt19937 random_;
    Faults faults_;
    // Index 1 holds a datagram on its way to the server, index 0 one on its way to the client.
    std::optional<Bytes> held_[2];
};

TEST(KcpSession, MessagesArriveWholeAndInOrderThroughALossyRelay) {
    auto listener = UDPListener::Listen("127.0.0.1", 0, applyClientSettings);
    ASSERT_TRUE(listener);
    LossyRelay relay(listener->localAddress(), 20240501, {15, 10, 15});
    auto client = dial("127.0.0.1", relay.port());
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->SetDSCP(46));

    // Sizes sit on both sides of the segment edges: 1176 bytes fill one segment, 1177 need two,
    // 2352 fill two and 2353 need three. The largest, 100000 bytes, takes 86 segments, within the
    // 127 a message may have.
    std::vector<size_t> sizes = {1,    2,    3,    24,    1175,  1176,  1177,
                                 2352, 2353, 4096, 10000, 65535, 99999, 100000};
    // A fixed seed gives the same twelve extra sizes on each run with the same library.
    std::mt19937 pick(7);
    for (int i = 0; i < 12; ++i) sizes.push_back(1 + pick() % 100000);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string m = message(sizes[i], i);
        ASSERT_EQ(client->Write(m.data(), m.size()), static_cast<ssize_t>(m.size()));
    }

    // The server echoes every message; the client reads in 4096-byte pieces, which never run
    // from one message into the next.
    std::shared_ptr<UDPSession> server;
    // As large as the biggest message, so one read takes a whole message and the echo keeps its
    // boundaries.
    std::vector<char> serverBuf(100000);
    size_t received = 0;
    std::string current;
    char piece[4096];
    const auto start = std::chrono::steady_clock::now();
    // The time limit turns a stalled transfer into a failed count below instead of an endless
    // loop.
    while (received < sizes.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        waitReadable({client->fd(), relay.frontFd(), relay.backFd(), listener->fd()});
        const uint32_t now = nowMs();
        relay.pump();
        listener->Update(now);
        if (!server) server = listener->Accept();
        if (server) {
            for (ssize_t n = server->Read(serverBuf.data(), serverBuf.size()); n > 0;
                 n = server->Read(serverBuf.data(), serverBuf.size())) {
                ASSERT_EQ(server->Write(serverBuf.data(), static_cast<size_t>(n)), n);
            }
        }
        // A second pass carries what the server side sent in this round, so the client can see it
        // in the update that follows.
        relay.pump();
        client->Update(now);
        for (ssize_t n = client->Read(piece, sizeof(piece)); n > 0; n = client->Read(piece, sizeof(piece))) {
            ASSERT_LT(received, sizes.size());
            current.append(piece, static_cast<size_t>(n));
            // A 10000-byte message arrives as 4096, 4096 and 1808 bytes. If the last read also
            // took bytes of the next message, the total would pass the expected size.
            ASSERT_LE(current.size(), sizes[received]) << "a read ran into the next message";
            if (current.size() == sizes[received]) {
                ASSERT_EQ(current, message(sizes[received], received)) << "message " << received;
                current.clear();
                ++received;
            }
        }
    }
    EXPECT_EQ(received, sizes.size());
    // Duplicated and reordered datagrams of one conversation must not open further sessions.
    EXPECT_EQ(listener->sessionCount(), 1u);
    // The relay did its damage in both directions.
    EXPECT_GT(relay.dropped, 50);
    EXPECT_GT(relay.duplicated, 50);
    EXPECT_GT(relay.reordered, 50);
    // Loss, duplication and reordering leave each datagram well formed, so none may count as
    // rejected.
    EXPECT_EQ(client->rejectedDatagrams(), 0u);
}

TEST(KcpSession, DialRefusesWhatItCannotUse) {
    struct Case {
        const char* ip;
        size_t data, parity;
    };
    const Case cases[] = {
        {"localhost", 0, 0},    // names are not resolved here
        {"127.0.0.256", 0, 0},  // not a literal
        {"", 0, 0},
        {"::1::2", 0, 0},
        {"127.0.0.1", 10, 3},  // forward error correction
        {"127.0.0.1", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        EXPECT_EQ(UDPSession::DialWithOptions(c.ip, 4000, c.data, c.parity), nullptr);
    }
    EXPECT_EQ(UDPSession::DialWithOptions(nullptr, 4000, 0, 0), nullptr);
    EXPECT_EQ(UDPListener::Listen("not an address", 0), nullptr);
}

TEST(KcpSession, Ipv6LiteralAndDscp) {
    auto listener = UDPListener::Listen("::1", 0, applyClientSettings);
    if (!listener) GTEST_SKIP() << "no IPv6 loopback";
    auto client = dial("::1", listener->port());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->peer().toString(), "[::1]:" + std::to_string(listener->port()));
    ASSERT_TRUE(client->SetDSCP(46));
    int tclass = 0;
    socklen_t len = sizeof(tclass);
    ASSERT_EQ(::getsockopt(client->fd(), IPPROTO_IPV6, IPV6_TCLASS, &tclass, &len), 0);
    // The DSCP value fills the upper six bits of the traffic class byte: 46 << 2 = 184. Six bits
    // end at 63, which is why 64 is refused below.
    EXPECT_EQ(tclass, 184);
    EXPECT_FALSE(client->SetDSCP(64));

    // Connecting a UDP socket only fixes its peer address, so no listener is needed to check the
    // option.
    auto v4 = dial("127.0.0.1", 9);
    ASSERT_TRUE(v4);
    ASSERT_TRUE(v4->SetDSCP(46));
    int tos = 0;
    len = sizeof(tos);
    ASSERT_EQ(::getsockopt(v4->fd(), IPPROTO_IP, IP_TOS, &tos, &len), 0);
    EXPECT_EQ(tos, 184);

    ASSERT_EQ(client->Write("ping", 4), 4);
    std::shared_ptr<UDPSession> server;
    char buf[16];
    ssize_t n = 0;
    for (int i = 0; i < 2000 && n == 0; ++i) {
        waitReadable({client->fd(), listener->fd()});
        client->Update(nowMs());
        listener->Update(nowMs());
        if (!server) server = listener->Accept();
        if (server) n = server->Read(buf, sizeof(buf));
    }
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    // KCP has no handshake to agree on a number: both ends must use the same one.
    EXPECT_EQ(server->conv(), client->conv());
}

// A burst of a whole receive window (1000 datagrams of 1200 bytes) sent while nobody reads: the
// system's default buffer (about 200 KB) holds some 90 of them, the session's read buffer all.
TEST(KcpSession, ReadBufferHoldsAWindowSentWhileNobodyReads) {
    // Stays 0 when the limit cannot be read, which skips the test. A request above this limit
    // would be cut down silently, and the count at the end would then measure the system's
    // setting.
    int rmemMax = 0;
    if (FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(f, "%d", &rmemMax) != 1) rmemMax = 0;
        std::fclose(f);
    }
    if (rmemMax < (2 << 20)) GTEST_SKIP() << "the system caps receive buffers at " << rmemMax << " bytes";
    auto peer = UdpSocket::bindTo(*SocketAddress::parse("127.0.0.1", 0));
    ASSERT_TRUE(peer);
    auto client = dial("127.0.0.1", peer->localAddress()->port());
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->SetReadBuffer(2 << 20));
    // The client's port was chosen by the system, so it is looked up to give the peer a
    // destination.
    SocketAddress local;
    local.length = sizeof(local.storage);
    ASSERT_EQ(::getsockname(client->fd(), local.get(), &local.length), 0);
    const std::string datagram(1200, 'd');
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(::sendto(peer->fd(), datagram.data(), datagram.size(), 0, local.get(), local.length), 1200);
    // Reads straight from the socket, past the session, to count what the kernel kept.
    // MSG_DONTWAIT ends the loop once the buffer is empty.
    int held = 0;
    char buf[2048];
    while (::recv(client->fd(), buf, sizeof(buf), MSG_DONTWAIT) > 0) ++held;
    EXPECT_EQ(held, 1000);
}

TEST(KcpSession, ReadAndWriteEdges) {
    auto client = dial("127.0.0.1", 9);
    ASSERT_TRUE(client);
    char buf[8];
    EXPECT_EQ(client->Read(buf, sizeof(buf)), 0);  // nothing waits
    EXPECT_EQ(client->Read(nullptr, 8), -1);
    EXPECT_EQ(client->Write("x", 0), 0);
    EXPECT_EQ(ikcp_waitsnd(client->kcp()), 0);
    // One segment over the limit of 127 per message. Taking off 1176 bytes leaves exactly 127
    // segments, which is accepted.
    const std::string big(128 * 1176, 'x');  // 128 segments of the 1200-byte MTU
    EXPECT_LT(client->Write(big.data(), big.size()), 0);
    EXPECT_EQ(client->Write(big.data(), big.size() - 1176), static_cast<ssize_t>(big.size() - 1176));
    // Nothing listens on the discard port: refusals reported by the system do not hurt.
    for (int i = 0; i < 5; ++i) client->Update(nowMs());
    EXPECT_EQ(client->Read(buf, sizeof(buf)), 0);
}

TEST(KcpSession, ForeignAndBrokenDatagramsAreRejectedWithALogLine) {
    platform::ScopedLogCapture log;
    auto raw = UdpSocket::bindTo(*SocketAddress::parse("127.0.0.1", 0));
    ASSERT_TRUE(raw);
    auto client = dial("127.0.0.1", raw->localAddress()->port());
    ASSERT_TRUE(client);
    ASSERT_EQ(client->Write("hello", 5), 5);
    client->Update(nowMs());

    // The first datagram is caught on a plain socket because it reveals the client's address and
    // conversation number, both needed to compose replies.
    char buf[2048];
    SocketAddress from;
    from.length = sizeof(from.storage);
    ssize_t n = -1;
    for (int i = 0; i < 1000 && n < 0; ++i) {
        waitReadable({raw->fd()});
        n = ::recvfrom(raw->fd(), buf, sizeof(buf), 0, from.get(), &from.length);
    }
    ASSERT_GT(n, 0);
    const auto segs = parse(Bytes(buf, buf + n));
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].payload, "hello");
    const uint32_t conv = segs[0].conv;
    EXPECT_EQ(conv, client->conv());

    auto reply = [&](const Bytes& d) { ::sendto(raw->fd(), d.data(), d.size(), 0, from.get(), from.length); };
    // Another conversation's number, then 10 bytes, too few for the 24-byte header, then a
    // three-byte payload put through withLength with 10. Each must raise the rejected count by
    // one.
    reply(segment(conv + 1, 81, 0, 128, 0, 0, 0, "foreign"));
    reply(Bytes(10, '\x01'));
    reply(withLength(segment(conv, 81, 0, 128, 0, 0, 0, "abc"), 10));
    // A well-formed answer from a peer of our own making: ack of "hello" and a message.
    reply(concat({segment(conv, 82, 0, 128, segs[0].ts, 0, 1), segment(conv, 81, 0, 128, 5, 0, 1, "hi")}));
    for (int i = 0; i < 100 && client->rejectedDatagrams() < 3; ++i) {
        waitReadable({client->fd()});
        client->Update(nowMs());
    }
    EXPECT_EQ(client->rejectedDatagrams(), 3u);
    EXPECT_TRUE(log.contains("rejected"));
    // The acknowledgement of "hello" took effect despite the rejected datagrams sent before it.
    EXPECT_EQ(ikcp_waitsnd(client->kcp()), 0);
    ssize_t got = 0;
    for (int i = 0; i < 100 && got == 0; ++i) {
        client->Update(nowMs());
        got = client->Read(buf, sizeof(buf));
    }
    ASSERT_EQ(got, 2);
    EXPECT_EQ(std::string(buf, 2), "hi");
}

TEST(KcpSession, ListenerSeparatesConversationsAndForgetsClosedOnes) {
    auto listener = UDPListener::Listen("127.0.0.1", 0, applyClientSettings);
    ASSERT_TRUE(listener);
    auto one = dial("127.0.0.1", listener->port());
    auto two = dial("127.0.0.1", listener->port());
    ASSERT_TRUE(one && two);
    // The checks below tell the sessions apart by this number alone.
    ASSERT_NE(one->conv(), two->conv());

    // Garbage makes no session.
    auto raw = UdpSocket::connectTo(listener->localAddress());
    ASSERT_TRUE(raw);
    // Shorter than a header, a command outside KCP's 81 to 84, and a full header's worth of zeros,
    // whose command is 0.
    const Bytes junk[] = {Bytes(5, 'x'), segment(77, 99, 0, 0, 0, 0, 0), Bytes(30, '\0')};
    for (const auto& d : junk) ::send(raw->fd(), d.data(), d.size(), 0);

    one->Write("from one", 8);
    two->Write("from two", 8);
    std::vector<std::shared_ptr<UDPSession>> accepted;
    // One round of all three endpoints. New sessions are collected on each call, so an unwanted
    // one would show up in accepted later in the test.
    auto pump = [&] {
        waitReadable({one->fd(), two->fd(), listener->fd()});
        one->Update(nowMs());
        two->Update(nowMs());
        listener->Update(nowMs());
        while (auto s = listener->Accept()) accepted.push_back(s);
    };
    for (int i = 0; i < 2000 && accepted.size() < 2; ++i) pump();
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(listener->sessionCount(), 2u);
    std::set<std::string> texts;
    char buf[32];
    for (int i = 0; i < 200 && texts.size() < 2; ++i) {
        pump();
        for (auto& s : accepted) {
            const ssize_t n = s->Read(buf, sizeof(buf));
            if (n > 0) {
                texts.insert(std::string(buf, static_cast<size_t>(n)));
                // The listener may accept the two in either order, so the expected text follows
                // from the conversation number, not from the position.
                EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
                          s->conv() == one->conv() ? "from one" : "from two");
            }
        }
    }
    EXPECT_EQ(texts.size(), 2u);

    // Closing one conversation: its later datagrams make no new session and reach nobody.
    auto closed = accepted[0]->conv() == one->conv() ? accepted[0] : accepted[1];
    // The test's own shared pointer keeps the session object alive, so it can still be read after
    // the listener has dropped it.
    listener->Close(*closed);
    EXPECT_EQ(listener->sessionCount(), 1u);
    one->Write("after close", 11);
    // Further rounds give the late message, and any resends of it, a chance to reach the listener.
    for (int i = 0; i < 50; ++i) pump();
    EXPECT_EQ(listener->sessionCount(), 1u);
    EXPECT_EQ(accepted.size(), 2u);
    EXPECT_EQ(closed->Read(buf, sizeof(buf)), 0);
}

TEST(KcpSession, ConversationNumbersComeFromASeededSource) {
    // Two processes started alike must not pick the same conversation number (an unseeded
    // generator would give both the same first value).
    std::vector<uint32_t> convs;
    for (int child = 0; child < 2; ++child) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // A fork copies the parent's memory, including the state of any generator already in use,
        // so the children differ only if fresh randomness goes into each.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            UDPSession* s = UDPSession::DialWithOptions("127.0.0.1", 9, 0, 0);
            // A failed dial reports 0. If both children fail, the two zeros are equal and the
            // comparison below catches it.
            const uint32_t conv = s != nullptr ? s->conv() : 0;
            (void)!::write(fds[1], &conv, sizeof(conv));
            ::_exit(0);
        }
        uint32_t conv = 0;
        // Blocks until the child has written its number, so the children run one after the other.
        ASSERT_EQ(::read(fds[0], &conv, sizeof(conv)), static_cast<ssize_t>(sizeof(conv)));
        ::waitpid(pid, nullptr, 0);
        ::close(fds[0]);
        ::close(fds[1]);
        convs.push_back(conv);
    }
    EXPECT_NE(convs[0], convs[1]);
    std::set<uint32_t> mine;
    // Within one process the numbers must differ as well; a repeated one would leave the set with
    // fewer than 16 entries. Each session is released at the end of its statement.
    for (int i = 0; i < 16; ++i) mine.insert(dial("127.0.0.1", 9)->conv());
    EXPECT_EQ(mine.size(), 16u);
}

}  // namespace
