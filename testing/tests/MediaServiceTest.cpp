// The loopback media service driven by the client's own media-server link: scripted answers
// (result, delay, silence, duplicates, another port), keep-alives, the relay from a publisher to
// its players with rewritten stream ids and RTCP back, faults, ::1, and the server-group lookup
// over HTTP and HTTPS.
#include "testing/loopback/MediaService.h"

#include "media/MediaLinkDatagram.h"
#include "media/MediaServerLink.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "testing/Fixtures.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

namespace ml = orvi::medialink;
using orvi::loopback::MediaService;
using orvi::loopback::runUntil;
using Bytes = std::vector<uint8_t>;

// Counts what a link delivers, per stream id and kind.
class CountingSink : public CSDKMediaTransportSink {
public:
    // Losses are only counted, with no record of which stream was lost, so a test that checks them
    // publishes a single stream. The counter is atomic because the test polls it without taking
    // the mutex.
    void OnStreamLost(int32_t, int32_t, uint32_t, uint32_t) override { ++lost; }
    void OnError(int32_t, const std::string&) override {}
    void OnVideoRtp(uint32_t id, int32_t, const uint8_t* p, std::size_t n) override { add(id, 'v', p, n); }
    void OnVideoRtcp(uint32_t id, int32_t, const uint8_t* p, std::size_t n) override { add(id, 'V', p, n); }
    void OnAudioRtp(uint32_t id, int32_t, const uint8_t* p, std::size_t n) override { add(id, 'a', p, n); }
    void OnAudioRtcp(uint32_t id, int32_t, const uint8_t* p, std::size_t n) override { add(id, 'A', p, n); }
    void OnReceiveRate(uint32_t, int64_t) override {}

    struct Got {
        uint32_t id;
        char kind;
        Bytes bytes;
    };
    // Returns a copy made under the lock, so a test can sort or walk it while further deliveries
    // go into the sink's own vector.
    std::vector<Got> got() {
        std::lock_guard lock(mu);
        return packets;
    }
    std::size_t count() {
        std::lock_guard lock(mu);
        return packets.size();
    }
    std::atomic<int> lost{0};

private:
    // Copies the n bytes into a Bytes of its own, so a recorded packet does not depend on the
    // link's buffer after the callback returns.
    void add(uint32_t id, char kind, const uint8_t* p, std::size_t n) {
        std::lock_guard lock(mu);
        packets.push_back({id, kind, Bytes(p, p + n)});
    }
    std::mutex mu;
    std::vector<Got> packets;
};

// Builds a 12-byte RTP header (version 2, no extension, marker clear, payload type 127, timestamp
// 0) and a zero payload. Sequence and SSRC are written high byte first: seq 0x0102 gives p[2] = 1
// and p[3] = 2.
Bytes rtp(uint32_t ssrc, uint16_t seq, std::size_t payload = 100) {
    Bytes p(12 + payload, 0);
    p[0] = 0x80;
    p[1] = 127;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    return p;
}

// An empty RTCP receiver report: version 2 with no report blocks, packet type 201. The length
// field counts 32-bit words minus one, so these 8 bytes give 1.
Bytes rtcp(uint32_t ssrc) {
    Bytes p{0x80, 201, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    return p;
}

// Reads back the sequence number that rtp() wrote; the packet must have at least four bytes.
uint16_t seqOf(const Bytes& p) {
    return static_cast<uint16_t>(p[2] << 8 | p[3]);
}

// The link keeps a pointer to the sink. Members are destroyed in reverse order, so the sink has to
// stay declared first to outlive the link.
struct Client {
    CountingSink sink;
    MediaServerLink link;
    // The sink, the user id and the waiting for replies are all set before Start, so the link
    // never runs half configured. The tests read the server's answers from what StartPublish and
    // StartPlay return.
    Client() {
        link.SetSink(&sink);
        link.SetUserId("key user 4");
        link.EnableWaitForReply();
        link.Start();
    }
};

class MediaServiceTest : public ::testing::Test {
protected:
    // Runs before the test body creates its service and clients, so they start under these
    // settings and timings. A test that needs others changes them before it creates its Client.
    void SetUp() override {
        MediaService::useTestKey();
        platform::Settings::shared().set("media", "ipv6ProbeHost", "");
        orvi::MediaTimings t;
        // Both limits lie well above the 0.2 s delay of the late answer, so that reply still
        // counts, and they are short enough that unanswered requests end quickly.
        t.replyWaitSeconds = 1.0;
        t.requestLifetimeSeconds = 0.8;
        orvi::MediaTimings::set(t);
    }
    // Timings and settings are shared by the whole process; without this, one test's overrides
    // would reach the next.
    void TearDown() override {
        orvi::MediaTimings::reset();
        platform::Settings::shared().clearOverrides();
    }
    MediaServerLink::StreamRequest to(const MediaService& service, const std::string& address = "127.0.0.1") {
        MediaServerLink::StreamRequest r;
        r.videoCodec = "H264";
        r.videoPayloadType = 127;
        r.audioCodec = "opus";
        r.audioPayloadType = 120;
        r.serverAddress = address;
        r.serverPort = service.port();
        return r;
    }
};

TEST_F(MediaServiceTest, ScriptedAnswers) {
    MediaService service;
    Client client;
    struct Case {
        const char* name;
        MediaService::Script script;
        int32_t result;
    };
    const Case cases[] = {
        {"accepts", {}, 0},
        {"refuses", {.result = 7}, 7},
        {"late but in time", {.delaySeconds = 0.2}, 0},
        {"duplicated", {.duplicates = 3}, 0},
        {"old reply code", {.replyType = ml::kOldStartPublishReply}, 0},
        {"silent", {.silent = true}, -3},
        {"from another port (not its server)", {.fromOtherPort = true}, -3},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script has to be in place before the request goes out, as it applies to the next
        // StartPublish the service hears.
        service.scriptNext(ml::kStartPublish, c.script);
        const auto started = std::chrono::steady_clock::now();
        // A new id for each case, 101 for the first, so the check of the published ids below
        // cannot be satisfied by an earlier case.
        ++id;
        EXPECT_EQ(client.link.StartPublish(1, id, static_cast<int32_t>(id), 0, 0, to(service)), c.result);
        if (c.script.delaySeconds > 0) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
        }
        const auto published = service.publishedIds();
        // Publishing follows the scripted result, not what the client saw. The silent and
        // other-port cases keep result 0, so their streams are listed although the client got -3;
        // only the refusal with 7 is not. The duplicated answer still lists its stream once.
        EXPECT_EQ(std::count(published.begin(), published.end(), id) == 1, c.script.result == 0);
    }
    // Re-sent copies are one request each.
    EXPECT_EQ(service.requestCount(ml::kStartPublish), std::size(cases));
    const auto first = service.requests().front();
    EXPECT_EQ(first.json["user_id"], "key user 4");
    EXPECT_EQ(first.json["v_sid"], 101);
}

TEST_F(MediaServiceTest, KeepAlivesAreAnsweredUnlessSwitchedOff) {
    // Starts from the fixture's timings and changes only two, before the client exists. At 0.05 s
    // an interval, six keep-alives fit into the 0.3 s loss limit.
    orvi::MediaTimings t = orvi::MediaTimings::current();
    t.keepAliveIntervalSeconds = 0.05;
    t.streamLostSeconds = 0.3;
    orvi::MediaTimings::set(t);
    MediaService service;
    Client client;
    ASSERT_EQ(client.link.StartPublish(1, 11, 11, 0, 0, to(service)), 0);
    // Seven keep-alive ticks (two each) outlast the 0.3 s loss limit; then one whole pass of the link.
    ASSERT_TRUE(runUntil([&] { return service.keepAliveCount(11) >= 14; }, 3.0));
    ASSERT_TRUE(client.link.awaitFullPass());
    EXPECT_GE(service.keepAliveCount(11), 8u);
    EXPECT_EQ(client.sink.lost, 0);
    // From here the link hears nothing from the server, and after the loss limit it must report
    // the stream. The wait is for exactly one report and allows ten times the limit.
    service.setKeepAliveAnswers(false);
    ASSERT_TRUE(runUntil([&] { return client.sink.lost == 1; }, 3.0));
}

TEST_F(MediaServiceTest, RelaysAPublisherToEveryPlayerUnderItsOwnIdAndRtcpBack) {
    MediaService service;
    Client publisher;
    Client players[2];
    ASSERT_EQ(publisher.link.StartPublish(5, 11, 11, 12, 12, to(service)), 0);
    for (uint32_t i = 0; i < 2; ++i) {
        // The first player gets 21 for video and 22 for audio, the second 31 and 32. All differ
        // from the published 11 and 12, so an id that was not rewritten would show.
        const uint32_t v = 21 + 10 * i, a = 22 + 10 * i;
        // The last two ids name the published streams to play; the ones before them are the
        // player's own, under which its sink must receive the media.
        ASSERT_EQ(players[i].link.StartPlay(5, v, static_cast<int32_t>(v), a, static_cast<int32_t>(a), 11, 12,
                                            to(service)),
                  0);
    }
    EXPECT_EQ(service.playersOf(11), (std::vector<uint32_t>{21, 31}));

    const Bytes video = rtp(11, 1), audio = rtp(12, 2);
    ASSERT_EQ(publisher.link.SendVideoRtp(11, video.data(), video.size()), 0);
    ASSERT_EQ(publisher.link.SendAudioRtp(12, audio.data(), audio.size()), 0);
    for (uint32_t i = 0; i < 2; ++i) {
        // Both packets must be in before got() is read. Video and audio may arrive in either
        // order, so sorting by id puts the video at index 0.
        ASSERT_TRUE(runUntil([&] { return players[i].sink.count() == 2; }, 3.0));
        auto got = players[i].sink.got();
        std::sort(got.begin(), got.end(), [](auto& x, auto& y) { return x.id < y.id; });
        EXPECT_EQ(got[0].id, 21 + 10 * i);
        EXPECT_EQ(got[0].kind, 'v');
        // The RTP packet itself is unchanged and still carries SSRC 11; only the id delivered
        // beside it is the player's own.
        EXPECT_EQ(got[0].bytes, video);
        EXPECT_EQ(got[1].id, 22 + 10 * i);
        EXPECT_EQ(got[1].kind, 'a');
    }

    // A player's receiver report reaches the publisher under the published id.
    const Bytes report = rtcp(21);
    ASSERT_EQ(players[0].link.SendVideoRtcp(21, report.data(), report.size()), 0);
    ASSERT_TRUE(runUntil([&] { return publisher.sink.count() == 1; }, 3.0));
    // The report carries 21 as its SSRC, yet the sink is given 11: the id is mapped back on the
    // way to the publisher.
    EXPECT_EQ(publisher.sink.got()[0].id, 11u);
    EXPECT_EQ(publisher.sink.got()[0].kind, 'V');

    // After a stop play the player gets nothing more. The stop waits for no reply: the server takes
    // the player off once the request arrives.
    ASSERT_EQ(players[1].link.StopPlay(5, 31, 32), 0);
    EXPECT_TRUE(runUntil([&] { return service.playersOf(11) == std::vector<uint32_t>{21}; }, 3.0));
}

TEST_F(MediaServiceTest, FaultsDropDelayAndReorderRelayedDatagrams) {
    MediaService service;
    Client publisher, player;
    ASSERT_EQ(publisher.link.StartPublish(1, 11, 11, 0, 0, to(service)), 0);
    ASSERT_EQ(player.link.StartPlay(1, 21, 21, 0, 0, 11, 0, to(service)), 0);
    // Sends count packets with consecutive sequence numbers starting at from, so the order and
    // number of arrivals can be checked afterwards.
    auto sendBurst = [&](uint16_t from, int count) {
        for (int i = 0; i < count; ++i) {
            const Bytes p = rtp(11, static_cast<uint16_t>(from + i));
            publisher.link.SendVideoRtp(11, p.data(), p.size());
        }
    };

    // Reordering swaps neighbours, so 1, 2, 3, 4 arrive as 2, 1, 4, 3. The burst is even, which
    // leaves no packet without a partner.
    service.setFaults({.reorder = true});
    sendBurst(1, 4);
    ASSERT_TRUE(runUntil([&] { return player.sink.count() == 4; }, 3.0));
    std::vector<uint16_t> order;
    for (const auto& g : player.sink.got()) order.push_back(seqOf(g.bytes));
    EXPECT_EQ(order, (std::vector<uint16_t>{2, 1, 4, 3}));

    service.setFaults({.loss = 0.5});
    sendBurst(100, 200);
    // Every datagram of the burst handled, and every one that passed the loss fault delivered.
    ASSERT_TRUE(runUntil([&] { return service.mediaReceivedCount() == 204; }, 3.0));
    ASSERT_TRUE(runUntil([&] { return player.sink.count() == service.relayedCount(); }, 3.0));
    // Takes off the 4 packets of the reorder step. About 100 of the 200 should survive; with
    // independent drops the standard deviation is about 7, so limits 50 away leave ample room for
    // chance.
    const auto afterLoss = player.sink.count() - 4;
    EXPECT_GT(afterLoss, 50u);
    EXPECT_LT(afterLoss, 150u);

    service.setFaults({.delaySeconds = 0.2});
    const auto before = player.sink.count();
    // The clock starts before the send, so the measured time covers the whole delay. The limit
    // below is 10 ms under the 200 ms to allow for timer rounding.
    const auto sent = std::chrono::steady_clock::now();
    sendBurst(500, 1);
    ASSERT_TRUE(runUntil([&] { return player.sink.count() == before + 1; }, 3.0));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(190));
}

TEST_F(MediaServiceTest, SeveralServersShareTheStreamTableAndFailOneByOne) {
    // Servers are numbered from 0 and take consecutive loopback addresses, so index 2 is
    // 127.0.0.3. All listen on the same port.
    MediaService service({.servers = 3});
    ASSERT_EQ(service.serverCount(), 3u);
    EXPECT_EQ(service.address(2), "127.0.0.3");
    const auto map = service.serverMap();
    for (const char* list : {"rtppub", "rtpsub"}) {
        EXPECT_EQ(map[list].size(), 3u);
        EXPECT_EQ(map[list]["127.0.0.2"], service.port());
    }

    // Published on the first server, played on the third: the player hears the stream from the
    // third server's address (its link drops media from any other).
    Client publisher, player;
    ASSERT_EQ(publisher.link.StartPublish(1, 11, 11, 0, 0, to(service, service.address(0))), 0);
    ASSERT_EQ(player.link.StartPlay(1, 21, 21, 0, 0, 11, 0, to(service, service.address(2))), 0);
    // The newest request is the StartPlay just answered, and it must be recorded under the server
    // it was sent to.
    EXPECT_EQ(service.requests().back().server, 2u);
    const Bytes p = rtp(11, 1);
    ASSERT_EQ(publisher.link.SendVideoRtp(11, p.data(), p.size()), 0);
    ASSERT_TRUE(runUntil([&] { return player.sink.count() == 1; }, 3.0));
    // One packet relayed in all, counted under the payload type 127 from its RTP header.
    EXPECT_EQ(service.relayedRtpByPayloadType(), (std::map<int, std::size_t>{{127, 1}}));

    // A refusing server answers -1; a silent one hears the request but never answers (-3), and
    // relays nothing to the players it serves.
    service.setRefusing(1, true);
    EXPECT_EQ(publisher.link.StartPublish(1, 12, 12, 0, 0, to(service, service.address(1))), -1);
    service.setSilent(2, true);
    EXPECT_EQ(publisher.link.StartPublish(1, 13, 13, 0, 0, to(service, service.address(2))), -3);
    EXPECT_EQ(service.requests().back().server, 2u);
    // Neither 12 nor 13 was entered. A server switched to silence registers nothing, unlike the
    // scripted silence in ScriptedAnswers, which still publishes the stream.
    EXPECT_EQ(service.publishedIds(), (std::vector<uint32_t>{11}));
    // Stream 11 is published on the first server, which still takes the packet and raises the
    // received count to 2. The player is served by the silent third one, so its count stays at 1.
    ASSERT_EQ(publisher.link.SendVideoRtp(11, p.data(), p.size()), 0);
    ASSERT_TRUE(runUntil([&] { return service.mediaReceivedCount() == 2; }, 3.0));
    EXPECT_EQ(player.sink.count(), 1u);
}

TEST_F(MediaServiceTest, ServesIpv6Loopback) {
    // Replaces the fixture's value before any client is created, and the ipv6Mode check below
    // confirms that the link picked it up.
    platform::Settings::shared().set("media", "ipv6ProbeHost", "::1");
    MediaService service;
    Client publisher, player;
    ASSERT_TRUE(publisher.link.ipv6Mode());
    ASSERT_EQ(publisher.link.StartPublish(1, 11, 11, 0, 0, to(service, "::1")), 0);
    ASSERT_EQ(player.link.StartPlay(1, 21, 21, 0, 0, 11, 0, to(service, "::1")), 0);
    EXPECT_EQ(service.requests().front().address, "::1");
    const Bytes p = rtp(11, 9);
    ASSERT_EQ(publisher.link.SendVideoRtp(11, p.data(), p.size()), 0);
    ASSERT_TRUE(runUntil([&] { return player.sink.count() == 1; }, 3.0));
}

TEST_F(MediaServiceTest, ServerGroupLookupOverHttpAndHttps) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        MediaService service({.tlsLookup = tls});
        // Has to come before the request: the HTTPS connection is made with the lookup server's
        // own certificate, which the session must accept first.
        if (tls) orvi::loopback::trustServer(service.lookup());
        platform::UrlRequest request;
        request.method = "POST";
        request.url = service.lookupUrl();
        request.body = R"({"namespace":"orvi"})";
        request.headers.set("content-type", "application/json");
        auto result = platform::UrlSession::shared()->sendSync(request);
        ASSERT_TRUE(result.ok());
        auto reply = platform::parseJson(result.value().body).value();
        EXPECT_EQ(reply["errorcode"], 0);
        const auto& map = reply["Data"]["server_map"];
        EXPECT_EQ(map["rtppub"]["127.0.0.1"], service.port());
        EXPECT_EQ(map["rtpsub"]["127.0.0.1"], service.port());
        EXPECT_TRUE(map["rtppub_live"].empty());
        // Exactly one request per lookup, with no repeat; the size is asserted first because the
        // next line indexes the list.
        ASSERT_EQ(service.lookup().requestsTo("/v1/server/group").size(), 1u);
        EXPECT_EQ(service.lookup().requestsTo("/v1/server/group")[0].json().value()["namespace"], "orvi");
    }
}

}  // namespace
