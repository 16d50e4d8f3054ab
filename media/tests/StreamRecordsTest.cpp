// The stream records against fixed JSON: the publisher's "stream_info", the reader's stream record,
// the stream status of the media facade, the media-server lookup's server lists; the codec tables
// and the stream key.
#include "media/AudioCodec.h"
#include "media/EngineCodec.h"
#include "media/MediaServerBean.h"
#include "media/OrviStatus.h"
#include "media/OrviStream.h"
#include "media/StatusInfoBean.h"
#include "media/V3_MediaManager.h"
#include "media/VideoCodec.h"
#include "sdk/JsonUtils.h"

#include <gtest/gtest.h>

namespace {

// Text that does not parse fails at value(), so a mistyped fixture cannot pass for an empty
// document.
platform::Json json(std::string_view text) {
    return platform::parseJson(text).value();
}

// What a default publish (camera 0, 320 × 180, 500 kbit/s, 10 frames per second) announces.
constexpr std::string_view kStreamInfo =
    R"({"width":320,"height":180,"aid":1001,"vid":1002,"start_bitrate":250,"max_bitrate":500,"max_framerate":10,)"
    R"("min_bitrate":250,"target_bitrate":500,"avg_bitrate":250,"content_type":2,"video_type":3,"ip":"127.0.0.1",)"
    R"("video_codec_code":1,"audio_codec_code":2,"server_group":"orvi"})";

TEST(StreamRecordsTest, StatusInfoBeanWritesEveryFieldInDeclarationOrder) {
    StatusInfoBean bean;
    bean.width = 320;
    bean.height = 180;
    bean.aid = 1001;
    bean.vid = 1002;
    bean.start_bitrate = 250;
    bean.max_bitrate = 500;
    bean.max_framerate = 10;
    bean.min_bitrate = 250;
    bean.target_bitrate = 500;
    bean.avg_bitrate = 250;
    bean.content_type = 2;
    bean.video_type = 3;
    bean.ip = "127.0.0.1";
    // Codec type 0 gives flag 1 for video and 2 for audio, the two codec codes in the expected
    // text.
    bean.video_codec_code = ::VideoCodec::sharedInstance().getFlag(0);
    bean.audio_codec_code = AudioCodec::sharedInstance().getFlag(0);
    bean.server_group = "orvi";
    // Compares the whole text, so the order of the keys and the lack of blanks count as much as
    // the values.
    EXPECT_EQ(JsonUtils::toJson(bean), kStreamInfo);

    // Numbers are always written, absent texts left out.
    EXPECT_EQ(JsonUtils::toJson(StatusInfoBean{}),
              R"({"width":0,"height":0,"aid":0,"vid":0,"start_bitrate":0,"max_bitrate":0,"max_framerate":0,)"
              R"("min_bitrate":0,"target_bitrate":0,"avg_bitrate":0,"content_type":0,"video_type":0,)"
              R"("video_codec_code":0,"audio_codec_code":0})");
}

TEST(StreamRecordsTest, OrviStreamReadsStreamInfoByFieldName) {
    const auto stream = JsonUtils::parser<OrviStream>(json(kStreamInfo));
    EXPECT_EQ(stream.aid, 1001);
    EXPECT_EQ(stream.vid, 1002);
    EXPECT_EQ(stream.width, 320);
    EXPECT_EQ(stream.start_bitrate, 250);
    EXPECT_EQ(stream.avg_bitrate, 250);
    EXPECT_EQ(stream.content_type, 2);
    EXPECT_EQ(stream.video_type, 3);
    EXPECT_EQ(stream.ip, "127.0.0.1");
    EXPECT_EQ(stream.video_codec_code, 1);
    EXPECT_EQ(stream.server_group, "orvi");
    // The view is no part of the record: it stays null here, and also below where the JSON holds a
    // "view" key with a text in it.
    EXPECT_EQ(stream.view, nullptr);

    // Ids as texts and big ids, unknown keys ignored, missing texts absent.
    const auto other = JsonUtils::parser<OrviStream>(
        json(R"({"aid":"12","vid":8589934592,"content_type":3,"extra":{"x":1},"view":"no"})"));
    // An id sent as the text "12" is read as the number 12.
    EXPECT_EQ(other.aid, 12);
    // 8589934592 is 2 to the power of 33; a 32-bit field would keep only its low bits, which are
    // all zero.
    EXPECT_EQ(other.vid, 8589934592);
    EXPECT_EQ(other.content_type, 3);
    // Absent texts stay without a value, which differs from being present and empty.
    EXPECT_FALSE(other.ip);
    EXPECT_FALSE(other.server_group);
    EXPECT_EQ(other.view, nullptr);

    // The initialiser keeps every field but the stream id.
    const OrviStream made(1, 2, 320, 180, 250, 500, 250, 500, 250, 10, 2, 3, "10.0.0.1", 1, 2, "orvi", 99);
    // Writes the record, reads that text back and writes it again; a key spelled differently by
    // reader and writer would lose its value on the way.
    EXPECT_EQ(JsonUtils::toJson(made),
              JsonUtils::toJson(JsonUtils::parser<OrviStream>(json(JsonUtils::toJson(made)))));
    // Each argument lands in its own field (distinct values, so no two can be swapped unseen).
    EXPECT_EQ(JsonUtils::toJson(OrviStream(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "13", 14, 15, "16", 17)),
              R"({"aid":1,"vid":2,"width":3,"height":4,"start_bitrate":5,"max_bitrate":6,"min_bitrate":7,)"
              R"("target_bitrate":8,"avg_bitrate":9,"max_framerate":10,"content_type":11,"video_type":12,)"
              R"("ip":"13","video_codec_code":14,"audio_codec_code":15,"server_group":"16"})");
    // The round trip compares two outputs and would pass if both left a field out, so some members
    // are read directly as well.
    EXPECT_EQ(made.max_framerate, 10);
    EXPECT_EQ(made.server_group, "orvi");
}

TEST(StreamRecordsTest, OrviStatusReadsItsMemberAndStreamFromJsonTexts) {
    // The room id is a plain value, but the member and the stream are texts that themselves hold
    // JSON, so the reader has to parse a second time to fill the nested records.
    platform::Json extend = platform::Json::object();
    extend["room_sdk_id"] = "room-7";
    extend["user_extend"] = R"({"user_id":"u1","role":1,"user_nickname":"老师","session_token":"t"})";
    // Stored as a text, not as a parsed object, since that is the form under test.
    extend["stream_info"] = std::string(kStreamInfo);
    const auto status = JsonUtils::parser<OrviStatus>(extend);
    EXPECT_EQ(status.room_sdk_id, "room-7");
    EXPECT_EQ(status.user_extend.user_id, "u1");
    EXPECT_EQ(status.user_extend.role, 1);
    EXPECT_EQ(status.user_extend.user_nickname, "老师");
    EXPECT_EQ(status.stream_info.vid, 1002);
    EXPECT_EQ(status.stream_info.ip, "127.0.0.1");
    EXPECT_EQ(status.tag, "");  // the status's own fields come from the status itself
}

TEST(StreamRecordsTest, MediaServerBeanKeepsTheReplysOrder) {
    const auto bean = MediaServerBean::fromData(json(R"({"server_map":{
        "rtppub":{"10.0.0.9":8000,"10.0.0.1":"8001","10.0.0.5":8002.0,"bad":"port","worse":[1],
                  "huge":1e300,"tiny":-1e300,"past":2147483648.0,"text":"99999999999999999999"},
        "rtpsub":{"10.0.1.1":9000}}})"));
    EXPECT_EQ(bean.pubIpList,
              (std::vector<MediaServerIpBean>{{"10.0.0.9", 8000}, {"10.0.0.1", 8001}, {"10.0.0.5", 8002}}));
    EXPECT_EQ(bean.subIpList, (std::vector<MediaServerIpBean>{{"10.0.1.1", 9000}}));
    // The reply names no list for live publishing, which leaves that one empty and does not spoil
    // the other two.
    EXPECT_TRUE(bean.pubLiveIpList.empty());

    // Every level may have the wrong shape: no map, an array for the map, an array for a list, or
    // an array or null for the whole reply. Each gives empty lists and no failure.
    for (const char* data :
         {"{}", R"({"server_map":[]})", R"({"server_map":{"rtppub":[1,2]}})", "[]", "null"}) {
        const auto empty = MediaServerBean::fromData(json(data));
        EXPECT_TRUE(empty.pubIpList.empty() && empty.subIpList.empty() && empty.pubLiveIpList.empty())
            << data;
    }
    // No reply at all is treated like an empty one.
    EXPECT_TRUE(MediaServerBean::fromData(std::nullopt).pubIpList.empty());
}

TEST(StreamRecordsTest, CodecTables) {
    auto& video = ::VideoCodec::sharedInstance();
    // Compares addresses, so a second instance with equal contents would not pass.
    EXPECT_EQ(&video, &::VideoCodec::sharedInstance());
    struct VideoRow {
        int32_t type;
        std::optional<std::string> name;
        int32_t flag, code;
    };
    // Types 0 and 3 differ in name but share flag 1 and code 2. Types outside the table, 4 and -1,
    // have no name yet still get that flag and code, so a caller always has a usable codec.
    for (const VideoRow& r : {VideoRow{0, "H264", 1, 2},
                              {1, "HW264", 2, 3},
                              {2, "H265", 3, 4},
                              {3, "MC264", 1, 2},
                              {4, std::nullopt, 1, 2},
                              {-1, std::nullopt, 1, 2}}) {
        EXPECT_EQ(video.getName(r.type), r.name) << r.type;
        EXPECT_EQ(video.getFlag(r.type), r.flag) << r.type;
        EXPECT_EQ(video.getCode(r.type), r.code) << r.type;
    }
    // The way back is not an exact inverse: types 0 and 3 both announce flag 1, and it returns as
    // 3. Flags that are not in the table, 0 and 9, give type 0.
    for (const auto& [flag, type] :
         std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 1}, {3, 2}, {0, 0}, {9, 0}}) {
        EXPECT_EQ(video.getTypeByFlag(flag), type) << flag;
    }
    auto& audio = AudioCodec::sharedInstance();
    // For audio the fallback is type 1, not 0: the unknown type 7 gets flag 1 and code 20 like
    // type 1.
    for (const auto& [type, flag, code] :
         std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 2, 15}, {2, 5, 16}, {1, 1, 20}, {7, 1, 20}}) {
        EXPECT_EQ(audio.getFlag(type), flag) << type;
        EXPECT_EQ(audio.getCode(type), code) << type;
    }
    for (const auto& [flag, type] :
         std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {5, 2}, {1, 1}, {9, 1}}) {
        EXPECT_EQ(audio.getTypeByFlag(flag), type) << flag;
    }
    // A player turns the announced flags back into the publisher's engine codes.
    EXPECT_EQ(video.getCode(video.getTypeByFlag(1)), 2);
    // Flag 2 gives type 0, and type 0 gives code 15.
    EXPECT_EQ(audio.getCode(audio.getTypeByFlag(2)), 15);
    // An unknown flag passes through both fallbacks: 9 gives type 1, and type 1 gives code 20.
    EXPECT_EQ(audio.getCode(audio.getTypeByFlag(9)), 20);

    using orvi::EngineCodec;
    EXPECT_EQ(orvi::videoEngineCodec(2), (EngineCodec{"H264", 127, 0, 0}));
    EXPECT_EQ(orvi::videoEngineCodec(0), (EngineCodec{"VP8", 100, 0, 0}));
    EXPECT_EQ(orvi::videoEngineCodec(4), (EngineCodec{"H265", 125, 0, 0}));
    // A code that is not in the table gets the same entry as code 2.
    EXPECT_EQ(orvi::videoEngineCodec(42), (EngineCodec{"H264", 127, 0, 0}));
    // The name alone does not identify an entry: codes 15, 18 and 17 are all opus with different
    // numbers.
    EXPECT_EQ(orvi::audioEngineCodec(15), (EngineCodec{"opus", 120, 320, 16000}));
    EXPECT_EQ(orvi::audioEngineCodec(18), (EngineCodec{"opus", 94, 960, 48000}));
    EXPECT_EQ(orvi::audioEngineCodec(17), (EngineCodec{"opus", 93, 160, 8000}));
    EXPECT_EQ(orvi::audioEngineCodec(12), (EngineCodec{"ILBC", 102, 160, 8000}));
    EXPECT_EQ(orvi::audioEngineCodec(23), (EngineCodec{"AAC", 126, 1024, 48000}));
    // Differs from code 23 in a single number, 960 against 1024, so mixing up the two would show
    // only here.
    EXPECT_EQ(orvi::audioEngineCodec(20), (EngineCodec{"AAC", 126, 960, 48000}));
}

TEST(StreamRecordsTest, StreamKey) {
    // The order of the two ids matters: 34 and 12 would give another key.
    EXPECT_EQ(V3_MediaManager::getStreamKey(12, 34), "12_34");
    EXPECT_EQ(V3_MediaManager::getStreamKey(0, 7), "0_7");
    // Ids beyond 32 bits appear in full, so two large ids cannot fall together on one key.
    EXPECT_EQ(V3_MediaManager::getStreamKey(8589934592, 0), "8589934592_0");
}

}  // namespace
