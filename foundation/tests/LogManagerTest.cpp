// Log files and their upload: line format, record fields, 24-hour times (D7), masked secrets (D1),
// uploads to the loopback collector that remove exactly the accepted part (D6), files that cannot be
// written, and the size-limited writer's counters and rotation.
#include "foundation/log/OVLogManager.h"
#include "foundation/log/OVUILayerLogTool.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpTypes.h"
#include "platform/net/Settings.h"
#include "platform/storage/Sandbox.h"
#include "testing/Fixtures.h"
#include "testing/loopback/LogCollector.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unicode/timezone.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orvi::loopback::LogCollector;
using orvi::loopback::runUntil;

// Generous: the first request of a process is slow under sanitizers on a busy machine.
constexpr double kWait = 30.0;

std::string docPath(const std::string& name) {
    return platform::documentsDirectory() + "/" + name;
}

// Binary mode keeps the bytes as they are, and a missing file reads as an empty string. Where the
// difference matters, the tests ask for the file's existence separately.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only text closed by a line end counts: "a\nb" gives just "a". A count from here is therefore a
// count of completely written records.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// The default type 1003 marks the tests' own events, so they can be told from other records that
// reach the same collector.
void saveEvent(const std::string& msg, const std::string& file = "General.log", int32_t type = 1003) {
    OVUILayerLogTool::saveLog(1, type, msg, "device-1", "u7", "Nick", "r9", "Room", file);
}

class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty transport selects the default one, so uploads really go over the network to the
        // collector. It is set again at the end because the manager is shared by all tests in the
        // process.
        OVLogManager::setTransport({});
        collector = orvi::loopback::startLogCollector();
        platform::Settings::shared().set("log", "collectorUrl", collector->url());
    }
    void TearDown() override {
        // Let uploads in flight finish before the collector goes away.
        runUntil([] { return false; }, 0.05);
        platform::Settings::shared().clearOverrides();
        OVLogManager::setTransport({});
    }
    void upload(const std::string& file = "General.log") {
        OVLogManager::instance().uplogWithNickName("Nick", "u7", "r9", "Room", file);
    }
    std::unique_ptr<LogCollector> collector;
};

TEST_F(LogFiles, RecordsAreJsonLinesWithTheirFields) {
    // The zone is fixed because the record's time is written in local time: 14:30:20 UTC becomes
    // 22:30:20. An hour above 12 is needed to tell a 24-hour clock from a 12-hour one, which would
    // write 10.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
    orvi::loopback::VirtualClockScope clock(1518791420000);  // 2018-02-16 22:30:20 in Shanghai
    // Three kinds of message go in: a text, an error and a value that is neither. The first is
    // stored as it is, the second as its description, and the third leaves the field empty but
    // still writes a record.
    OVUILayerLogTool::saveLog(2, 1003, std::string("joined"), "device-1", "u7", "Nick", "r9", "Room",
                              "General.log");
    OVUILayerLogTool::saveLog(1, 7, platform::NetError::make(-1001, "slow"), "device-1", "u7", "Nick", "r9",
                              "Room", "General.log");
    OVUILayerLogTool::saveLog(1, 8, std::any(42), "device-1", "u7", "Nick", "r9", "Room", "General.log");

    const std::string text = readAll(docPath("General.log"));
    ASSERT_FALSE(text.empty());
    // The closing line end lets the next record start on its own line, and lines() would drop the
    // last record without it.
    EXPECT_EQ(text.back(), '\n');
    auto ls = lines(text);
    ASSERT_EQ(ls.size(), 3u);
    auto first = platform::parseJson(ls[0]);
    ASSERT_TRUE(first.ok());
    const auto& r = first.value();
    EXPECT_EQ(r["level"], 2);
    EXPECT_EQ(r["type"], 1003);
    EXPECT_EQ(r["time"], "2018-02-16 22:30:20");  // 24-hour clock
    EXPECT_EQ(r["sdk"], "ios");
    EXPECT_EQ(r["user_id"], "u7");
    EXPECT_EQ(r["user_name"], "Nick");
    EXPECT_EQ(r["room_id"], "r9");
    EXPECT_EQ(r["room_name"], "Room");
    EXPECT_EQ(r["msg"], "joined");
    EXPECT_EQ(r["uuid"], "device-1");
    EXPECT_EQ(r["namespace"], "orvi");
    EXPECT_TRUE(r.contains("versionNum"));
    EXPECT_FALSE(platform::parseJson(ls[1]).value()["msg"].get<std::string>().empty())
        << "an error's description";
    EXPECT_EQ(platform::parseJson(ls[2]).value()["msg"], "") << "a number gives an empty message";
}

TEST_F(LogFiles, NoSecretReachesAFileOrTheCollector) {
    // The secrets appear in two forms, as fields of a JSON text and as key=value words in a
    // sentence, and masking has to find both.
    saveEvent(
        R"({"user_phone_num":"13800138000","user_password":"S3cr3tPw","session_token":"T0kenValue","code":"987654"})");
    saveEvent("login failed: password=S3cr3tPw token=T0kenValue");
    // A line written by someone else, straight into the file.
    std::ofstream(docPath("General.log"), std::ios::app)
        << R"({"type":1,"level":2,"msg":"x","pwd":"S3cr3tPw"})"
        << "\n";

    const std::string text = readAll(docPath("General.log"));
    // The password is not looked for in the file, because the line appended directly above still
    // holds it there. Masking on writing covers only records that go through the manager.
    EXPECT_EQ(text.find("T0kenValue"), std::string::npos);
    EXPECT_EQ(text.find("987654"), std::string::npos);
    // The phone number stays readable, so masking goes by field and does not blank the whole
    // message.
    EXPECT_NE(text.find("13800138000"), std::string::npos);

    upload();
    ASSERT_TRUE(collector->waitForUploads(1, kWait));
    const std::string sent = platform::dumpJson(collector->uploads()[0]);
    // The whole upload is searched, including the line that never passed through the writer.
    // Masking therefore has to happen again when the records are sent.
    for (const char* secret : {"S3cr3tPw", "T0kenValue", "987654"})
        EXPECT_EQ(sent.find(secret), std::string::npos) << secret;
}

TEST_F(LogFiles, UploadSendsValidLinesAndRemovesThemAfterAcceptance) {
    saveEvent("one");
    saveEvent("two");
    // Three kinds of unusable lines: no JSON, valid JSON that is not an object, and bytes that are
    // not UTF-8.
    std::ofstream(docPath("General.log"), std::ios::app) << "not json at all\n[1,2]\n\xff\xfe\n";
    saveEvent("three");

    upload();
    // Both conditions are needed: the file is emptied only after the collector's answer, so the
    // upload can already be visible while the log is still full.
    ASSERT_TRUE(runUntil(
        [&] { return collector->uploads().size() == 1 && readAll(docPath("General.log")).empty(); }, kWait));
    const auto records = collector->records();
    // Six lines were in the file and three are sent, in file order. The unusable ones leave the
    // log together with the accepted part, so they are not looked at again next time.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["msg"], "one");
    EXPECT_EQ(records[2]["msg"], "three");
}

TEST_F(LogFiles, FailedUploadKeepsEveryRecord) {
    saveEvent("one");
    saveEvent("two");
    const std::string before = readAll(docPath("General.log"));
    for (auto mode : {LogCollector::Mode::Refuse, LogCollector::Mode::Drop}) {
        // Resets the attempt count, so the wait below is for this round's request.
        collector->clear();
        collector->setMode(mode);
        upload();
        ASSERT_TRUE(runUntil([&] { return collector->attempts() >= 1; }, kWait));
        // The attempt is counted when the request arrives, before the client knows the outcome.
        // The extra 0.2 seconds let the failure be handled, so a wrong removal would show in the
        // comparison.
        runUntil([] { return false; }, 0.2);
        EXPECT_EQ(readAll(docPath("General.log")), before);
    }
    // Once the collector takes them, they go.
    collector->clear();
    collector->setMode(LogCollector::Mode::Accept);
    upload();
    ASSERT_TRUE(runUntil([&] { return readAll(docPath("General.log")).empty(); }, kWait));
    // The request layer also reports each failed upload to the collector (level 2); the events are
    // the two records.
    size_t events = 0;
    // value() falls back to 0 for a record without a type, so such a record is passed over instead
    // of raising an error.
    for (const auto& r : collector->records()) events += r.value("type", 0) == 1003 ? 1 : 0;
    EXPECT_EQ(events, 2u);
}

TEST_F(LogFiles, RecordsAppendedDuringAnUploadSurviveIt) {
    saveEvent("old-1");
    saveEvent("old-2");
    // The delayed answer keeps the first upload open long enough to append records while it runs.
    collector->setReplyDelay(0.3);
    upload();
    // Once the request has arrived, its content is fixed, so the next two records cannot be part
    // of it.
    ASSERT_TRUE(runUntil([&] { return collector->attempts() >= 1; }, kWait));
    saveEvent("new-1");
    saveEvent("new-2");
    upload();  // asked again while the first is in flight: runs after it, with the new lines only
    ASSERT_TRUE(runUntil([&] { return collector->uploads().size() == 2; }, kWait));
    ASSERT_TRUE(runUntil([&] { return readAll(docPath("General.log")).empty(); }, kWait));
    const auto uploads = collector->uploads();
    // Removal goes by the part that was sent, not by emptying the file. If it emptied the file,
    // "new-1" and "new-2" would be lost and the second upload would have nothing to send.
    ASSERT_EQ(uploads[0].size(), 2u);
    EXPECT_EQ(uploads[0][0]["msg"], "old-1");
    ASSERT_EQ(uploads[1].size(), 2u);
    EXPECT_EQ(uploads[1][0]["msg"], "new-1");
    EXPECT_EQ(uploads[1][1]["msg"], "new-2");
}

TEST_F(LogFiles, EmptyMissingAndGarbageFilesSendNothing) {
    upload("sdkLog.log");  // missing: created empty, nothing sent
    std::ofstream(docPath("junk.log")) << "garbage\n{\"unterminated\n";
    upload("junk.log");
    // Gives a request that should not happen 0.2 seconds to show up.
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(collector->attempts(), 0u);
    EXPECT_TRUE(fs::exists(docPath("sdkLog.log")));
    EXPECT_EQ(fs::file_size(docPath("sdkLog.log")), 0u);
    // With no usable line there is no upload, hence no acceptance, and the file stays as it was.
    // This differs from a mixed file, whose unusable lines go along with the accepted ones.
    EXPECT_EQ(readAll(docPath("junk.log")), "garbage\n{\"unterminated\n");
}

TEST_F(LogFiles, ACutLastLineDoesNotSwallowTheNextRecord) {
    // The line has neither its closing quote and brace nor a line end, as after a write that broke
    // off. A record appended directly behind it would make one long unreadable line.
    std::ofstream(docPath("General.log")) << R"({"type":1,"level":1,"msg":"cut)";
    saveEvent("whole");
    upload();
    ASSERT_TRUE(collector->waitForUploads(1, kWait));
    // The new record starts on a fresh line, so only the cut one is dropped.
    ASSERT_EQ(collector->records().size(), 1u);
    EXPECT_EQ(collector->records()[0]["msg"], "whole");
}

TEST_F(LogFiles, UnwritableFilesAreReportedNotFatal) {
    platform::ScopedLogCapture capture;
    fs::create_directories(docPath("Folder.log"));  // a folder where the file should be
    saveEvent("lost", "Folder.log");
    upload("Folder.log");
    std::ofstream(docPath("plain")) << "x";
    EXPECT_FALSE(OVLogManager::instance().creatFile("plain/inner.log"));  // ENOTDIR
    saveEvent("lost", "plain/inner.log");
    // /dev/full can be opened for writing, but each write to it reports a full disk. This reaches
    // the write's own error path, whereas the two cases above already fail on opening.
    fs::create_symlink("/dev/full", docPath("full.log"));
    saveEvent("lost", "full.log");  // ENOSPC
    EXPECT_TRUE(capture.contains("Failed to write data"));
    runUntil([] { return false; }, 0.1);
    // None of the failed files leads to a request.
    EXPECT_EQ(collector->attempts(), 0u);

    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    OVLogManager::WriteError error;
    // Writing to the descriptor directly shows the error object the caller gets, which the log
    // text alone does not.
    EXPECT_FALSE(OVLogManager::instance().writeData("data", fd, &error));
    ::close(fd);
    EXPECT_EQ(error.domain, "MyStuff");
    EXPECT_EQ(error.code, 123);
    EXPECT_EQ(error.description, "Failed to write data");
}

// ---- The size-limited writer ------------------------------------------------------------------

struct FileUpload {
    // The content is read at the time of the call, because the copy is deleted once the upload has
    // ended.
    std::string path, name, content, url;
    platform::Json parameters;
};

class SizeLimitedWriter : public ::testing::Test {
protected:
    void SetUp() override {
        OVLogManager::Transport t;
        // Stands in for the network: it records the upload, runs the test's hook, and reports the
        // result later from the main queue. The hook runs before the completion, so whatever it
        // writes arrives while the upload is open. uploadSucceeds is read when the completion
        // runs.
        t.uploadFile = [this](const std::string& path, const std::string& name, const platform::Json& params,
                              const std::string& url, std::function<void(bool)> done) {
            uploads.push_back({path, name, readAll(path), url, params});
            if (duringUpload) duringUpload();
            platform::dispatchMain([this, done = std::move(done)] { done(uploadSucceeds); });
        };
        OVLogManager::setTransport(std::move(t));
    }
    void TearDown() override { OVLogManager::setTransport({}); }

    // One record through the size-limited writer, then wait for the queue and the main queue.
    void write(const std::string& msg, int64_t logType = 0, bool withBlock = true, uint64_t limit = 3) {
        auto record = OrviLogParameterModel::create();
        record.msg = msg;
        // Stays empty without a block, and the writer then starts no upload.
        std::function<void(bool, const std::string&)> block;
        if (withBlock)
            block = [this](bool due, const std::string& path) { blockCalls.emplace_back(due, path); };
        m.saveLog(record, limit, "stream.log", std::string("room-5"), "up", logType, block);
        // The first wait lets the record be written and the upload begin, the drain runs the
        // completion on the main queue, and the second wait covers the clean-up this puts back on
        // the writer's queue. Without the last step, the log could be read before its uploaded
        // part is removed.
        m.queue()->sync([] {});
        platform::RunLoop::main().drain();
        m.queue()->sync([] {});
    }

    OVLogManager& m = OVLogManager::instance();
    std::vector<FileUpload> uploads;
    std::vector<std::pair<bool, std::string>> blockCalls;
    std::function<void()> duringUpload;
    bool uploadSucceeds = true;
};

TEST_F(SizeLimitedWriter, CountsThenRotatesAndUploadsTheCopy) {
    write("a");
    write("b");
    write("c");
    EXPECT_EQ(m.logNum(), 3);
    EXPECT_TRUE(uploads.empty());

    // Appends a record to the same log while its copy is being uploaded, the moment at which
    // emptying the whole file would lose data.
    duringUpload = [] {
        auto record = OrviLogParameterModel::create();
        record.msg = "during";
        OVLogManager::instance().saveLog(record, "stream.log");
    };
    write("d");  // finds 3: due, counted to 1, uploaded; the completion resets it to 0
    ASSERT_EQ(uploads.size(), 1u);
    // The block did not run for the three records before the limit was reached.
    ASSERT_EQ(blockCalls.size(), 1u);
    EXPECT_TRUE(blockCalls[0].first);
    EXPECT_EQ(blockCalls[0].second, docPath("copystream.log"));
    EXPECT_EQ(uploads[0].path, docPath("copystream.log"));
    EXPECT_EQ(uploads[0].name, "up");
    EXPECT_EQ(lines(uploads[0].content).size(), 4u);
    EXPECT_TRUE(uploads[0].url.ends_with("/orvi/logsys/client/v1/uploadrequest")) << uploads[0].url;
    // Type 0 sends the fixed room "IOS" although the caller passed "room-5". With type 1, the next
    // test sees the caller's room and another address.
    EXPECT_EQ(uploads[0].parameters, (platform::Json{{"namespace", "orvi"}, {"room", "IOS"}}));
    EXPECT_EQ(m.logNum(), 0);
    EXPECT_FALSE(fs::exists(docPath("copystream.log")));
    // Only the uploaded part left the log: the record written during the upload stays.
    auto rest = lines(readAll(docPath("stream.log")));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_NE(rest[0].find("during"), std::string::npos);
}

TEST_F(SizeLimitedWriter, FailedUploadKeepsTheLog) {
    uploadSucceeds = false;
    // Four records against a limit of 3, this time of type 1, which has its own counter.
    for (const char* msg : {"a", "b", "c", "d"}) write(msg, 1);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].url.ends_with("/orvi/logsys/client/v1/logfile/upload")) << uploads[0].url;
    EXPECT_EQ(uploads[0].parameters, (platform::Json{{"namespace", "orvi"}, {"room", "room-5"}}));
    EXPECT_EQ(lines(readAll(docPath("stream.log"))).size(), 4u);
    EXPECT_FALSE(fs::exists(docPath("copystream.log")));
    // The fourth record restarted the count at 1. After a failure it stays there, so the kept
    // records do not by themselves cause an upload with the next one.
    EXPECT_EQ(m.ovSdkLogNum(), 1);
}

TEST_F(SizeLimitedWriter, AFailingCollectorIsTriedAgainOnlyAfterAGrowingWait) {
    orvi::loopback::VirtualClockScope clock;
    uploadSucceeds = false;
    // With a limit of 100 the record count stays far from due, so only the file's size can start
    // an upload here.
    write("small", 0, true, 100);
    // A log past 4 MiB is due on every record; while uploads fail, only the first copies it.
    std::ofstream(docPath("stream.log"), std::ios::app)
        << R"({"msg":")" << std::string(4u << 20, 'x') << "\"}\n";
    // All five records find the log too large. The first uploads and fails, and the other four
    // fall within the wait, so neither a copy nor a call of the block follows.
    for (int i = 0; i < 5; ++i) write("next", 0);
    EXPECT_EQ(uploads.size(), 1u);
    EXPECT_EQ(blockCalls.size(), 1u);

    // 59 seconds is one short of the first wait of 60; the next step brings it to 61.
    clock.advance(59);
    write("next", 0);
    EXPECT_EQ(uploads.size(), 1u);
    clock.advance(2);  // a minute after the first failure
    write("next", 0);
    EXPECT_EQ(uploads.size(), 2u);
    // 61 seconds would have been enough after the first failure but not after the second, whose
    // wait is 120. The next step makes it 121.
    clock.advance(61);  // the second failure waits two minutes
    write("next", 0);
    EXPECT_EQ(uploads.size(), 2u);
    clock.advance(60);
    // Set before the write, because this is the attempt that should succeed.
    uploadSucceeds = true;
    write("next", 0);
    ASSERT_EQ(uploads.size(), 3u);
    // A success ends the back-off: the next due record uploads at once.
    std::ofstream(docPath("stream.log"), std::ios::app)
        << R"({"msg":")" << std::string(4u << 20, 'y') << "\"}\n";
    // The successful upload removed the large content, so the log was filled past the limit again
    // above. No time has passed since, so a wait still in force would hold this record back.
    write("after", 0);
    EXPECT_EQ(uploads.size(), 4u);
    EXPECT_FALSE(fs::exists(docPath("copystream.log")));
}

TEST_F(SizeLimitedWriter, WithoutBlockNoUploadButTheCounterResets) {
    for (const char* msg : {"a", "b", "c"}) write(msg, 2, false);
    EXPECT_EQ(m.ovSDKStreamLogNum(), 3);
    write("d", 2, false);
    // The fourth record finds the limit reached and starts a new count at 1, although nothing is
    // sent.
    EXPECT_EQ(m.ovSDKStreamLogNum(), 1);
    EXPECT_TRUE(uploads.empty());
    // Without an upload nothing is removed: all four records are still in the log.
    EXPECT_EQ(lines(readAll(docPath("stream.log"))).size(), 4u);

    write("e", 7, true);  // an unknown type is written and never counted
    EXPECT_EQ(lines(readAll(docPath("stream.log"))).size(), 5u);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(SizeLimitedWriter, AFileAboveFourMiBIsDueAtOnce) {
    // One small record against a limit of 100, so neither the count nor the size is due.
    write("small", 0, true, 100);
    EXPECT_TRUE(uploads.empty());
    // The file grows past 4 MiB (written directly: masking 4 MiB is slow under sanitizers).
    std::ofstream(docPath("stream.log"), std::ios::app)
        << R"({"msg":")" << std::string(4u << 20, 'x') << "\"}\n";
    write("next", 0, true, 100);
    ASSERT_EQ(uploads.size(), 1u);
    // The small record, the large line and the record that triggered the upload: the last is
    // written before the size leads to a copy.
    EXPECT_EQ(lines(uploads[0].content).size(), 3u);
    EXPECT_EQ(m.logNum(), 0);
    EXPECT_TRUE(readAll(docPath("stream.log")).empty());
}

TEST(LogCounters, ClearResetsOnlyItsOwnCounter) {
    OVLogManager::Transport t;
    t.uploadFile = [](const std::string&, const std::string&, const platform::Json&, const std::string&,
                      std::function<void(bool)> done) { done(false); };
    OVLogManager::setTransport(t);
    auto& m = OVLogManager::instance();
    auto record = OrviLogParameterModel::create();
    // Two records for each of two types, in turn and below the limit of 10, so no upload disturbs
    // the counts.
    for (int i = 0; i < 2; ++i) {
        m.saveLog(record, 10, "a.log", std::nullopt, "up", 1, nullptr);
        m.saveLog(record, 10, "b.log", std::nullopt, "up", 2, nullptr);
    }
    // The saves are queued, so the counters can be read only after the queue has caught up.
    m.queue()->sync([] {});
    EXPECT_EQ(m.ovSdkLogNum(), 2);
    EXPECT_EQ(m.ovSDKStreamLogNum(), 2);
    // Clearing removes the file and sets the counter of the given type to 0. No wait follows, so
    // both are done when the call returns.
    m.clearLog(2, "b.log");
    EXPECT_EQ(m.ovSDKStreamLogNum(), 0);
    EXPECT_EQ(m.ovSdkLogNum(), 2);
    EXPECT_FALSE(fs::exists(docPath("b.log")));
    EXPECT_TRUE(fs::exists(docPath("a.log")));
    OVLogManager::setTransport({});
}

}  // namespace

namespace {

// The request layer runs no completion for some replies: such an upload is given up after three
// request time-outs, a new one may start, and the late completion changes nothing.
TEST(LogUploads, AnUploadWithoutCompletionIsGivenUp) {
    orvi::loopback::VirtualClockScope clock;
    std::vector<std::function<void(bool)>> pending;
    OVLogManager::Transport t;
    // Stores the completion instead of calling it, so the test decides when, and in what order,
    // the uploads end.
    t.postRecords = [&pending](const platform::Json&, std::function<void(bool)> done) {
        pending.push_back(std::move(done));
    };
    OVLogManager::setTransport(t);
    auto& m = OVLogManager::instance();
    saveEvent("kept");
    m.uplogWithNickName("", "", "", "", "General.log");
    m.uplogWithNickName("", "", "", "", "General.log");
    EXPECT_EQ(pending.size(), 1u) << "one upload per file at a time";
    // Moves the clock past the limit for an unanswered upload, so the next request may start one
    // although the first never reported back.
    clock.advance(25.0);
    m.uplogWithNickName("", "", "", "", "General.log");
    ASSERT_EQ(pending.size(), 2u);
    const std::string before = readAll(docPath("General.log"));
    // This reports success, but for an upload that has been given up. Acting on it would remove
    // records while the second upload is still sending them, and they would be lost if that one
    // failed.
    pending[0](true);  // late completion of the abandoned upload
    EXPECT_EQ(readAll(docPath("General.log")), before);
    // The second upload is the current one, so its success does remove the record it sent.
    pending[1](true);
    EXPECT_TRUE(readAll(docPath("General.log")).empty());
    OVLogManager::setTransport({});
}

}  // namespace
