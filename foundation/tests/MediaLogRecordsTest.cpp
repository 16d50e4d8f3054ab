// Media-session log records: keyed archives of OVLog, OVLogLog and OVLogLogRtcpStatus, and the JSON
// keys of OrviLogMediaModel and OVDownUploadModel.
#include "foundation/log/OVDownUploadModel.h"
#include "foundation/log/OVLog.h"
#include "foundation/log/OVLogLog.h"
#include "foundation/log/OVLogLogRtcpStatus.h"
#include "foundation/log/OVLogManager.h"
#include "foundation/log/OVLostModel.h"
#include "foundation/log/OrviLogMediaModel.h"
#include "platform/storage/Sandbox.h"

#include <gtest/gtest.h>

namespace {

// Checks that session log records survive storage and keep their key names. The helper archives a
// value to media.archive in the documents directory and reads it back through the log manager by
// file name alone, so a key that differs between writing and reading shows up as a changed field.
// Each call reuses the same file. A failed load is recorded as a test failure and yields a default
// T, so the calling test carries on.
template <class T>
T roundTrip(const T& value) {
    const std::string path = platform::documentsDirectory() + "/media.archive";
    EXPECT_TRUE(platform::KeyedArchiver::archiveRootObject(value, path).ok());
    auto back = OVLogManager::instance().loadLogFile<T>("media.archive");
    EXPECT_TRUE(back.has_value());
    return back.value_or(T{});
}

TEST(MediaLogRecords, RequestRecordArchive) {
    // The two argument texts differ so that a swap among the many positional parameters, or
    // between their keys, is noticed. The closing nullopt is the error text.
    auto log = OVLog::initWithSdk(4, "orvi", "sdk-1", "u7", 2, "Nick", "linux", "6.1", "10.0.0.2", "acc",
                                  "ARGS-A", "POST", "https://x/y", "REPLY-B", 1000, 2000, 200, std::nullopt);
    EXPECT_EQ(log.request_args, "ARGS-A");
    EXPECT_EQ(log.reply_args, "REPLY-B");
    const auto json = platform::KeyedArchiver::archivedJson(log);
    // An absent optional leaves its key out altogether, and the missing key reads back as nullopt
    // below.
    EXPECT_FALSE(json.contains("kerrorInfo"));
    EXPECT_EQ(json["krequestArgs"], "ARGS-A");
    EXPECT_EQ(json["kreplyArgs"], "REPLY-B");
    EXPECT_EQ(json["ksdk"], 4);

    const OVLog back = roundTrip(log);
    EXPECT_EQ(back.request_args, "ARGS-A");
    EXPECT_EQ(back.reply_args, "REPLY-B");
    EXPECT_EQ(back.error_info, std::nullopt);
    EXPECT_EQ(back.http_code, 200);
    EXPECT_EQ(back.request_endtime, 2000);
    EXPECT_EQ(back.platform, "linux");
}

TEST(MediaLogRecords, EngineLineAndRtcpSample) {
    const OVLogLog line = roundTrip(OVLogLog::init("alarm", -3, 2, 5));
    EXPECT_EQ(line.log, "alarm");
    EXPECT_EQ(line.code, -3);
    EXPECT_EQ(line.level, 2);
    EXPECT_EQ(line.length, 5);
    // A missing text has to stay distinct from an empty one after the round trip.
    EXPECT_EQ(roundTrip(OVLogLog::init(std::nullopt, 1, 1, 0)).log, std::nullopt);

    // Three of the numbers exceed 2147483647, the largest signed 32-bit value, so they would come
    // back changed if stored as a signed int. 2147483648 is the first value past that limit.
    const auto sample = OVLogLogRtcpStatus::init(4000000000u, 3000000000u, 255, 2147483648u, true);
    const OVLogLogRtcpStatus back = roundTrip(sample);
    EXPECT_EQ(back.streamId, 4000000000u);
    EXPECT_EQ(back.cumulative_lost, 3000000000u);
    EXPECT_EQ(back.fraction_lost, 255u);
    EXPECT_EQ(back.jitter, 2147483648u);
    EXPECT_TRUE(back.upload);

    // Missing keys read as 0 and NO; another class reads as nothing.
    auto empty = platform::KeyedUnarchiver::unarchiveJson<OVLogLogRtcpStatus>(
        platform::Json{{"$class", "OVLogLogRtcpStatus"}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->streamId, 0u);
    EXPECT_FALSE(empty->upload);
    // An archive carries its class name under "$class", and the reader compares it with the
    // requested type before filling any fields.
    EXPECT_FALSE(
        platform::KeyedUnarchiver::unarchiveJson<OVLogLog>(platform::KeyedArchiver::archivedJson(sample)));
    EXPECT_FALSE(OVLogManager::instance().loadLogFile<OVLog>("missing.archive"));
}

TEST(MediaLogRecords, JsonKeys) {
    OrviLogMediaModel header;
    header.nameSpace = "orvi";
    header.role = 1;
    header.live = true;
    const auto json = platform::writeRecord(header);
    // "namespace" is a C++ keyword and cannot name a member, so the record maps nameSpace to that
    // key in both directions.
    EXPECT_EQ(json["namespace"], "orvi");
    EXPECT_FALSE(json.contains("nameSpace"));
    EXPECT_EQ(json["live"], true);
    auto back = platform::readRecord<OrviLogMediaModel>(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->nameSpace, "orvi");

    OVDownUploadModel pair{.down = 800, .upload = 300};
    EXPECT_EQ(platform::writeRecord(pair), (platform::Json{{"down", 800}, {"upload", 300}}));
    EXPECT_TRUE(OVLostModel{}.lostArr.empty());
}

}  // namespace
