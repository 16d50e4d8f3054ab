// The post of an exact body: the writer's text is what the service receives (a number keeps its
// digits), merged with the session as every device-and-token post; the reply comes back as a
// document that keeps its numbers' digits; the reply rule and refusals are the layer's own.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/session/RootClass.h"
#include "foundation/tests/FoundationFixture.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::Reply;
using orvi::test::FoundationServiceTest;

constexpr const char* kOrderPath = "/orvi/api/order/create.do";

class ExactBodyPostTest : public FoundationServiceTest {
protected:
    // Collects what both callbacks report. The count shows that the reply callback ran exactly
    // once, and the outcome doubles as the signal that the post is over.
    struct Got {
        int calls = 0;
        std::shared_ptr<const platform::JsonDocument> reply;
        std::optional<platform::NetError> error;
        std::optional<OVBasePost::Outcome> outcome;
    };
    // Writes the merged parameters with "fee" as the digits 488.60.
    static std::optional<std::string> withFee(const platform::Json& merged) {
        // Works on the text, because a double would print 488.60 as 488.6. The closing brace is
        // removed and the member appended, so {"a":1} becomes {"a":1,"fee":488.60}. The comma is
        // unconditional, so the merged object must already have a member.
        std::string text = platform::dumpJson(merged);
        text.pop_back();
        return text + R"(,"fee":488.60})";
    }
    Got post(const platform::Json& parameters, const OVBasePost::BodyWriter& write) {
        Got got;
        OVBasePost::postExactBodyHasDeviceAndToken(
            parameters, write, url(kOrderPath),
            [&got](std::shared_ptr<const platform::JsonDocument> reply,
                   std::optional<platform::NetError> error) {
                ++got.calls;
                got.reply = std::move(reply);
                got.error = std::move(error);
            },
            [&got](OVBasePost::Outcome outcome) { got.outcome = outcome; });
        // Both callbacks hold a reference to the local result, so the function has to wait until
        // the outcome is in before it returns.
        EXPECT_TRUE(orvi::loopback::runUntil([&] { return got.outcome.has_value(); }));
        return got;
    }
};

TEST_F(ExactBodyPostTest, TheWrittenBodyGoesOutAndTheReplyKeepsItsDigits) {
    RootClass session;
    session.device = "dev-9";
    session.token = "tok-9";
    // The post takes device and token from the saved session, so it must be stored before posting.
    ASSERT_TRUE(session.saveRoot());
    api.server().on("POST", kOrderPath,
                    Reply::text(R"({"errorcode":0,"order_no":"N1","price":19.90})", "application/json"));
    auto got = post({{"order_type_id", 1}}, withFee);
    ASSERT_EQ(got.calls, 1);
    ASSERT_TRUE(got.reply);
    // Read as text, the price keeps its last zero; a conversion to double would lose it.
    EXPECT_EQ(got.reply->numberText("/price"), "19.90");
    EXPECT_EQ(*got.outcome, OVBasePost::Outcome::Delivered);
    auto request = api.server().requestsTo(kOrderPath).at(0);
    // The whole body is compared, which also fixes the order: session members first, then the
    // parameters, then what the writer appended.
    EXPECT_EQ(request.body, R"({"user_device":"dev-9","user_token":"tok-9","order_type_id":1,"fee":488.60})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("product_id"), OVApiRoomInManager::sharedInstance().product_id());
}

TEST_F(ExactBodyPostTest, RefusalsAndTheReplyRule) {
    auto nothing = [](const platform::Json&) { return std::optional<std::string>(); };
    // A writer that returns nothing still leads to one reply call with an error, so a caller
    // waiting for an answer is not left hanging.
    auto none = post({{"a", 1}}, nothing);  // the writer cannot write it: nothing sent
    EXPECT_EQ(none.calls, 1);
    EXPECT_TRUE(none.error);
    EXPECT_EQ(*none.outcome, OVBasePost::Outcome::Failed);
    auto list = post(platform::Json::array({1}), withFee);  // parameters that are no object
    EXPECT_TRUE(list.error);
    // Must stay ahead of the rows below, which do reach the server; it shows that neither refusal
    // was sent.
    EXPECT_TRUE(api.server().requestsTo(kOrderPath).empty());

    struct Row {
        const char* body;
        OVBasePost::Outcome outcome;
        bool reply;
    };
    // Error code 2 still delivers its document, while 7 is refused and a body that is not JSON is
    // unreadable.
    const Row rows[] = {{R"({"errorcode":2,"errormsg":"x"})", OVBasePost::Outcome::Delivered, true},
                        {R"({"errorcode":7,"errormsg":"x"})", OVBasePost::Outcome::Refused, false},
                        {"<html>", OVBasePost::Outcome::Unreadable, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        api.server().on("POST", kOrderPath, Reply::text(row.body, "application/json"));
        auto got = post({}, withFee);
        EXPECT_EQ(*got.outcome, row.outcome);
        EXPECT_EQ(got.calls, 1);
        EXPECT_EQ(bool(got.reply), row.reply);
        // A refused or unreadable reply is not a network error: both the document and the error
        // are empty then, and only the outcome tells the cases apart.
        EXPECT_FALSE(got.error);
    }
}

}  // namespace
