// The layout records: reading under the client's lenient rules and writing back, the stacking
// lists, the snapshot names, and the scaling of a sender's frame into another main view.
#include "live/room/LayoutRecords.h"

#include "live/room/OVVideoFull.h"
#include "live/room/OVVideoOne.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Json;
using platform::Rect;

// A failed read is reported with its text but does not stop the test. The default record returned
// in its place lets the field checks that follow run without touching an empty optional.
template <class T>
T read(const char* text) {
    auto rec = orvi::modelWithJSONText<T>(text);
    EXPECT_TRUE(rec) << text;
    return rec.value_or(T{});
}

// Writes the record and reads the result back. If that read fails, the caller gets a default
// record, which differs from one with fields set, so comparing it with the original still exposes
// the failure.
template <class T>
T roundTrip(const T& rec) {
    return orvi::modelWithJSON<T>(orvi::layoutRecordJSON(rec)).value_or(T{});
}

TEST(LayoutRecords, VideoRecordsReadLenientlyAndWriteTyped) {
    // Numbers as text, flags as words, a fraction cut toward zero, an unknown key.
    auto one = read<OVVideoOne>(R"({"id":"11_12","type":"1","x":"512","y":384.9,"width":256,"height":"144",)"
                                R"("pWidth":"1024","pHeight":768,"valid":"yes","extra":true})");
    // Each lenient form in the text above has its check here: "1" gives 1, "512" gives 512, 384.9
    // gives 384 without rounding up, and "yes" gives true.
    EXPECT_EQ(one.ID, "11_12");
    EXPECT_EQ(one.type, 1);
    EXPECT_EQ((std::vector<int32_t>{one.x, one.y, one.width, one.height, one.pWidth, one.pHeight}),
              (std::vector<int32_t>{512, 384, 256, 144, 1024, 768}));
    EXPECT_TRUE(one.valid);
    EXPECT_EQ(roundTrip(one), one);
    // Writing does not repeat the input's forms: numbers and flags come out as real JSON numbers
    // and booleans, and the unknown "extra" key is gone.
    EXPECT_EQ(orvi::layoutRecordJSON(one),
              Json::parse(R"({"id":"11_12","type":1,"x":512,"y":384,"width":256,"height":144,)"
                          R"("pWidth":1024,"pHeight":768,"valid":true})"));

    const OVVideoMoveModel moved = one.toModel();
    EXPECT_EQ(moved.ID, "11_12");
    EXPECT_EQ(moved.x, 512);
    EXPECT_EQ(moved.pHeight, 768);
    EXPECT_TRUE(moved.valid);
    EXPECT_EQ(moved.zs, "");
    // A per-tile record without a stacking list leaves "zs" out.
    EXPECT_FALSE(orvi::layoutRecordJSON(moved).contains("zs"));
    EXPECT_EQ(roundTrip(moved), moved);

    // Each flag is pasted into the object as raw JSON. The entries with inner quotes therefore
    // arrive as strings, while 0 and false arrive as a number and a boolean.
    for (const char* flag : {R"("no")", R"("false")", "0", "false"}) {
        auto r = read<OVVideoOne>((std::string(R"({"valid":)") + flag + "}").c_str());
        EXPECT_FALSE(r.valid) << flag;
    }
    // A number need not be 1 to count as true, as 2 shows, and the words are accepted in capitals
    // too.
    for (const char* flag : {R"("YES")", R"("true")", "2", "true"}) {
        auto r = read<OVVideoOne>((std::string(R"({"valid":)") + flag + "}").c_str());
        EXPECT_TRUE(r.valid) << flag;
    }

    // Here "zs" is a string that itself holds JSON, hence the escaped quotes. The conversion must
    // carry that text over unchanged. "valid" is not in the input, so the converted model has it
    // false.
    auto full =
        read<OVVideoFull>(R"({"id":"0","type":"5","zs":"[{\"id\":\"1_2\",\"z\":0}]","lastLayout":"2"})");
    const OVVideoMoveModel set = full.toModel();
    EXPECT_EQ(set.ID, "0");
    EXPECT_EQ(set.type, 5);
    EXPECT_EQ(set.lastLayout, 2);
    EXPECT_EQ(set.zs, full.zs);
    EXPECT_FALSE(set.valid);
    EXPECT_EQ(roundTrip(full), full);
}

TEST(LayoutRecords, MissingFieldsReadAsZeroFalseAndNoText) {
    EXPECT_EQ(read<OVVideoMoveModel>("{}"), OVVideoMoveModel{});
    // An explicit null reads just like a missing key.
    EXPECT_EQ(read<OVFileViewMoveModel>(R"({"id":null})"), OVFileViewMoveModel{});
    // Zero numbers and false flags are still written, but empty texts such as the id and the
    // stacking lists are left out.
    EXPECT_EQ(orvi::layoutRecordJSON(OVFileViewMoveModel{}),
              Json::parse(R"({"action":0,"x":0,"y":0,"width":0,"height":0,"pWidth":0,"pHeight":0,)"
                          R"("full":false,"partial":false,"min":false})"));
    // Not an object: no record.
    EXPECT_FALSE(orvi::modelWithJSONText<OVFileViewMoveModel>("[1]"));
    // This text is not JSON at all. It must give an empty result, not an exception.
    EXPECT_FALSE(orvi::modelWithJSONText<OVVideoMoveModel>("videomain"));
}

TEST(LayoutRecords, DocumentRecordRoundTrip) {
    // The two lists arrive in different forms: "zs" as a real array, "minzs" as a string with the
    // array inside.
    auto rec = read<OVFileViewMoveModel>(
        R"({"id":"0","action":"1","full":"true","partial":"no","min":1,)"
        R"("zs":[{"id":"a","z":"1"},{"id":"b","z":0}],"minzs":"[{\"id\":\"a\",\"z\":1}]"})");
    EXPECT_EQ(rec.action, 1);
    EXPECT_TRUE(rec.full);
    EXPECT_FALSE(rec.partial);
    EXPECT_TRUE(rec.min);
    // A list sent as a JSON array rather than as its text is read as its text.
    EXPECT_EQ(orvi::fileStack(rec.zs), (std::vector<OVZSModel>{{"a", 1}, {"b", 0}}));
    EXPECT_EQ(orvi::fileStack(rec.minzs), (std::vector<OVZSModel>{{"a", 1}}));
    EXPECT_EQ(roundTrip(rec), rec);
}

TEST(LayoutRecords, StackingListsThatAreNotArraysReadEmpty) {
    // The entries fail in different ways: some are valid JSON of another kind, "nope" and "[" do
    // not parse, and the quoted "[]" is a string that must not be unwrapped into a list.
    for (const char* zs : {"", "{}", "nope", "3", R"("[]")", "[", R"({"id":"a","z":0})"}) {
        EXPECT_TRUE(orvi::videoStack(zs).empty()) << zs;
        EXPECT_TRUE(orvi::fileStack(zs).empty()) << zs;
    }
    // Elements that are not objects are skipped; "type" fills Type.
    EXPECT_EQ(orvi::videoStack(R"([1,"x",{"id":"1_2","z":"3","type":"4"},null,{"id":"5_6"}])"),
              (std::vector<OVVideoNSModel>{{"1_2", 3, 4}, {"5_6", 0, 0}}));
}

TEST(LayoutRecords, DocumentEntriesRaiseLargestZFirst) {
    // a at z 1, then b at z 0: a is raised first, so b ends above it.
    const auto order = orvi::raisingOrder(orvi::fileStack(R"([{"id":"a","z":1},{"id":"b","z":0}])"));
    EXPECT_EQ(order, (std::vector<OVZSModel>{{"a", 1}, {"b", 0}}));
    // Equal z values keep their given order, so the sort has to be stable: c and d both have z 2,
    // and c stays ahead of d because it came first.
    EXPECT_EQ(orvi::raisingOrder({{"b", 0}, {"c", 2}, {"a", 1}, {"d", 2}}),
              (std::vector<OVZSModel>{{"c", 2}, {"d", 2}, {"a", 1}, {"b", 0}}));
}

TEST(LayoutRecords, SnapshotNames) {
    EXPECT_EQ(orvi::videoPosSnapshotName("11_12"), "videopos_11_12");
    EXPECT_EQ(orvi::videoPosSnapshotName(orvi::kAllWindowsID), "videopos_0");
    EXPECT_EQ(orvi::docPosSnapshotName("6F1C"), "docpos_6F1C");
    EXPECT_EQ(orvi::snapshot_names::kVideoMain, "videomain");
    EXPECT_EQ(orvi::snapshot_names::kVideoMainFull, "videomain_full");
    EXPECT_EQ(orvi::snapshot_names::kDocsMain, "docsmain");
}

TEST(LayoutRecords, FramesScaleToTheReceiversMainView) {
    OVVideoOne one{"1_2", 1, 512, 384, 256, 144, 1024, 768, true};
    for (platform::Size b : {platform::Size{1024, 768}, {375, 211}, {896, 414}, {667, 375}, {2048, 1536}}) {
        // Each axis scales on its own. For 375 × 211, x is 512 / 1024 of 375, which is 187.5, and
        // the height is 144 × 211 / 768, which is 39.5625. Nothing is rounded to whole points.
        const Rect expected{b.width / 2, b.height / 2, b.width / 4, 144 * b.height / 768};
        EXPECT_EQ(orvi::getNewVideoFrame(one.toModel(), b), expected) << b.width << "x" << b.height;
    }
    OVFileViewMoveModel doc;
    doc.x = 10, doc.y = 20, doc.width = 300, doc.height = 200, doc.pWidth = 600, doc.pHeight = 400;
    // The receiver is half as wide and a quarter as high as the sender, so x and width halve (10
    // to 5, 300 to 150) while y and height are quartered (20 to 5, 200 to 50).
    EXPECT_EQ(orvi::getNewFileFrame(doc, {300, 100}), (Rect{5, 5, 150, 50}));
}

TEST(LayoutRecords, RecordsWithoutAReferenceSizeHaveNoFrame) {
    // The reference size is the divisor of the scaling, so one zero or negative side is enough to
    // give no frame, even when the other side is usable.
    struct Case {
        int32_t pW, pH;
    } cases[] = {{0, 768}, {1024, 0}, {0, 0}, {-1024, 768}};
    for (const auto& c : cases) {
        EXPECT_FALSE(orvi::getTrueFrameWithX(512, 384, 256, 144, c.pW, c.pH, {1024, 768}))
            << c.pW << "," << c.pH;
    }
    // A record read without its sizes (missing keys) is skipped the same way.
    EXPECT_FALSE(orvi::getNewVideoFrame(read<OVVideoMoveModel>(R"({"id":"1_2","type":1,"x":5,"valid":true})"),
                                        {1024, 768}));
}

}  // namespace
