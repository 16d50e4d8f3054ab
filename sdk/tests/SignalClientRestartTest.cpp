// Stopping and starting a signalling client again, including from inside its own observer calls
// (which run on the client's worker thread), over both transports against the loopback server.
#include "sdk/mm/signal/RtcSignal.h"
#include "sdk/mm/signal/RtcUdpSignal.h"
#include "sdk/tests/SignalTestSupport.h"
#include "testing/loopback/SignalServer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using orvi::loopback::SignalServer;
using orvi::loopback::SignalTransport;
using orvi::test::RecordingObserver;

// Runs the hook (on the worker) after recording each status.
class HookedObserver : public RecordingObserver {
public:
    void OnStatus(int32_t status, std::string address, int32_t port) override {
        RecordingObserver::OnStatus(status, std::move(address), port);
        if (hook) hook(status);
    }
    std::function<void(int32_t)> hook;
};

std::unique_ptr<orvi::SignalClientBase> makeClient(SignalTransport transport, RtcSignalObserve* observer,
                                                   const SignalServer& server) {
    if (transport == SignalTransport::Tcp) {
        return std::make_unique<RtcSignal>(observer, std::vector<CServer>{{"127.0.0.1", server.tcpPort()}});
    }
    return std::make_unique<RtcUdpSignal>(observer, std::vector<CServer>{{"127.0.0.1", server.kcpPort()}});
}

// Calls Start on another thread. A Start that does not return is a deadlock the process cannot
// leave, so it ends the test executable with the failure.
int32_t startWithin(orvi::SignalClientBase& client, double seconds) {
    std::promise<int32_t> done;
    auto result = done.get_future();
    std::thread caller([&] { done.set_value(client.Start()); });
    if (result.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "Start did not return within %.1f s: deadlocked\n", seconds);
        std::abort();
    }
    caller.join();
    return result.get();
}

struct TransportCase {
    const char* name;
    SignalTransport transport;
};
const TransportCase kTransports[] = {{"tcp", SignalTransport::Tcp}, {"kcp", SignalTransport::Kcp}};

// The observer stops the client and starts it again from inside its first "connected" report: the
// client connects anew on its one worker, reports nothing for the connection it left, and stops
// promptly afterwards.
TEST(SignalClientRestartTest, StopThenStartFromInsideAnObserverConnectsAgain) {
    for (const auto& t : kTransports) {
        SignalServer server(orvi::test::serverOptions(t.transport));
        HookedObserver observer;
        auto client = makeClient(t.transport, &observer, server);
        bool first = true;  // worker only
        int32_t stopResult = -9;
        int32_t startResult = -9;
        observer.hook = [&](int32_t status) {
            if (status != 0 || !first) return;
            first = false;
            stopResult = client->Stop();
            startResult = client->Start();
        };
        ASSERT_EQ(client->Start(), 0) << t.name;
        ASSERT_TRUE(observer.waitForStatuses(2)) << t.name;
        EXPECT_EQ(stopResult, 0) << t.name;
        EXPECT_EQ(startResult, 0) << t.name;
        EXPECT_EQ(observer.statusCodes(), (std::vector<int32_t>{0, 0})) << t.name;
        if (t.transport == SignalTransport::Tcp) {
            EXPECT_TRUE(server.waitForConnections(2)) << t.name;
        }
        EXPECT_TRUE(client->isRunning()) << t.name;
        orvi::test::expectPromptSilentStop(*client, observer, 1.0, t.name);
    }
}

// The observer stops the client from inside its first "connected" report; another thread then
// starts it while that worker may still be in the observer (held there until the Start is seen)
// or may have ended. Either way Start returns at once and exactly one worker connects anew.
TEST(SignalClientRestartTest, StartFromAnotherThreadAfterAStopFromInsideAnObserver) {
    struct Case {
        const char* name;
        bool holdWorkerUntilStarted;
    };
    const Case cases[] = {{"workerStillInTheObserver", true}, {"workerFreeToEnd", false}};
    for (const auto& t : kTransports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(t.name) + "/" + c.name);
            SignalServer server(orvi::test::serverOptions(t.transport));
            HookedObserver observer;
            auto client = makeClient(t.transport, &observer, server);
            std::atomic<bool> stoppedInside{false};
            bool first = true;  // worker only
            observer.hook = [&](int32_t status) {
                if (status != 0 || !first) return;
                first = false;
                client->Stop();
                stoppedInside = true;
                if (c.holdWorkerUntilStarted) {
                    observer.waitUntil([&] { return client->isRunning(); }, 5.0);
                }
            };
            ASSERT_EQ(client->Start(), 0);
            ASSERT_TRUE(observer.waitUntil([&] { return stoppedInside.load(); }));
            EXPECT_EQ(startWithin(*client, 5.0), 0);
            ASSERT_TRUE(observer.waitForStatuses(2));
            EXPECT_EQ(observer.statusCodes(), (std::vector<int32_t>{0, 0}));
            if (t.transport == SignalTransport::Tcp) {
                EXPECT_TRUE(server.waitForConnections(2));
            }
            orvi::test::expectPromptSilentStop(*client, observer, 1.0, c.name);
        }
    }
}

}  // namespace
