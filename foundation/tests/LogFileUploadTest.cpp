// The size-limited log writer through the default transport: the request layer's multipart POST to
// the loopback API's log-system endpoints.
#include "foundation/log/OVLogManager.h"
#include "foundation/tests/FoundationFixture.h"
#include "platform/core/RunLoop.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using orvi::loopback::Reply;
using orvi::loopback::runUntil;
using orvi::test::FoundationServiceTest;

constexpr const char* kUploadRequest = "/orvi/logsys/client/v1/uploadrequest";

class LogFileUploadTest : public FoundationServiceTest {
protected:
    std::string doc(const std::string& name) const { return platform::documentsDirectory() + "/" + name; }
    // A file that cannot be read gives the same empty text as an empty one.
    std::string read(const std::string& name) const {
        auto r = platform::FileManager::readFile(doc(name));
        return r.ok() ? r.value() : std::string();
    }
    void write(const std::string& msg) {
        auto record = OrviLogParameterModel::create();
        record.msg = msg;
        // The limit is three records, and type 0 selects the counter read through logNum().
        m.saveLog(record, 3, "sized.log", std::nullopt, "client-ios", 0,
                  [this](bool due, const std::string& copy) {
                      // The block's path is kept only for a record that made an upload due.
                      if (due) copies.push_back(copy);
                  });
        // An empty task run synchronously returns after the write queued before it, so the file
        // can be read as soon as this helper ends.
        m.queue()->sync([] {});
    }
    OVLogManager& m = OVLogManager::instance();
    std::vector<std::string> copies;
};

TEST_F(LogFileUploadTest, TheFourthRecordUploadsTheCopy) {
    for (const char* msg : {"a", "b", "c"}) write(msg);
    EXPECT_EQ(api.server().requestsTo(kUploadRequest).size(), 0u);
    const std::string before = read("sized.log");
    // The counter stands at 3, the limit, so this record starts the upload. It is written before
    // the copy is made, which is why four line ends are expected in the uploaded file.
    write("d");
    ASSERT_EQ(copies, std::vector<std::string>{doc("copysized.log")});
    ASSERT_TRUE(api.server().waitForRequests(1));
    // The copy is deleted when the upload has ended, so its absence marks the completion.
    ASSERT_TRUE(runUntil([&] { return !std::filesystem::exists(doc("copysized.log")); }));
    auto requests = api.server().requestsTo(kUploadRequest);
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    ASSERT_EQ(request.parts.size(), 3u);
    ASSERT_TRUE(request.part("namespace") && request.part("room") && request.part("file"));
    EXPECT_EQ(request.part("namespace")->content, "orvi");
    EXPECT_EQ(request.part("room")->content, "IOS");
    const auto& file = *request.part("file");
    EXPECT_EQ(file.fileName, "client-ios.log");
    EXPECT_EQ(file.contentType, "application/octet-stream");
    EXPECT_EQ(std::count(file.content.begin(), file.content.end(), '\n'), 4);
    // The copy begins with the bytes the log held before, unchanged and in order.
    EXPECT_TRUE(file.content.starts_with(before));
    // The uploaded bytes left the log; the counter is back at 0.
    ASSERT_TRUE(runUntil([&] { return m.logNum() == 0; }));
    EXPECT_EQ(read("sized.log"), "");
}

TEST_F(LogFileUploadTest, ARefusedUploadKeepsEveryRecord) {
    // The refusal has to be in place before the fourth write, which sends the request.
    api.server().on("POST", kUploadRequest, Reply::withStatus(503));
    for (const char* msg : {"a", "b", "c", "d"}) write(msg);
    ASSERT_TRUE(api.server().waitForRequests(1));
    // The copy goes after a failure too; the records remain in the log itself.
    ASSERT_TRUE(runUntil([&] { return !std::filesystem::exists(doc("copysized.log")); }));
    const std::string log = read("sized.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
    // The fourth record began a new round at 1. Only a successful upload sets the counter back to
    // 0.
    EXPECT_EQ(m.logNum(), 1);
}

}  // namespace
