// The certification state: the reply mapping, and the state fetch against the loopback service
// (the body, the states it scripts, refusals, the codes on which the block never runs).
#include "app/profile/OVAuthUserState.h"

#include "app/tests/ProfileTestSupport.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

TEST(OVAuthUserStateRecord, MapsTheReplyObjectOnly) {
    struct Case {
        const char* reply;
        std::optional<int64_t> data;  // nothing: no record
        const char* info;
    };
    const Case cases[] = {
        {R"({"errorcode":0,"data":1})", 1, ""},           {R"({"errorcode":0,"data":7,"info":"x"})", 7, "x"},
        {R"({"errorcode":0,"data":-1})", -1, ""},         {R"({"errorcode":0,"errormsg":"ok"})", 0, ""},
        {R"({"errorcode":0,"data":"2"})", 2, ""},         {R"({"errorcode":0,"data":"abc"})", 0, ""},
        {R"({"errorcode":0,"data":{"state":1}})", 0, ""}, {R"([1,2])", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        auto record = OVAuthUserState::fromReply(platform::Json::parse(c.reply));
        ASSERT_EQ(record.has_value(), c.data.has_value());
        if (record) {
            EXPECT_EQ(record->data, *c.data);
            EXPECT_EQ(record->info, c.info);
        }
        EXPECT_EQ(OVAuthUserState::stateOf(record), c.data.value_or(0));
    }
    EXPECT_EQ(OVAuthUserState::stateOf(OVAuthUserState::fromReply(std::nullopt)), 0);  // a failed fetch
    EXPECT_TRUE(OVAuthUserState::isRefused(3));
    EXPECT_TRUE(OVAuthUserState::isRefused(7));
    EXPECT_FALSE(OVAuthUserState::isRefused(2));
    EXPECT_FALSE(OVAuthUserState::isRefused(-1));
}

class StateFetchTest : public ProfileTest {
protected:
    // Fetches once; the number of block calls and the state read, after the request was answered.
    std::pair<int, int64_t> fetch(double patience = 5.0) {
        int calls = 0;
        int64_t state = -99;
        const size_t sent = count(kStatePath);
        fetchUserCenterAuthUserState(
            [&](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
                ++calls;
                state = OVAuthUserState::stateOf(OVAuthUserState::fromReply(reply));
            });
        EXPECT_TRUE(waitFor(kStatePath, sent + 1));
        loopback::runUntil([&] { return calls > 0; }, patience);
        return {calls, state};
    }
};

TEST_F(StateFetchTest, ReadsTheScriptedStatesWithOnlyTheSessionInTheBody) {
    for (int64_t state : {0, 1, 2, 3, 7, -1}) {
        api.certifications().setState(api.account().userId, state);
        EXPECT_EQ(fetch(), std::make_pair(1, state));
    }
    for (const auto& body : bodies(kStatePath))
        EXPECT_EQ(body,
                  (platform::Json{{"user_device", "device-profile"}, {"user_token", "tok-loopback-1"}}));

    // Signed out: both empty; the service refuses the unknown token, read as state 0.
    RootClass::deleteRoot();
    EXPECT_EQ(fetch(), std::make_pair(1, int64_t(0)));
    EXPECT_EQ(bodies(kStatePath).back(), (platform::Json{{"user_device", ""}, {"user_token", ""}}));
}

TEST_F(StateFetchTest, FailuresReadAsNotSubmittedAndSomeCodesNeverCallBack) {
    api.certifications().setState(api.account().userId, 2);
    api.certifications().refuse(5);  // a refusal: (nothing, nothing)
    EXPECT_EQ(fetch(), std::make_pair(1, int64_t(0)));

    api.certifications().refuse(0);
    api.server().on("POST", kStatePath, [](const loopback::RecordedRequest&) {
        loopback::Reply reply = loopback::Reply::json({{"errorcode", 0}, {"data", 2}});
        reply.dropMidBody = true;  // a transport failure
        return reply;
    });
    EXPECT_EQ(fetch(), std::make_pair(1, int64_t(0)));

    for (int64_t code : {-100, -1, 40}) {
        SCOPED_TRACE(code);
        api.server().on("POST", kStatePath, loopback::Reply::json({{"errorcode", code}, {"errormsg", "no"}}));
        EXPECT_EQ(fetch(0.3).first, 0);
    }
}

}  // namespace
}  // namespace orvi::test
