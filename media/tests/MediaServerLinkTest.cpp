// The media-server control channel against a bare UDP peer on loopback: request JSON field by
// field, re-sending and results, replies that must be dropped (D8 included), keep-alives, lost
// streams, media in both directions with its 5-byte trailer, and IPv6 on ::1.
#include "media/MediaServerLink.h"

#include "media/MediaLinkDatagram.h"
#include "media/tests/MediaTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/net/Settings.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <fcntl.h>
#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>
#include <json/json.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

namespace ml = orvi::medialink;
using orvi::test::Bytes;
using orvi::test::Datagram;
using orvi::test::RecordingSink;
using orvi::test::UdpPeer;

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// The request's JSON text, deciphered with the test key.
std::string requestText(const Datagram& d) {
    auto text = ml::openControl(orvi::test::testKey(), d.bytes);
    EXPECT_TRUE(text);
    return text.value_or("");
}

Bytes replyBytes(const std::string& json, uint8_t type) {
    return *ml::sealControl(orvi::test::testKey(), json, type);
}

// The server's answer to a request: its s_type, sn and ids echoed with `result`.
Bytes answer(const Datagram& request, int result, uint8_t type = 0) {
    Json::Value in = parse(requestText(request));
    Json::Value out(Json::objectValue);
    for (const char* key : {"s_type", "sn", "a_sid", "v_sid"}) out[key] = in[key];
    out["result"] = result;
    return replyBytes(Json::FastWriter().write(out), type ? type : ml::replyTypeOf(request.bytes.back()));
}

class MediaServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvi::test::useTestKey();
        platform::Settings::shared().set("media", "ipv6ProbeHost", "");
        orvi::MediaTimings t;
        t.requestLifetimeSeconds = 0.4;
        t.replyWaitSeconds = 0.6;
        t.keepAliveIntervalSeconds = 0.1;
        t.streamLostSeconds = 0.35;
        t.receiveRateSeconds = 0.05;
        orvi::MediaTimings::set(t);
    }
    void TearDown() override {
        link.reset();
        orvi::MediaTimings::reset();
        platform::Settings::shared().clearOverrides();
    }

    void start() {
        link = std::make_unique<MediaServerLink>();
        link->SetSink(&sink);
        link->SetUserId("key user 4");
        link->EnableWaitForReply();
        ASSERT_EQ(link->Start(), 0);
        ASSERT_TRUE(link->isRunning());
    }

    MediaServerLink::StreamRequest request(const UdpPeer& server) {
        MediaServerLink::StreamRequest r;
        r.clientType = 4;
        r.videoCodec = "H264";
        r.videoPayloadType = 127;
        r.bitrate = 500;
        r.width = 320;
        r.height = 180;
        r.audioCodec = "opus";
        r.audioPayloadType = 120;
        r.sampleRate = 16000;
        r.packetSize = 320;
        r.msg = "{\"user_id\":\"u\"}";
        r.serverAddress = server.address();
        r.serverPort = server.port();
        return r;
    }

    // The next request of the type that the test has not seen yet: copies of requests answered
    // already may still wait in the socket.
    std::optional<Datagram> nextRequest(UdpPeer& server, uint8_t type, double timeoutSeconds = 2.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        for (;;) {
            const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            auto d = server.receiveType(type, left);
            if (!d) return std::nullopt;
            if (seenSn.insert(parse(requestText(*d))["sn"].asUInt()).second) return d;
        }
    }

    // Runs a request on another thread; the test plays the server meanwhile.
    std::future<int32_t> async(std::function<int32_t()> call) {
        return std::async(std::launch::async, std::move(call));
    }

    // Plays each video id (audio none) and accepts it.
    void playsAccepted(UdpPeer& server, std::initializer_list<uint32_t> ids) {
        for (uint32_t id : ids) {
            auto play = async([&] { return link->StartPlay(1, id, id, 0, 0, id + 100, 0, request(server)); });
            auto req = nextRequest(server, ml::kStartPlay);
            ASSERT_TRUE(req);
            server.reply(*req, answer(*req, 0));
            ASSERT_EQ(play.get(), 0);
        }
    }

    // Publishes (video 11, audio 12) and accepts it.
    void publishAccepted(UdpPeer& server, int32_t sType = ml::kVideoAndAudio) {
        auto result = async([&] { return link->StartPublish(sType, 11, 11, 12, 12, request(server)); });
        auto req = nextRequest(server, ml::kStartPublish);
        ASSERT_TRUE(req);
        server.reply(*req, answer(*req, 0));
        ASSERT_EQ(result.get(), 0);
    }

    RecordingSink sink;
    std::unique_ptr<MediaServerLink> link;
    std::set<uint32_t> seenSn;
};

TEST_F(MediaServerLinkTest, StartPublishRequestIsStyledJsonInKeyOrder) {
    UdpPeer server;
    start();
    auto result = async([&] { return link->StartPublish(5, 11, 11, 12, 12, request(server)); });
    auto req = nextRequest(server, ml::kStartPublish);
    ASSERT_TRUE(req);
    const std::string text = requestText(*req);
    Json::Value json = parse(text);
    const std::string expected = fmt::format(
        "{{\n   \"a_codec\" : \"opus\",\n   \"a_pt\" : 120,\n   \"a_sid\" : 12,\n   \"bitrate\" : 500,\n"
        "   \"c_type\" : 4,\n   \"freq\" : 16000,\n   \"height\" : 180,\n   \"msg\" : "
        "\"{{\\\"user_id\\\":\\\"u\\\"}}\",\n"
        "   \"pacsize\" : 320,\n   \"r_a_sid\" : 4294967295,\n   \"r_v_sid\" : 4294967295,\n   \"s_type\" : "
        "5,\n"
        "   \"sn\" : 0,\n   \"tt\" : {},\n   \"user_id\" : \"key user 4\",\n   \"v_codec\" : \"H264\",\n"
        "   \"v_pt\" : 127,\n   \"v_sid\" : 11,\n   \"width\" : 320\n}}\n",
        json["tt"].asUInt());
    EXPECT_EQ(text, expected);
    EXPECT_NEAR(json["tt"].asDouble(), static_cast<double>(std::time(nullptr)), 5);
    // Layout: pad count, whole blocks, type.
    EXPECT_EQ((req->bytes.size() - 2) % 16, 0u);
    EXPECT_EQ(req->bytes[0], (16 - text.size() % 16) % 16);
    server.reply(*req, answer(*req, 0));
    EXPECT_EQ(result.get(), 0);
    EXPECT_TRUE(link->isStreamActive(11));
    EXPECT_TRUE(link->isStreamActive(12));
}

TEST_F(MediaServerLinkTest, PlayRePublishReplayAndStopRequestMembers) {
    UdpPeer server;
    start();
    struct Step {
        const char* name;
        std::function<int32_t()> call;
        uint8_t type;
        Json::Value expected;  // members checked (others must be absent when `exact`)
        bool exact;
    };
    auto obj = [](std::initializer_list<std::pair<const char*, Json::Value>> members) {
        Json::Value v(Json::objectValue);
        for (const auto& [k, m] : members) v[k] = m;
        return v;
    };
    const Json::UInt none = ml::kNoId;
    const Step steps[] = {
        {"play video only", [&] { return link->StartPlay(1, 21, 21, 22, 22, 11, 12, request(server)); },
         ml::kStartPlay,
         obj({{"s_type", 1},
              {"v_sid", 21},
              {"a_sid", 22},
              {"r_v_sid", 11},
              {"r_a_sid", 12},
              {"c_type", 4},
              {"msg", "{\"user_id\":\"u\"}"}}),
         false},
        {"replay takes video members and has no audio entry",
         [&] { return link->RePlay(1, 21, 22, "again", server.address(), server.port()); }, ml::kStartPlay,
         obj({{"s_type", 1},
              {"v_codec", "H264"},
              {"a_codec", "unknow"},
              {"freq", 0},
              {"r_v_sid", 11},
              {"r_a_sid", none},
              {"c_type", 4},
              {"msg", "again"},
              {"width", 320}}),
         false},
        {"stop play writes remote ids", [&] { return link->StopPlay(1, 21, 22); }, ml::kStopPlay,
         obj({{"a_sid", 22},
              {"c_type", 4},
              {"r_a_sid", none},
              {"r_v_sid", 11},
              {"s_type", 1},
              {"sn", 2},
              {"user_id", "key user 4"},
              {"v_sid", 21}}),
         true},
        {"publish audio only", [&] { return link->StartPublish(4, 0, 0, 31, 31, request(server)); },
         ml::kStartPublish,
         obj({{"s_type", 4}, {"v_sid", 0}, {"a_sid", 31}, {"r_v_sid", none}, {"r_a_sid", none}}), false},
        {"republish audio only: video members unknown",
         [&] { return link->RePublish(4, 0, 31, "m2", server.address(), server.port()); }, ml::kStartPublish,
         obj({{"v_codec", "unknow"},
              {"bitrate", 0},
              {"a_codec", "opus"},
              {"pacsize", 320},
              {"c_type", 4},
              {"r_a_sid", none}}),
         false},
        {"stop publish", [&] { return link->StopPublish(4, 0, 31); }, ml::kStopPublish,
         obj({{"a_sid", 31},
              {"c_type", 4},
              {"s_type", 4},
              {"sn", 5},
              {"user_id", "key user 4"},
              {"v_sid", 0}}),
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto result = async(step.call);
        auto req = nextRequest(server, step.type);
        ASSERT_TRUE(req);
        Json::Value json = parse(requestText(*req));
        for (const auto& key : step.expected.getMemberNames())
            EXPECT_EQ(json[key], step.expected[key]) << key;
        if (step.exact) {
            EXPECT_EQ(json.getMemberNames(), step.expected.getMemberNames());
        }
        server.reply(*req, answer(*req, 0));
        EXPECT_EQ(result.get(), 0);
    }
    EXPECT_FALSE(link->hasStream(21));
    EXPECT_FALSE(link->hasStream(31));
}

TEST_F(MediaServerLinkTest, UnansweredRequestIsResentEvery50MsThenFailsWithMinus3) {
    UdpPeer server;
    // The requester waits well past the request's life, so a loaded machine still sees its -3.
    orvi::MediaTimings patient = orvi::MediaTimings::current();
    patient.replyWaitSeconds = 3.0;
    orvi::MediaTimings::set(patient);
    start();
    auto result = async([&] { return link->StartPublish(1, 11, 11, 0, 0, request(server)); });
    std::vector<Datagram> copies;
    while (auto d = server.receive(0.3)) copies.push_back(*d);
    EXPECT_EQ(result.get(), -3);
    // 0.4 s of life, a copy at once and then every 50 ms: about 8 (fewer when the worker is late).
    EXPECT_GE(copies.size(), 4u);
    EXPECT_LE(copies.size(), 10u);
    for (const auto& c : copies) EXPECT_EQ(c.bytes, copies[0].bytes);
    EXPECT_EQ(link->pendingRequestCount(), 0u);
    EXPECT_FALSE(link->isStreamActive(11));

    // A requester that stops waiting first gets -4; the late -3 stays stored.
    orvi::MediaTimings t = orvi::MediaTimings::current();
    t.replyWaitSeconds = 0.1;
    orvi::MediaTimings::set(t);
    start();
    EXPECT_EQ(link->StartPublish(1, 11, 11, 0, 0, request(server)), -4);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return link->storedReplyCount() == 1; }, 2.0));
}

// A play's stop frees its entries at once and waits for no reply: N stops to a server that never
// answers return at once (a wait would take the whole reply wait each), are re-sent until their
// lifetime, and a late refusal is consumed without leaving a stored reply.
TEST_F(MediaServerLinkTest, PlayStopsReturnAtOnceEvenWhenTheServerNeverAnswers) {
    UdpPeer server;
    orvi::MediaTimings t = orvi::MediaTimings::current();
    t.replyWaitSeconds = 30;  // one awaited stop would be unmistakable
    t.requestLifetimeSeconds = 30;
    orvi::MediaTimings::set(t);
    start();
    playsAccepted(server, {21, 23, 25});
    if (HasFatalFailure()) return;
    for (uint32_t id : {21u, 23u, 25u}) {
        SCOPED_TRACE(id);
        auto result = async([&] { return link->StopPlay(1, id, 0); });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the stop waited";
        EXPECT_EQ(result.get(), 0);
        EXPECT_TRUE(nextRequest(server, ml::kStopPlay)) << "the stop left the link";
        EXPECT_FALSE(link->hasStream(id));
    }
    EXPECT_EQ(link->pendingRequestCount(), 3u) << "the stops are re-sent until their reply";
    // A refusal that comes later ends the re-sending and stores nothing.
    server.drain();
    auto again = server.receiveType(ml::kStopPlay);
    ASSERT_TRUE(again);
    server.reply(*again, answer(*again, 7));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return link->pendingRequestCount() == 2; }, 2.0));
    ASSERT_TRUE(link->awaitFullPass());
    EXPECT_EQ(link->storedReplyCount(), 0u);
}

TEST_F(MediaServerLinkTest, APlayStopMadeJustBeforeTheLinkStopsStillLeaves) {
    UdpPeer server;
    start();
    playsAccepted(server, {31, 33, 35});
    if (HasFatalFailure()) return;
    // A leave: the plays' stops (no reply awaited), then the link's stop at once.
    for (uint32_t id : {31u, 33u, 35u}) EXPECT_EQ(link->StopPlay(1, id, 0), 0);
    link->Stop();
    std::set<uint32_t> stopped;
    while (auto d = nextRequest(server, ml::kStopPlay, 1.0))
        stopped.insert(parse(requestText(*d))["v_sid"].asUInt());
    EXPECT_EQ(stopped, (std::set<uint32_t>{31u, 33u, 35u})) << "every stop reached the server";
}

TEST_F(MediaServerLinkTest, ResultsOfTheServerAndRepliesThatDoNotCount) {
    UdpPeer server, foreign;
    start();

    // The server's own refusal passes through and leaves the stream inactive.
    {
        auto result = async([&] { return link->StartPublish(5, 11, 11, 12, 12, request(server)); });
        auto req = nextRequest(server, ml::kStartPublish);
        ASSERT_TRUE(req);
        server.reply(*req, answer(*req, 3));
        EXPECT_EQ(result.get(), 3);
        EXPECT_FALSE(link->isStreamActive(11));
        EXPECT_TRUE(link->hasStream(11));
    }
    // Replies that must not count, then the real one: the request still succeeds.
    {
        auto result = async([&] { return link->StartPublish(1, 41, 41, 0, 0, request(server)); });
        auto req = nextRequest(server, ml::kStartPublish);
        ASSERT_TRUE(req);
        const uint32_t sn = parse(requestText(*req))["sn"].asUInt();
        Bytes badPad = answer(*req, 9);
        badPad[0] = 16;  // D8: a pad count no sender writes
        Bytes ragged = answer(*req, 9);
        ragged[0] = 15;
        ragged.erase(ragged.begin() + 1, ragged.begin() + 17);  // fewer bytes than the pad count claims
        const Bytes rejects[] = {
            badPad,
            Bytes{0x51},                   // short
            Bytes{1, 2, 3, 4, 0x51},       // not whole blocks, no JSON
            replyBytes("not json", 0x51),  // undecipherable text
            replyBytes("[1,2]", 0x51),     // not an object
            replyBytes(fmt::format("{{\"s_type\":1,\"sn\":{},\"v_sid\":41,\"a_sid\":0}}", sn),
                       0x51),  // no result
            replyBytes(fmt::format("{{\"s_type\":1,\"sn\":{},\"v_sid\":41,\"a_sid\":0,\"result\":null}}", sn),
                       0x51),
            replyBytes(fmt::format("{{\"s_type\":-1,\"sn\":{},\"v_sid\":41,\"a_sid\":0,\"result\":9}}", sn),
                       0x51),
            replyBytes(fmt::format("{{\"s_type\":1,\"sn\":{},\"v_sid\":41,\"a_sid\":0,\"result\":1.5}}", sn),
                       0x51),
            replyBytes(
                fmt::format("{{\"s_type\":1,\"sn\":{},\"v_sid\":41,\"a_sid\":0,\"result\":9}}", sn + 100),
                0x51),  // unknown sn
            replyBytes(fmt::format("{{\"s_type\":1,\"sn\":{},\"v_sid\":41,\"a_sid\":0,\"result\":9}}", sn),
                       0x52),  // not a reply type
            ragged,
        };
        for (const auto& bytes : rejects) server.reply(*req, bytes);
        foreign.sendTo(answer(*req, 9), "127.0.0.1", link->localPort());  // D8: another port
        ASSERT_TRUE(link->awaitFullPass());  // every datagram above has been read
        EXPECT_EQ(link->pendingRequestCount(), 1u);
        // Comments are allowed and whole reals count as integers; the older reply code is accepted.
        server.reply(
            *req,
            replyBytes(
                fmt::format(
                    "/* ok */ {{\"s_type\":1.0,\"sn\":{},\"v_sid\":41,\"a_sid\":0,\"result\":0,\"x\":[]}}",
                    sn),
                ml::kOldStartPublishReply));
        server.reply(*req, answer(*req, 5));  // a second reply is ignored
        EXPECT_EQ(result.get(), 0);
        EXPECT_TRUE(link->isStreamActive(41));
        ASSERT_TRUE(link->awaitFullPass());  // the second reply has been read too
        EXPECT_EQ(link->storedReplyCount(), 0u);
    }
    // A start reply with an unusable s_type consumes the request without a result: -4.
    {
        server.drain();
        auto result = async([&] { return link->StartPublish(1, 51, 51, 0, 0, request(server)); });
        auto req = nextRequest(server, ml::kStartPublish);
        ASSERT_TRUE(req);
        const uint32_t sn = parse(requestText(*req))["sn"].asUInt();
        server.reply(
            *req,
            replyBytes(fmt::format("{{\"s_type\":2,\"sn\":{},\"v_sid\":51,\"a_sid\":0,\"result\":0}}", sn),
                       0x51));
        EXPECT_EQ(result.get(), -4);
        EXPECT_FALSE(link->isStreamActive(51));
    }
}

TEST_F(MediaServerLinkTest, RequestsTheLinkRefusesItself) {
    UdpPeer server;
    MediaServerLink idle;
    EXPECT_EQ(idle.StartPublish(5, 1, 1, 2, 2, request(server)), -1);  // not running
    start();
    EXPECT_EQ(link->StartPublish(2, 1, 1, 2, 2, request(server)), -1);  // bad s_type
    EXPECT_EQ(link->StopPublish(1, 77, 0), -1);                         // no entry
    EXPECT_EQ(link->RePlay(5, 77, 78, "", server.address(), server.port()), -1);

    // A JSON text of 1008 bytes is sent (1009 enciphered bytes and the type); 1009 is refused.
    auto sizeOf = [&](const std::string& msg) {
        auto r = request(server);
        r.msg = msg;
        server.drain();
        auto f = async([&] { return link->StartPublish(1, 61, 61, 0, 0, r); });
        auto req = nextRequest(server, ml::kStartPublish, 0.5);
        if (!req) return std::make_pair(std::size_t{0}, std::size_t{0});
        server.reply(*req, answer(*req, 0));
        EXPECT_EQ(f.get(), 0);
        return std::make_pair(requestText(*req).size(), req->bytes.size());
    };
    const auto base = sizeOf("");
    ASSERT_GT(base.first, 0u);
    const std::size_t fill = 1008 - base.first;
    const auto at1008 = sizeOf(std::string(fill, 'm'));
    EXPECT_EQ(at1008.first, 1008u);
    EXPECT_EQ(at1008.second, 1010u);
    server.drain();
    EXPECT_EQ(link->StartPublish(1, 62, 62, 0, 0,
                                 [&] {
                                     auto r = request(server);
                                     r.msg = std::string(fill + 1, 'm');
                                     return r;
                                 }()),
              -1);
    EXPECT_EQ(link->StartPublish(1, 63, 63, 0, 0,
                                 [&] {
                                     auto r = request(server);
                                     r.msg = std::string(2000, 'm');
                                     return r;
                                 }()),
              -1);
    EXPECT_FALSE(server.receiveType(ml::kStartPublish, 0.2));  // neither left the link
}

TEST_F(MediaServerLinkTest, KeepAlivesTwicePerTickWhileActiveAndLossAfterSilence) {
    UdpPeer server;
    start();
    publishAccepted(server);
    // Keep-alives answered for the video id only: the pair is reported once, as both ids.
    std::vector<uint32_t> ids;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < end) {
        auto d = server.receive(0.05);
        if (!d || d->bytes.back() != ml::kKeepAlive) continue;
        ASSERT_EQ(d->bytes.size(), 60u);
        EXPECT_EQ(std::string(d->bytes.begin(), d->bytes.begin() + 12), "orviorviorvi");
        EXPECT_TRUE(
            std::all_of(d->bytes.begin() + 12, d->bytes.begin() + 55, [](uint8_t b) { return b == 0; }));
        ids.push_back(ml::readLe32(d->bytes.data() + 55));
    }
    EXPECT_GE(std::count(ids.begin(), ids.end(), 11u), 4);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 11u) % 2, 0);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return !sink.lostReports().empty(); }, 2.0));
    // A second report could only come at a later keep-alive tick: one whole pass after it.
    auto& clock = platform::Clock::shared();
    const double nextTick = clock.monotonic() + orvi::MediaTimings::current().keepAliveIntervalSeconds;
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return clock.monotonic() >= nextTick; }, 2.0));
    ASSERT_TRUE(link->awaitFullPass());
    ASSERT_EQ(sink.lostReports().size(), 1u);
    EXPECT_EQ(sink.lostReports()[0], (RecordingSink::Lost{1, 3, 11, 12}));
    EXPECT_FALSE(link->isStreamActive(11));
    EXPECT_FALSE(link->isStreamActive(12));
    // Silent now: once the copies sent before the loss are drained, no keep-alive follows.
    server.drain();
    EXPECT_FALSE(server.receiveType(ml::kKeepAlive, 0.35));
}

TEST_F(MediaServerLinkTest, KeepAliveAnswersKeepAStreamOnlyFromItsServer) {
    UdpPeer server, foreign;
    start();
    publishAccepted(server, ml::kVideoOnly);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < end) {
        if (auto d = server.receive(0.05); d && d->bytes.back() == ml::kKeepAlive) {
            server.reply(*d, ml::makeKeepAliveAnswer(ml::readLe32(d->bytes.data() + 55)));
        }
    }
    EXPECT_TRUE(sink.lostReports().empty());
    EXPECT_TRUE(link->isStreamActive(11));

    // D8: answers from another port keep nothing alive.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < until && sink.lostReports().empty()) {
        if (auto d = server.receive(0.05); d && d->bytes.back() == ml::kKeepAlive) {
            foreign.sendTo(ml::makeKeepAliveAnswer(11), "127.0.0.1", link->localPort());
        }
    }
    ASSERT_EQ(sink.lostReports().size(), 1u);
    EXPECT_EQ(sink.lostReports()[0], (RecordingSink::Lost{1, 2, 11, 0}));
}

TEST_F(MediaServerLinkTest, MediaCarriesTheTrailerBothWays) {
    UdpPeer server, foreign;
    start();
    publishAccepted(server);

    // Out: the packet, the SSRC's stream id little-endian, 0x11; found by SSRC and sender id.
    const Bytes rtp = orvi::test::rtpPacket(11, 127, 1200);
    EXPECT_EQ(link->SendVideoRtp(11, rtp.data(), rtp.size()), 0);
    auto out = server.receiveType(ml::kMedia);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->bytes.size(), rtp.size() + 5);
    EXPECT_TRUE(std::equal(rtp.begin(), rtp.end(), out->bytes.begin()));
    EXPECT_EQ(ml::readLe32(out->bytes.data() + rtp.size()), 11u);
    const Bytes rtcp = orvi::test::rtcpPacket(12);
    EXPECT_EQ(link->SendAudioRtcp(12, rtcp.data(), rtcp.size()), 0);
    ASSERT_TRUE(server.receiveType(ml::kMedia));
    EXPECT_EQ(link->SendVideoRtp(99, rtp.data(), rtp.size()), -1);  // another sender
    const Bytes unknown = orvi::test::rtpPacket(77);
    EXPECT_EQ(link->SendVideoRtp(77, unknown.data(), unknown.size()), -1);
    EXPECT_EQ(link->SendVideoRtp(11, rtp.data(), 8), -1);  // too short to hold an SSRC

    // In: RTP and RTCP per kind, without the trailer; from another port nothing.
    auto wrap = [](const Bytes& packet, uint32_t id) {
        Bytes d;
        ml::wrapMedia(packet, id, d);
        return d;
    };
    foreign.sendTo(wrap(rtp, 11), "127.0.0.1", link->localPort());
    server.sendTo(wrap(rtp, 11), "127.0.0.1", link->localPort());
    server.sendTo(wrap(rtcp, 11), "127.0.0.1", link->localPort());
    server.sendTo(wrap(orvi::test::rtpPacket(12, 120), 12), "127.0.0.1", link->localPort());
    server.sendTo(wrap(rtcp, 12), "127.0.0.1", link->localPort());
    server.sendTo(wrap(rtp, 99), "127.0.0.1", link->localPort());      // no entry
    server.sendTo(Bytes{1, 2, 0x11}, "127.0.0.1", link->localPort());  // short
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return sink.packetCount() >= 4; }, 2.0));
    ASSERT_TRUE(link->awaitFullPass());  // the datagrams sent after them have been read too
    const auto got = sink.received();
    ASSERT_EQ(got.size(), 4u);
    std::string kinds;
    for (const auto& p : got) kinds += p.kind;
    EXPECT_EQ(kinds, "vVaA");
    EXPECT_EQ(got[0].bytes, rtp);
    EXPECT_EQ(got[0].senderId, 11);
    EXPECT_EQ(got[1].bytes, rtcp);
    // The first datagram of a stream computes a rate of 0; later ones at most once per interval.
    const auto rates = sink.receiveRates();
    ASSERT_GE(rates.size(), 2u);
    EXPECT_EQ(rates[0], (std::pair<uint32_t, int64_t>{11, 0}));

    // After a stop the stream is gone both ways.
    auto stop = async([&] { return link->StopPublish(5, 11, 12); });
    auto req = nextRequest(server, ml::kStopPublish);
    ASSERT_TRUE(req);
    server.reply(*req, answer(*req, 0));
    EXPECT_EQ(stop.get(), 0);
    EXPECT_EQ(link->SendVideoRtp(11, rtp.data(), rtp.size()), -1);
}

TEST_F(MediaServerLinkTest, ADatagramIsTimedWhenItCameNotWhenItWasRead) {
    // The first audio packet holds the worker in the sink until the test lets it go; the second,
    // sent meanwhile, waits in the socket.
    struct HoldingSink : RecordingSink {
        MediaServerLink* link = nullptr;
        std::mutex timesMu;
        std::vector<std::pair<double, double>> times;  // arrival, read
        std::atomic<bool> holding{false};
        std::promise<void> release;
        void OnAudioRtp(uint32_t id, int32_t sender, const uint8_t* p, std::size_t n) override {
            size_t count;
            {
                std::lock_guard lock(timesMu);
                times.emplace_back(link->datagramArrival(), platform::Clock::shared().monotonic());
                count = times.size();
            }
            RecordingSink::OnAudioRtp(id, sender, p, n);
            if (count > 1) return;
            holding = true;
            release.get_future().wait();
        }
    } holdingSink;
    UdpPeer server;
    start();
    publishAccepted(server);
    holdingSink.link = link.get();
    link->SetSink(&holdingSink);
    Bytes datagram;
    ml::wrapMedia(orvi::test::rtpPacket(12, 120), 12, datagram);
    server.sendTo(datagram, "127.0.0.1", link->localPort());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return holdingSink.holding.load(); }, 2.0));
    const double sendingAt = platform::Clock::shared().monotonic();
    server.sendTo(datagram, "127.0.0.1", link->localPort());
    const double sentAt = platform::Clock::shared().monotonic();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it waits in the socket
    const double releasedAt = platform::Clock::shared().monotonic();
    holdingSink.release.set_value();
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return holdingSink.packetCount() >= 2; }, 2.0));
    link->SetSink(&sink);
    ASSERT_TRUE(link->awaitFullPass());  // the worker has left the holding sink
    std::lock_guard lock(holdingSink.timesMu);
    const auto [arrival, read] = holdingSink.times.at(1);
    EXPECT_GE(read, releasedAt);  // read once the worker was free again …
    // … but timed as it came (a millisecond for the wall clock's conversion).
    EXPECT_GE(arrival, sendingAt - 0.001);
    EXPECT_LE(arrival, sentAt + 0.001);
}

TEST_F(MediaServerLinkTest, Ipv6ModeOnLoopback) {
    platform::Settings::shared().set("media", "ipv6ProbeHost", "::1");
    UdpPeer server(true);
    start();
    EXPECT_TRUE(link->ipv6Mode());
    publishAccepted(server, ml::kVideoOnly);
    const Bytes rtp = orvi::test::rtpPacket(11);
    EXPECT_EQ(link->SendVideoRtp(11, rtp.data(), rtp.size()), 0);
    auto out = server.receiveType(ml::kMedia);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->address, "::1");
    Bytes in;
    ml::wrapMedia(rtp, 11, in);
    server.sendTo(in, "::1", link->localPort());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return sink.packetCount() == 1; }, 2.0));
}

TEST_F(MediaServerLinkTest, SequenceNumbersContinueAcrossStopAndStart) {
    UdpPeer server;
    start();
    publishAccepted(server, ml::kVideoOnly);  // sn 0
    link->Stop();
    EXPECT_FALSE(link->hasStream(11));
    EXPECT_EQ(link->StartPublish(1, 11, 11, 0, 0, request(server)), -1);
    ASSERT_EQ(link->Start(), 0);
    auto result = async([&] { return link->StartPublish(1, 11, 11, 0, 0, request(server)); });
    auto req = nextRequest(server, ml::kStartPublish);
    ASSERT_TRUE(req);
    EXPECT_EQ(parse(requestText(*req))["sn"].asUInt(), 1u);
    server.reply(*req, answer(*req, 0));
    EXPECT_EQ(result.get(), 0);
}

TEST_F(MediaServerLinkTest, WithoutControlKeyNothingIsSent) {
    platform::Settings::shared().set("media", "controlKey", "");
    UdpPeer server;
    start();
    EXPECT_EQ(link->StartPublish(1, 11, 11, 0, 0, request(server)), -1);
    EXPECT_FALSE(server.receive(0.1));
}

}  // namespace

namespace {

TEST_F(MediaServerLinkTest, NoSocketIsReportedAndLeavesTheLinkStopped) {
    // With every descriptor taken, the undefined-behaviour checks built with the address sanitizer
    // report the standard library's own objects (shared pointers, futures, threads) as not of
    // their type, in this test alone: their runtime fails without descriptors, not the code.
    if (orvi::loopback::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's own checks need descriptors";
    link = std::make_unique<MediaServerLink>();
    link->SetSink(&sink);
    // Every descriptor the process may open is taken, so the worker cannot make its socket.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int started = link->Start();
    for (int fd : taken) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);

    EXPECT_EQ(started, 0);
    EXPECT_FALSE(link->isRunning());
    // The worker reports the failure after Start has returned.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return !sink.errorTexts().empty(); }, 2.0));
    EXPECT_EQ(sink.errorTexts(), std::vector<std::string>{"-1 CreateSocket Error!"});
    UdpPeer server;
    EXPECT_EQ(link->StartPublish(1, 11, 11, 0, 0, request(server)), -1);  // not running
    // With descriptors back, the link starts.
    EXPECT_EQ(link->Start(), 0);
    EXPECT_TRUE(link->isRunning());
}

TEST_F(MediaServerLinkTest, RefusedOrUnansweredEntriesAreNeverLostAndNeverKeptAlive) {
    UdpPeer server;
    start();
    // Publishing 11 is refused with result 3; playing 21 is never answered (-3).
    {
        auto result = async([&] { return link->StartPublish(1, 11, 11, 0, 0, request(server)); });
        auto req = nextRequest(server, ml::kStartPublish);
        ASSERT_TRUE(req);
        server.reply(*req, answer(*req, 3));
        EXPECT_EQ(result.get(), 3);
    }
    orvi::MediaTimings patient = orvi::MediaTimings::current();
    patient.replyWaitSeconds = 3.0;
    orvi::MediaTimings::set(patient);
    EXPECT_EQ(link->StartPublish(1, 21, 21, 0, 0, request(server)), -3);
    server.drain();

    // Several loss periods pass: no keep-alive leaves the link, and nothing is reported lost.
    std::size_t keepAlives = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    while (std::chrono::steady_clock::now() < end) {
        if (auto d = server.receive(0.05); d && d->bytes.back() == ml::kKeepAlive) ++keepAlives;
    }
    EXPECT_EQ(keepAlives, 0u);
    EXPECT_TRUE(sink.lostReports().empty());
    EXPECT_FALSE(link->isStreamActive(11));
    EXPECT_FALSE(link->isStreamActive(21));
}

}  // namespace
