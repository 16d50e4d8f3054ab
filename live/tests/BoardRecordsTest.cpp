// The board's records against fixtures in the service's key form, and the rules built on them:
// the teacher's page-state builders, the page-script version, the conversion reply, the page
// sequence and its seed, and the stroke package reader.
#include "foundation/tools/ModelMapping.h"
#include "live/board/BoardRules.h"
#include "live/board/OVBrashModel.h"
#include "live/board/OVH5PPTModel.h"
#include "live/board/OVHtmlPptModel.h"
#include "live/board/OVPPTModel.h"
#include "live/board/OVPPTPictureModel.h"
#include "live/board/SnapshotReplay.h"
#include "live/tests/SnapshotSenders.h"
#include "platform/json/Json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::Json;
namespace board = orvi::board;

// Reads one page-state message whose values mix text and numbers, writes it back, then checks what
// a bare record writes and what updateInfo carries over.
TEST(BoardRecords, PageStateRecordReadsTheServiceFormAndWritesItBack) {
    // Each value is converted to its field's type, whichever form the message uses: page "3"
    // becomes the number 3, id 42 becomes the text "42", and pos "61999" becomes 61999.
    auto record = OVHtmlPptModel::fromMessage(R"({"mode": "1", "page": "3", "step": 0, "count": 9,
        "url": "https://doc.example/p.html?ptv=5.4", "ppt": true, "view": 1, "id": 42, "docName": "讲义",
        "media": {"isAudio": true, "isPlay": "1", "pos": "61999"}, "moveWhite": {"isHide": true},
        "rpcNums": 7, "extra": "ignored"})");
    EXPECT_EQ(record.page, 3);
    EXPECT_EQ(record.count, 9);
    EXPECT_EQ(record.view, OVHtmlPptModel::kViewOpen);
    EXPECT_EQ(record.ID, "42");
    EXPECT_EQ(record.docName, "讲义");
    ASSERT_TRUE(record.media);
    EXPECT_EQ(*record.media, (OVMediaJsonModel{.isAudio = true, .isPlay = true, .pos = 61999}));
    ASSERT_TRUE(record.moveWhite);
    EXPECT_TRUE(record.moveWhite->isHide);
    EXPECT_EQ(record.rpcNums, 7);

    auto written = record.toJSONObject();
    // The member is called ID but its key is id in both directions. A key with no member, such as
    // extra, is dropped on reading, so it cannot come back on writing.
    EXPECT_EQ(written["id"], "42");
    EXPECT_FALSE(written.contains("ID"));
    EXPECT_FALSE(written.contains("extra"));
    // The round trip goes through text, so a field written under a key the reader does not know
    // would make the two records differ.
    EXPECT_EQ(OVHtmlPptModel::fromMessage(record.toJSONString()), record);

    // Numbers and booleans are written even when zero or false, while unset optional fields such
    // as url and media leave no key at all.
    OVHtmlPptModel bare;
    bare.view = OVHtmlPptModel::kViewClosed;
    EXPECT_EQ(bare.toJSONObject(),
              Json::parse(R"({"page":0,"step":0,"count":0,"ppt":false,"view":2,"rpcNums":0})"));

    // updateInfo replaces rather than merges: bare has no url, so the copy loses the one it had.
    OVHtmlPptModel copy = record;
    copy.updateInfo(bare);
    EXPECT_EQ(copy.view, OVHtmlPptModel::kViewClosed);
    EXPECT_FALSE(copy.url);
    EXPECT_EQ(copy.media, record.media);  // media, moveWhite and rpcNums are not copied
    EXPECT_EQ(copy.rpcNums, 7);
}

// Covers empty text, valid JSON of the wrong kind and broken JSON. The readers do not throw on
// these; a page state comes back as kViewNothing, a stroke without an ID, and a package as no
// stroke.
TEST(BoardRecords, MessagesThatAreNotObjectsGiveEmptyRecords) {
    for (const char* text : {"", "[]", "\"x\"", "12", "{bad", "null"}) {
        EXPECT_EQ(OVHtmlPptModel::fromMessage(text).view, OVHtmlPptModel::kViewNothing) << text;
        EXPECT_FALSE(OVBrashModel::fromMessage(text).ID) << text;
        EXPECT_FALSE(OVPkgBrashModel::strokeOfPackage(text)) << text;
    }
}

TEST(BoardRecords, ConversionReplyAndLibraryRecordsUseTheirKeyMaps) {
    // The key errorcode fills the member code, and the numbers 2 and 5 are read as the texts "2"
    // and "5".
    auto reply = orvi::modelWithJSONText<OVH5PPTModel>(R"({"errorcode": 2, "msg": "ok", "data": {
        "file_transfer_root": "https://cdn.example/c/", "file_transfer_result": ["a.html", "b.html"],
        "file_transfer_id": 5}})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, "2");
    ASSERT_TRUE(reply->data);
    EXPECT_EQ(reply->data->file_transfer_result, (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(reply->data->file_transfer_id, "5");
    // Writing uses the service's key again but keeps the text form, so a reply that arrived with
    // the number 2 leaves with "2".
    EXPECT_EQ(orvi::modelToJSONObject(*reply)["errorcode"], "2");

    // One key can fill two members: fileName gives both document_name and
    // document_library_file_name, and fileUrl gives both addresses. The key document_name is
    // ignored here because the map reads that member from fileName, while an unmapped key such as
    // room_id is read under its own name.
    auto entry = orvi::modelWithJSONText<OVPPTModel>(
        R"({"fileName": "a.ppt", "fileUrl": "u", "fileId": 7, "transfer_type": "3", "fileSize": 1024,
            "document_name": "not read", "room_id": "r1"})");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->document_name, "a.ppt");
    EXPECT_EQ(entry->document_library_file_name, "a.ppt");
    EXPECT_EQ(entry->document_url, "u");
    EXPECT_EQ(entry->document_library_url, "u");
    EXPECT_EQ(entry->document_id, "7");
    EXPECT_EQ(entry->transfer_type, 3);
    EXPECT_EQ(entry->fileSize, "1024");
    EXPECT_EQ(entry->room_id, "r1");

    // This record reads document_name from the key of that name, unlike the library record above.
    // Writing it back gives just the two members that were set.
    auto picture =
        orvi::modelWithJSONText<OVPPTPictureModel>(R"({"document_id": 9, "document_name": "b.pdf"})");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->document_id, "9");
    EXPECT_EQ(orvi::modelToJSONObject(*picture),
              Json::parse(R"({"document_id":"9","document_name":"b.pdf"})"));
}

TEST(BoardRecords, StrokePackagesCarryOnlyStrokes) {
    // The stroke's data is itself JSON text with an escaped quote. Wrapping puts the stroke into a
    // message string inside the package, so the quote is escaped at two further levels, and
    // equality after reading shows that each level was undone.
    OVBrashModel stroke{.ID = "d1", .data = R"({"pts":[1,"\""]})"};
    auto package = OVPkgBrashModel::wrapping(stroke);
    EXPECT_EQ(package.type, 4010);
    EXPECT_EQ(OVPkgBrashModel::strokeOfPackage(package.toJSONString()), stroke);

    // A package gives no stroke when its type is another number or missing, or when its message is
    // not JSON or missing.
    EXPECT_FALSE(OVPkgBrashModel::strokeOfPackage(R"({"type": 4011, "message": "{\"id\":\"d1\"}"})"));
    EXPECT_FALSE(OVPkgBrashModel::strokeOfPackage(R"({"message": "{\"id\":\"d1\"}"})"));
    EXPECT_FALSE(OVPkgBrashModel::strokeOfPackage(R"({"type": 4010, "message": "not json"})"));
    EXPECT_FALSE(OVPkgBrashModel::strokeOfPackage(R"({"type": 4010})"));
    // The type is compared after conversion, so the text "4010" counts as the number 4010.
    auto asText = OVPkgBrashModel::strokeOfPackage(R"({"type": "4010", "message": "{\"id\":\"whiteid\"}"})");
    ASSERT_TRUE(asText);
    EXPECT_EQ(asText->ID, "whiteid");
}

// Joins two sources: page, step and count come from the report, while the address, ID and document
// name come from the window it belongs to.
TEST(BoardRules, PageReportBecomesAnOpenRecordOfTheWindow) {
    OVHtmlPptModel window;
    window.url = "https://doc.example/p.html";
    window.ID = "w-1";
    window.docName = "Deck";
    // The window starts with media so that the check below can show that the new open record drops
    // it.
    window.media = OVMediaJsonModel{};
    OVHtmlPageModel report;
    report.step = "2";
    report.lastSlideIndex = "12";
    // Digits at the front are enough: "3x" gives page 3, and "none", which has none, gives page 0.
    report.slide = "3x";
    // Differs from the window's ID on purpose; the window's must win.
    report.ID = "other";
    auto record = board::pageStateFromReport(report, window);
    EXPECT_EQ(record.mode, "1");
    EXPECT_EQ(record.page, 3);
    EXPECT_EQ(record.step, 2);
    EXPECT_EQ(record.count, 12);
    EXPECT_EQ(record.url, window.url);
    EXPECT_EQ(record.ID, "w-1");
    EXPECT_EQ(record.docName, "Deck");
    EXPECT_TRUE(record.ppt);
    EXPECT_EQ(record.view, OVHtmlPptModel::kViewOpen);
    EXPECT_FALSE(record.media);
    report.slide = "none";
    EXPECT_EQ(board::pageStateFromReport(report, window).page, 0);
}

TEST(BoardRules, ListPickBuildsTheRecordOfItsType) {
    auto file = [](const char* type, const char* url) {
        OVWebFileModel f;
        f.name = "N";
        f.type = type;
        f.url = url;
        return f;
    };
    // With no version passed, documents get the default 5.4 in their address.
    auto pick = [&](const char* type, const char* url) {
        return board::pageStateFromListPick(file(type, url), "uuid-1", std::nullopt);
    };
    auto doc = pick("ppt", "https://d.example/a.html");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->url, "https://d.example/a.html?ptv=5.4");
    EXPECT_EQ(doc->view, OVHtmlPptModel::kViewOpen);
    EXPECT_EQ(doc->ID, "uuid-1");
    EXPECT_EQ(doc->docName, "N");
    // An address that already has a query is extended with & instead of ?, and the space in the
    // version is encoded as %20.
    EXPECT_EQ(
        board::pageStateFromListPick(file("pdf", "https://d.example/a?x=1"), "u", std::string("6.0 b"))->url,
        "https://d.example/a?x=1&ptv=6.0%20b");

    // Media addresses are kept as they are, without the ptv parameter, and the record starts
    // paused at position 0.
    auto audio = pick("audio", "https://m.example/a.mp3");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->url, "https://m.example/a.mp3");
    EXPECT_EQ(audio->view, OVHtmlPptModel::kViewMedia);
    EXPECT_EQ(audio->media, (OVMediaJsonModel{.isAudio = true, .isPlay = false, .pos = 0}));
    EXPECT_EQ(pick("video", "https://m.example/v.mp4")->media->isAudio, false);

    // Types the list does not name are played as video.
    for (const char* other : {"mp3", "exe", ""}) {
        auto played = pick(other, "https://m.example/a");
        ASSERT_TRUE(played) << other;
        EXPECT_EQ(played->view, OVHtmlPptModel::kViewMedia);
        EXPECT_EQ(played->media, (OVMediaJsonModel{.isAudio = false, .isPlay = false, .pos = 0}));
    }

    // An img pick builds no page state even with an https address. The other two are refused for
    // their address, since javascript: and file: give no record.
    EXPECT_FALSE(pick("img", "https://i.example/a.png"));
    EXPECT_FALSE(pick("doc", "javascript:alert(1)"));
    EXPECT_FALSE(pick("video", "file:///etc/passwd"));
}

TEST(BoardRules, PlayerReportsSendOnlyOnAPlayStateChangeUnlessSought) {
    // The record has no media yet, so the first report creates it, switches the view to kViewMedia
    // and returns true, meaning that the record should be sent. Seconds become whole milliseconds
    // by cutting off the rest: 61.9999 gives 61999.
    OVHtmlPptModel record;
    record.view = OVHtmlPptModel::kViewOpen;
    EXPECT_TRUE(board::applyPlayerReport(record, 61.9999, true));
    EXPECT_EQ(record.view, OVHtmlPptModel::kViewMedia);
    EXPECT_EQ(record.media, (OVMediaJsonModel{.isAudio = false, .isPlay = true, .pos = 61999}));
    // Still playing, so nothing is sent, yet the stored position moves on to 70000.
    EXPECT_FALSE(board::applyPlayerReport(record, 70, true));
    EXPECT_EQ(record.media->pos, 70000);
    EXPECT_TRUE(board::applyPlayerReport(record, 80, true, true));  // the slider always sends
    // Sent because playing turned to paused. A position that is not a number is stored as 0.
    EXPECT_TRUE(board::applyPlayerReport(record, std::nan(""), false));
    EXPECT_EQ(record.media->pos, 0);
    // 1e12 seconds is 1e15 milliseconds, far beyond 32 bits, so the position stops at the largest
    // int32_t.
    board::applyPlayerReport(record, 1e12, false);
    EXPECT_EQ(record.media->pos, std::numeric_limits<int32_t>::max());
}

TEST(BoardRules, PageVersionParameter) {
    struct Case {
        const char* url;
        const char* version;
        const char* expected;
    };
    // A ptv already in the address is left alone, even an empty one. The version is
    // percent-encoded, so the & and = in "1&x=2" stay part of its value and do not start a second
    // parameter.
    const std::vector<Case> cases = {
        {"https://a.example/p.html", "5.4", "https://a.example/p.html?ptv=5.4"},
        {"https://a.example/p.html?id=1", "5.4", "https://a.example/p.html?id=1&ptv=5.4"},
        {"https://a.example/p.html?ptv=1.0", "5.4", "https://a.example/p.html?ptv=1.0"},
        {"https://a.example/p.html?x=1&ptv=", "5.4", "https://a.example/p.html?x=1&ptv="},
        {"https://a.example/p.html", "1&x=2", "https://a.example/p.html?ptv=1%26x%3D2"},
    };
    for (const auto& c : cases) EXPECT_EQ(board::withPageVersion(c.url, c.version), c.expected) << c.url;
}

TEST(BoardRules, ConversionReplyOutcomes) {
    // value() throws if a fixture cannot be read, so a bad fixture fails the test at once.
    auto reply = [](const char* text) { return orvi::modelWithJSONText<OVH5PPTModel>(text).value(); };
    auto converted = board::conversionOutcome(
        reply(
            R"({"errorcode": "2", "data": {"file_transfer_root": "https://c.example/", "file_transfer_result": ["x.html"]}})"),
        std::string("7.1"));
    ASSERT_TRUE(std::holds_alternative<board::Converted>(converted));
    EXPECT_EQ(std::get<board::Converted>(converted).url, "https://c.example/x.html?ptv=7.1");
    // A result file that brings its own query gets ptv=5.4, not the 7.1 passed in.
    auto withQuery = board::conversionOutcome(
        reply(
            R"({"errorcode": "2", "data": {"file_transfer_root": "https://c.example/", "file_transfer_result": ["x.html?a=1"]}})"),
        std::string("7.1"));
    EXPECT_EQ(std::get<board::Converted>(withQuery).url, "https://c.example/x.html?a=1&ptv=5.4");

    // Codes 0 and 1 both mean queued, as number or text, and neither needs a data object.
    EXPECT_TRUE(std::holds_alternative<board::ConversionQueued>(
        board::conversionOutcome(reply(R"({"errorcode": 0})"), {})));
    EXPECT_TRUE(std::holds_alternative<board::ConversionQueued>(
        board::conversionOutcome(reply(R"({"errorcode": "1"})"), {})));
    auto failed = board::conversionOutcome(reply(R"({"errorcode": 5, "msg": "格式不支持"})"), {});
    EXPECT_EQ(std::get<board::ConversionFailed>(failed).msg, "格式不支持");
    // Converted but nothing to open.
    auto empty = board::conversionOutcome(
        reply(R"({"errorcode": 2, "msg": "m", "data": {"file_transfer_result": []}})"), {});
    EXPECT_TRUE(std::holds_alternative<board::ConversionFailed>(empty));
}

TEST(BoardRules, PageSequenceStampsChecksAndStaysWithin32Bits) {
    // stamp returns the counter and then steps it, so counter() is the next number to be used.
    board::PageSequence sender;
    EXPECT_EQ(sender.stamp(), 0);
    EXPECT_EQ(sender.stamp(), 1);
    EXPECT_EQ(sender.counter(), 2);

    // A Gap holds the number received and the one expected. The receiver then continues from the
    // received number, 7 + 1 = 8, so one jump is reported once and 8 passes.
    board::PageSequence receiver(5);
    EXPECT_EQ(receiver.check(7), (board::PageSequence::Gap{7, 5}));
    EXPECT_EQ(receiver.counter(), 8);
    EXPECT_EQ(receiver.check(8), std::nullopt);
    EXPECT_EQ(receiver.counter(), 9);

    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    // After the largest value the counter goes to 0, not to the negative range, so stepping it
    // never overflows.
    board::PageSequence top(max);
    EXPECT_EQ(top.stamp(), max);
    EXPECT_EQ(top.counter(), 0);
    board::PageSequence follower(max);
    EXPECT_EQ(follower.check(max), std::nullopt);  // follows the sender round
    EXPECT_EQ(follower.counter(), 0);
    // A jump to the largest value also leaves 0 as the next number. A negative number is reported
    // as a gap like any other and then followed, giving min + 1.
    board::PageSequence jumped(3);
    EXPECT_EQ(jumped.check(max), (board::PageSequence::Gap{max, 3}));
    EXPECT_EQ(jumped.counter(), 0);
    EXPECT_EQ(jumped.check(min), (board::PageSequence::Gap{min, 0}));
    EXPECT_EQ(jumped.counter(), min + 1);
}

// Builds one stored page record of type 4003. The message is JSON text inside the JSON entry, and
// addTime decides which record is newest.
Json pageSnapshot(double addTime, const char* message) {
    return Json{{"add_time", addTime},
                {"type", 4003},
                {"message", message},
                {"send_session_id", orvi::test::kRecordWriter}};
}

TEST(BoardRules, SequenceSeedIsThePageOfTheNewestOpenRecord) {
    auto seed = [](const Json& data) {
        return board::pageSequenceSeed(
            orvi::SnapshotReplay::fromSnapshotData(data, orvi::test::teacherSenders()));
    };
    // Both records are open, so the later add_time of 20 decides and the seed is B's page 6.
    EXPECT_EQ(seed(Json{{"docpage_A", pageSnapshot(10, R"({"id":"A","view":1,"page":4})")},
                        {"docpage_B", pageSnapshot(20, R"({"id":"B","view":1,"page":6})")}}),
              6);
    // B is newer but closed and C is unreadable; both are passed over, which leaves A's page 4.
    EXPECT_EQ(seed(Json{{"docpage_A", pageSnapshot(10, R"({"id":"A","view":1,"page":4})")},
                        {"docpage_B", pageSnapshot(20, R"({"id":"B","view":2,"page":6})")},
                        {"docpage_C", pageSnapshot(30, "not json")}}),
              4);
    EXPECT_EQ(seed(Json{{"docpage_A", pageSnapshot(10, R"({"id":"A","view":3,"page":4})")}}), std::nullopt);
    EXPECT_EQ(seed(Json::object()), std::nullopt);
    // Page 4294967296 is 2 to the power 32 and does not fit the counter. The newest open record
    // still decides, so the result is no seed, not a fall back to A's page 4.
    EXPECT_EQ(seed(Json{{"docpage_A", pageSnapshot(10, R"({"id":"A","view":1,"page":4})")},
                        {"docpage_B", pageSnapshot(20, R"({"id":"B","view":1,"page":4294967296})")}}),
              std::nullopt);
}

}  // namespace
