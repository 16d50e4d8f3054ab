// The request layer's second completion: run once after every request, after the block when the
// block runs, with what became of the reply, also when the layer keeps the reply to itself.
#include "foundation/net/OVBasePost.h"
#include "platform/core/Log.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using Outcome = OVBasePost::Outcome;

TEST(OVBasePostSecondCompletion, RunsOnceAfterEveryOutcome) {
    platform::ScopedLogCapture logs;
    loopback::ApiService api;
    api.useAsApiBase();
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    struct Case {
        const char* name;
        loopback::Reply reply;
        Outcome outcome;
        bool blockRuns;
    };
    // Codes 0, 2 and 200002 are delivered alike, as is a list, which has no code at all.
    // Unreadable, refused and failed replies still run the block; only -100, -1 and 40 bypass it,
    // and then the completion is the caller's sole notice.
    const Case cases[] = {
        {"errorcode 0", loopback::Reply::json({{"errorcode", 0}}), Outcome::Delivered, true},
        {"errorcode 2", loopback::Reply::json({{"errorcode", 2}}), Outcome::Delivered, true},
        {"errorcode 200002", loopback::Reply::json({{"errorcode", 200002}}), Outcome::Delivered, true},
        {"a list", loopback::Reply::json(platform::Json::array({1})), Outcome::Delivered, true},
        {"not JSON", loopback::Reply::text("<html>"), Outcome::Unreadable, true},
        {"errorcode 5", loopback::Reply::json({{"errorcode", 5}}), Outcome::Refused, true},
        {"errorcode -100", loopback::Reply::json({{"errorcode", -100}, {"errormsg", "未购买"}}),
         Outcome::Kept, false},
        {"errorcode -1", loopback::Reply::json({{"errorcode", -1}}), Outcome::Kept, false},
        {"errorcode 40", loopback::Reply::json({{"errorcode", 40}}), Outcome::Kept, false},
        {"status 500", loopback::Reply::withStatus(500), Outcome::Failed, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has a path of its own, from /t0 upwards, so no request can pick up the reply
        // meant for another case.
        const std::string path = "/t" + std::to_string(n++);
        api.server().on("POST", path, c.reply);
        std::vector<std::string> order;
        std::optional<Outcome> outcome;
        OVBasePost::postWithParametersHasDeviceAndToken(
            {{"k", 1}}, api.baseUrl() + path,
            [&](std::optional<platform::Json>, std::optional<platform::NetError>) {
                order.push_back("block");
            },
            [&](Outcome o) {
                order.push_back("finally");
                outcome = o;
            });
        // The wait is on the completion and not on the block, because in the kept cases the block
        // never runs.
        ASSERT_TRUE(loopback::runUntil([&] { return outcome.has_value(); })) << c.name;
        // A little more time lets a second call turn up. It would add an entry to `order` and make
        // the comparison below fail, which is how "once" is tested.
        loopback::settle(0.05);
        EXPECT_EQ(*outcome, c.outcome) << c.name;
        const std::vector<std::string> expected =
            c.blockRuns ? std::vector<std::string>{"block", "finally"} : std::vector<std::string>{"finally"};
        EXPECT_EQ(order, expected) << c.name;
    }
    // Parameters that cannot be sent: no traffic, the block and then the completion.
    std::optional<Outcome> outcome;
    // A plain string is not a set of parameters. /t0 still answers with errorcode 0, so a request
    // that was sent after all would end as Delivered and not as Failed. The block is left empty
    // here, so only the completion is observed.
    OVBasePost::postWithParameters("text", api.baseUrl() + "/t0", {}, [&](Outcome o) { outcome = o; });
    ASSERT_TRUE(loopback::runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, Outcome::Failed);
}

}  // namespace
}  // namespace orvi::test
