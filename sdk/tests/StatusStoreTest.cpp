// The status store and its pushes, on a status manager of its own (no network): filing by tag,
// removal by member, in-place changes, what the listeners hear, and untagged statuses.
#include "platform/core/RunLoop.h"
#include "sdk/v3/manager/V3_StatusManager.h"

#include <gtest/gtest.h>

namespace {

// Overrides the callbacks that would otherwise post to blocks, so events are recorded during the
// call and the tests can check them without draining the main queue.
struct StatusHeard : StatusDelegate {
    std::vector<Status> added, deleted;
    std::vector<std::pair<std::optional<Status>, Status>> changed;
    void onStatusAdd(const Status& s) override { added.push_back(s); }
    void onStatusChanged(const std::optional<Status>& old, const Status& s) override {
        changed.emplace_back(old, s);
    }
    void onStatusDelete(const Status& s) override { deleted.push_back(s); }
};

// Takes the id before the tag, while the bean is filled with the tag first; swapping them would
// compile, as both are strings.
V3_StatusAddBean added(std::string id, std::string tag, std::string session, std::string extend = "{}") {
    return V3_StatusAddBean{tag, id, extend, session, std::nullopt};
}

// A missing list and an empty one both give an empty result, so tests that care whether a tag
// exists check the optional itself.
std::vector<std::string> ids(const std::optional<std::vector<Status>>& list) {
    std::vector<std::string> out;
    if (list) {
        for (const auto& s : *list) out.push_back(s.status_id);
    }
    return out;
}

// Starts each test with statuses 1, 2 and 4 under "stream" and 3 under "rtmp". Member "a" owns 1
// and 3, so its removal crosses tags, and 3 is alone under its tag, so removing it empties that
// tag.
class StatusStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before the pushes, so the four initial adds are already in heard->added when
        // a test begins.
        manager.addDelegate(heard);
        for (auto bean : {added("1", "stream", "a"), added("2", "stream", "b"), added("3", "rtmp", "a"),
                          added("4", "stream", "c")}) {
            manager.onSecretStatusAdd(bean);
        }
    }
    V3_StatusManager manager;
    std::shared_ptr<StatusHeard> heard = std::make_shared<StatusHeard>();
};

TEST_F(StatusStore, FilesByTagAndTellsListeners) {
    EXPECT_EQ(ids(manager.getStatusArr("stream")), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(ids(manager.getStatusArr("rtmp")), (std::vector<std::string>{"3"}));
    EXPECT_FALSE(manager.getStatusArr("other"));
    EXPECT_FALSE(manager.getStatusArr(std::nullopt));
    EXPECT_EQ(heard->added.size(), 4U);
    // An untagged status cannot be filed: skipped, no listener.
    manager.onSecretStatusAdd(added("5", "", "a"));
    EXPECT_EQ(heard->added.size(), 4U);
    EXPECT_FALSE(manager.getStatus("5"));
}

// Member "a" loses 1 from "stream" and 3 from "rtmp". Removal by member is silent: the delete
// callback is only expected for delete pushes.
TEST_F(StatusStore, MemberLeavingTakesItsStatusesUnderEveryTag) {
    manager.removeStatusBySessionId("a");
    EXPECT_EQ(ids(manager.getStatusArr("stream")), (std::vector<std::string>{"2", "4"}));
    EXPECT_FALSE(manager.getStatusArr("rtmp"));  // the tag disappears with its last status
    EXPECT_TRUE(heard->deleted.empty());
}

TEST_F(StatusStore, DeletePushReportsTheStoredRecordAndTheLastOneTakesTheTag) {
    manager.onSecretStatusDelete(V3_StatusDeleteBean{"rtmp", "3", std::nullopt});
    ASSERT_EQ(heard->deleted.size(), 1U);
    // The push carried only tag and id, so the extend "{}" and the session "a" must come from the
    // store.
    EXPECT_EQ(heard->deleted[0], (Status{"3", "rtmp", "{}", "a"}));
    EXPECT_FALSE(manager.getStatusArr("rtmp"));
    // Unknown id, or a known id under another tag: nothing happens.
    manager.onSecretStatusDelete(V3_StatusDeleteBean{"stream", "3", std::nullopt});
    manager.onSecretStatusDelete(V3_StatusDeleteBean{"rtmp", "1", std::nullopt});
    EXPECT_EQ(heard->deleted.size(), 1U);
    EXPECT_EQ(ids(manager.getStatusArr("stream")), (std::vector<std::string>{"1", "2", "4"}));
}

// The push holds only an id and the new extend; tag and session are carried over from the stored
// record, and status 2 keeps its place between 1 and 4.
TEST_F(StatusStore, ChangePushReplacesInPlace) {
    manager.onSecretStatusChanged(V3_StatusUpdateBean{"2", "{\"new\":1}"});
    EXPECT_EQ(ids(manager.getStatusArr("stream")), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(manager.getStatus("2"), (Status{"2", "stream", "{\"new\":1}", "b"}));
    ASSERT_EQ(heard->changed.size(), 1U);
    EXPECT_EQ(heard->changed[0].first, (Status{"2", "stream", "{}", "b"}));
    EXPECT_EQ(heard->changed[0].second, (Status{"2", "stream", "{\"new\":1}", "b"}));

    // An unknown id: the store stays, the listener still hears, with no old record.
    manager.onSecretStatusChanged(V3_StatusUpdateBean{"9", "x"});
    ASSERT_EQ(heard->changed.size(), 2U);
    EXPECT_FALSE(heard->changed[1].first);
    // With no stored record to draw on, tag and session are reported empty.
    EXPECT_EQ(heard->changed[1].second, (Status{"9", "", "x", ""}));
    EXPECT_FALSE(manager.getStatus("9"));
}

// Uses the delegate's own callbacks, which queue the blocks on the main run loop. The captured
// vector must therefore outlive the drain, and the blocks run in the order they were posted.
TEST(StatusDelegateBlocks, PostToTheMainQueueWithTheNewStatus) {
    StatusDelegate blocks;
    std::vector<std::string> seen;
    blocks.statusChanged = [&](const Status& s) { seen.push_back("changed " + s.status_extend); };
    blocks.statusAdd = [&](const Status& s) { seen.push_back("add " + s.status_id); };
    blocks.onStatusAdd(Status{"1", "stream", "", ""});
    // The block takes a single status, so the old record is dropped and only "new" is seen.
    blocks.onStatusChanged(Status{"1", "stream", "old", ""}, Status{"1", "stream", "new", ""});
    blocks.onStatusDelete(Status{"1", "stream", "", ""});  // no block: nothing
    EXPECT_TRUE(seen.empty());                             // posted, not called at once
    platform::RunLoop::main().drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"add 1", "changed new"}));
}

}  // namespace
