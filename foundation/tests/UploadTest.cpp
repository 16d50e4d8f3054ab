// The request layer's uploads against the loopback API service: multipart bodies read back part by
// part, the image uploads, raw replies, progress and its reply table, the hand-built log-file
// upload, and shortened time-outs.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/tests/FoundationFixture.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/core/RunLoop.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using orvi::loopback::FormPart;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;
using orvi::test::FoundationServiceTest;
using orvi::test::Outcome;

// Runs the upload calls of OVBasePost against a loopback server and checks both ends: the request
// the server recorded and what the completion received. DataOutcome collects a raw reply, send
// starts an upload, waits for its completion and returns the matching request, and describe
// flattens the parts into text that a table row can hold. Cases that need another reply register
// it on the server before sending. Completions arrive while the run loop turns, so tests pump it
// with runUntil, or for a fixed time when no completion may come.
constexpr const char* kPath = "/base/common/upload/upload";

struct DataOutcome {
    int calls = 0;
    std::optional<std::string> data;
    std::optional<platform::NetError> error;
    // The block keeps a pointer to this object, so the outcome must stay alive and in place until
    // the completion has run.
    OVBasePost::DataBlock block() {
        return [this](std::optional<std::string> d, std::optional<platform::NetError> e) {
            ++calls;
            data = std::move(d);
            error = std::move(e);
        };
    }
};

// A part reads name|fileName|contentType|content; and so the plain field k=v, which has neither
// file name nor type, becomes "k|||v;".
std::string describe(const std::vector<FormPart>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += p.name + "|" + p.fileName + "|" + p.contentType + "|" + p.content + ";";
    return out;
}

class UploadTest : public FoundationServiceTest {
protected:
    // Sends and waits for the completion; answers the recorded request.
    orvi::loopback::RecordedRequest send(const std::function<void(OVBasePost::DataBlock)>& start,
                                         DataOutcome& out) {
        // Requests from earlier calls are dropped first, so the one counted below can only belong
        // to this upload.
        api.server().clearRequests();
        start(out.block());
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one. A failed wait therefore carries on to the lines below.
        EXPECT_TRUE(runUntil([&] { return out.calls == 1; }));
        auto requests = api.server().requestsTo(kPath);
        EXPECT_EQ(requests.size(), 1u);
        // With no request recorded, an empty one is returned, so the caller's checks fail normally
        // instead of indexing an empty list.
        return requests.empty() ? orvi::loopback::RecordedRequest{} : requests[0];
    }
};

TEST_F(UploadTest, MultipartBodies) {
    const std::string logPath = platform::temporaryDirectory() + "/up.log";
    ASSERT_TRUE(platform::FileManager::writeFileAtomically(logPath, "line 1\n").ok());
    const std::string folder = platform::temporaryDirectory();  // a folder cannot be read as a file
    // The middle fields are passed on as arguments of the upload call; parts is the body expected
    // at the server, in the format of describe.
    struct Row {
        const char* name;
        platform::Json parameters;
        std::optional<std::vector<std::string>> images;
        std::vector<std::string> names;
        std::optional<std::string> video;
        std::optional<std::string> file;
        std::string parts;
    };
    // Names pair with images by index, so "a" gives field a and file a.png, and a second image
    // with no second name is dropped. For a file the name supplies the file name instead: "client"
    // becomes client.log in the field "file". Numbers travel as text, so n arrives as 3.
    const Row rows[] = {
        {"images a and b",
         {{"k", "v"}, {"n", 3}},
         std::vector<std::string>{"AAA", "BBB"},
         {"a", "b"},
         {},
         {},
         "a|a.png|image/png|AAA;b|b.png|image/png|BBB;k|||v;n|||3;"},
        {"fields only", {{"only", "x"}}, {}, {}, {}, {}, "only|||x;"},
        {"a video", nullptr, {}, {}, std::string("MP4"), {}, "video|video.mp4|video/mp4|MP4;"},
        {"a file",
         nullptr,
         {},
         {"client"},
         {},
         logPath,
         "file|client.log|application/octet-stream|line 1\n;"},
        {"an unreadable file is skipped", {{"room", "r"}}, {}, {"client"}, {}, folder, "room|||r;"},
        {"an image without a name is left out",
         nullptr,
         std::vector<std::string>{"A", "B"},
         {"a"},
         {},
         {},
         "a|a.png|image/png|A;"},
    };
    // The server's parser lists parts by name (parts of one name in the order sent).
    for (const auto& row : rows) {
        DataOutcome out;
        auto request = send(
            [&](OVBasePost::DataBlock block) {
                OVBasePost::postWithParameters(row.parameters, url(kPath), row.images, row.names, row.video,
                                               row.file, std::move(block));
            },
            out);
        EXPECT_EQ(describe(request.parts), row.parts) << row.name;
        EXPECT_FALSE(out.error) << row.name;
        // Multipart requests must carry the product id header as well, with the value the room
        // manager holds.
        EXPECT_EQ(request.header("product_id"), OVApiRoomInManager::sharedInstance().product_id())
            << row.name;
    }
}

TEST_F(UploadTest, RawReplyBytesReachTheCompletion) {
    const std::string body = R"({"errorcode": 7, "url": "x"})";
    api.server().on("POST", kPath, Reply::text(body, "application/json"));
    DataOutcome out;
    send(
        [&](auto block) {
            OVBasePost::postWithParameters({{"k", "v"}}, url(kPath), {}, {}, {}, {}, block);
        },
        out);
    EXPECT_EQ(out.data, body);  // unparsed, even though it is a JSON object with a code
    // A nonzero errorcode in the body shows no message here, since this call passes the bytes on
    // without looking at the code.
    EXPECT_TRUE(windowTexts().empty());
}

TEST_F(UploadTest, ImageUploads) {
    // The sides are uneven and even-numbered, so halving gives exactly 4 by 3 and swapped sides
    // would be noticed.
    auto image = Util::imageWithColor(platform::Color::red(), platform::Size{8, 6});
    DataOutcome head;
    auto request = send([&](auto block) { OVBasePost::uploadHeadImage(*image, block); }, head);
    ASSERT_EQ(request.parts.size(), 1u);  // no text fields
    EXPECT_EQ(request.parts[0].name, "file");
    EXPECT_EQ(request.parts[0].fileName, "file.png");
    EXPECT_EQ(request.parts[0].contentType, "image/png");
    // The format is detected from the bytes because the label does not tell it: the head image is
    // sent as JPEG data under a .png name and an image/png type.
    EXPECT_EQ(platform::Image::sniffFormat(request.parts[0].content), platform::ImageFormat::Jpeg);
    ASSERT_TRUE(head.data);
    EXPECT_EQ(*head.data, api.baseUrl() + "/files/1.png");  // the stored file's URL as text

    DataOutcome cer;
    request = send([&](auto block) { OVBasePost::uploadCerImage(*image, block); }, cer);
    ASSERT_EQ(request.parts.size(), 3u);
    // Part 0 is the image, since the parts are sorted by name and "file" comes before
    // "file_directory_id" and "type".
    EXPECT_EQ(describe({request.parts[1], request.parts[2]}), "file_directory_id|||4;type|||png;");
    auto halved = platform::Image::fromData(request.parts[0].content);
    ASSERT_TRUE(halved);
    // Unlike the head image, this upload sends real PNG data, at half the original size.
    EXPECT_EQ(platform::Image::sniffFormat(request.parts[0].content), platform::ImageFormat::Png);
    EXPECT_EQ(halved->size(), (platform::Size{4, 3}));

    DataOutcome some;
    // The same image is passed twice; both parts are named alike, so they take places 0 and 1 and
    // the text fields follow at 2 and 3.
    request = send([&](auto block) { OVBasePost::uploadSomeImage({image, image}, block); }, some);
    ASSERT_EQ(request.parts.size(), 4u);
    EXPECT_EQ(request.parts[2].content, "3");
    for (size_t i : {0u, 1u}) {
        EXPECT_EQ(request.parts[i].fileName, "file.png");
        EXPECT_EQ(platform::Image::sniffFormat(request.parts[i].content), platform::ImageFormat::Jpeg);
    }
}

TEST_F(UploadTest, TransportFailuresShowTheNetworkText) {
    // HTTP status 503 must reach the completion as an error without data, and put exactly one text
    // on the window.
    api.server().on("POST", kPath, Reply::withStatus(503));
    DataOutcome out;
    send(
        [&](auto block) {
            OVBasePost::postWithParameters({{"k", "v"}}, url(kPath), {}, {}, {}, {}, block);
        },
        out);
    EXPECT_FALSE(out.data);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, platform::urlerror::BadServerResponse);
    EXPECT_EQ(windowTexts().size(), 1u);

    // The upload time-out comes from the request timings.
    auto timings = orvi::RequestTimings::current();
    // Only the upload limit is changed, on a copy of the current timings, and it takes effect
    // through set. The reply is held back for 3 s against a limit of 0.3 s, so the time-out
    // clearly comes first.
    timings.uploadSeconds = 0.3;
    orvi::RequestTimings::set(timings);
    api.server().on("POST", kPath, [](const auto&) {
        Reply r = Reply::text("late");
        r.delaySeconds = 3;
        return r;
    });
    DataOutcome late;
    send(
        [&](auto block) {
            OVBasePost::postWithParameters({{"k", "v"}}, url(kPath), {}, {}, {}, {}, block);
        },
        late);
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->code, platform::urlerror::TimedOut);
}

TEST_F(UploadTest, ProgressUploadReplyTable) {
    // completes says whether the block is called at all; expected and error say what it then
    // receives.
    struct Row {
        const char* name;
        Reply reply;
        bool completes;
        std::optional<platform::Json> expected;
        bool error;
    };
    // Code 5 and code -100 differ: the first completes with neither reply nor error, the second
    // never calls the completion. Text that is not JSON completes with an error, while a bare
    // array passes through as the reply.
    const Row rows[] = {
        {"an array", Reply::json(platform::Json::array({1, 2})), true, platform::Json::array({1, 2}), false},
        {"code 0", Reply::json({{"errorcode", 0}, {"url", "u"}}), true,
         platform::Json{{"errorcode", 0}, {"url", "u"}}, false},
        {"code 5", Reply::json({{"errorcode", 5}}), true, std::nullopt, false},
        {"not JSON", Reply::text("stored.png"), true, std::nullopt, true},
        {"code -100", Reply::json({{"errorcode", -100}}), false, std::nullopt, false},
    };
    for (const auto& row : rows) {
        api.server().on("POST", "/progress", row.reply);
        api.server().clearRequests();
        Outcome out;
        std::vector<std::pair<int64_t, int64_t>> progress;
        OVBasePost::postWithParameters(
            {{"k", "v"}}, url("/progress"), std::string(20000, 'i'), out.block(),
            [&](int64_t sent, int64_t total) { progress.emplace_back(sent, total); });
        // The wait is for the request to reach the server, because the row without a completion
        // has no callback to wait for.
        ASSERT_TRUE(api.server().waitForRequests(1)) << row.name;
        if (row.completes) {
            ASSERT_TRUE(runUntil([&] { return out.calls == 1; })) << row.name;
            EXPECT_EQ(out.reply, row.expected) << row.name;
            EXPECT_EQ(out.error.has_value(), row.error) << row.name;
        } else {
            // A missing call can only be shown by letting the loop run a while and finding the
            // count still at zero.
            platform::RunLoop::main().runFor(0.3);
            EXPECT_EQ(out.calls, 0) << row.name;
        }
        auto request = api.server().requests().at(0);
        const FormPart* file = request.part("file");
        ASSERT_TRUE(file) << row.name;
        // The file name is a random version 4 UUID in capitals: the third group starts with 4 and
        // the fourth with 8, 9, A or B.
        EXPECT_TRUE(std::regex_match(file->fileName,
                                     std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                                "[0-9A-F]{12}\\.png")))
            << file->fileName;
        EXPECT_EQ(file->contentType, "image/png");
        if (row.completes) {
            ASSERT_FALSE(progress.empty()) << row.name;
            EXPECT_EQ(progress.back().first, progress.back().second) << row.name;  // ends at the total
        }
    }
}

TEST_F(UploadTest, HandBuiltLogUpload) {
    // The path has no leading slash because the call takes it apart from the base URL; the
    // server's routes and records do have one, hence "/" + path below.
    const std::string path = "orvi/logsys/client/v1/logfile/upload";
    Outcome out;
    OVBasePost::sessionPostParameters({{"namespace", "orvi"}, {"room", "r-1"}}, api.baseUrl(), path,
                                      "General", "a\nb\n", out.block());
    ASSERT_TRUE(runUntil([&] { return out.calls == 1; }));
    EXPECT_TRUE(out.onMain);
    EXPECT_EQ(out.reply, (platform::Json{{"errorcode", 0}, {"errormsg", "ok"}}));
    auto request = api.server().requestsTo("/" + path).at(0);
    // The plus sign is escaped because it is a literal part of the boundary; 16 hexadecimal digits
    // follow it.
    EXPECT_TRUE(std::regex_match(request.header("Content-Type"),
                                 std::regex("multipart/form-data; boundary=Boundary\\+[0-9A-F]{16}")))
        << request.header("Content-Type");
    // The name "General" gains .log, and the line breaks inside the log text must arrive
    // unchanged.
    EXPECT_EQ(describe(request.parts),
              "file|General.log|application/octet-stream|a\nb\n;namespace|||orvi;room|||r-1;");

    // A reply that is no JSON object or array: no completion.
    api.server().on("POST", "/" + path, Reply::text("fine"));
    Outcome plain;
    OVBasePost::sessionPostParameters({{"namespace", "orvi"}, {"room", ""}}, api.baseUrl(), path, "x", "",
                                      plain.block());
    // The count is 2 because the first upload's request is still on record.
    ASSERT_TRUE(api.server().waitForRequests(2));
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(plain.calls, 0);

    // Parameters that cannot be written as JSON: nothing is sent and nothing completes.
    Outcome bad;
    // These bytes are not valid UTF-8, so they cannot be written as a JSON string.
    OVBasePost::sessionPostParameters({{"namespace", std::string("\xff\xfe")}}, api.baseUrl(), path, "x", "",
                                      bad.block());
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(bad.calls, 0);
    // Still the two earlier requests, which proves that the rejected parameters never reached the
    // server.
    EXPECT_EQ(api.server().requestsTo("/" + path).size(), 2u);
    EXPECT_TRUE(windowTexts().empty());  // nothing is shown by this upload

    // Its own 30 s time-out, shortened.
    EXPECT_DOUBLE_EQ(orvi::RequestTimings{}.handUploadSeconds, 30.0);
    auto timings = orvi::RequestTimings::current();
    // This upload has its own limit, separate from uploadSeconds, so shortening that one would not
    // affect it.
    timings.handUploadSeconds = 0.3;
    orvi::RequestTimings::set(timings);
    api.server().on("POST", "/" + path, [](const auto&) {
        Reply r = Reply::json({{"errorcode", 0}});
        r.delaySeconds = 3;
        return r;
    });
    Outcome late;
    OVBasePost::sessionPostParameters({{"namespace", "orvi"}}, api.baseUrl(), path, "x", "", late.block());
    ASSERT_TRUE(runUntil([&] { return late.calls == 1; }));
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->code, platform::urlerror::TimedOut);
}

}  // namespace
