// Soak of the room managers: five members in one room of the loopback signalling service — this
// process's SDK client and four members driven from inside the service — exchange 10,000 chat
// messages and RPCs (half each, every member sending its share, the client over HTTP). Measured:
// messages per second delivered to the client's listeners on the main loop, latency from send to
// listener (p50, p99), and the resident memory before and after.
//
// Usage: sdk_room_soak [--kcp] [--messages N] [--window N]
#include "platform/core/CommandLine.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "testing/loopback/SignalService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
        .count();
}

// Reads the kernel's line of the form "VmRSS:   12345 kB": substr(6) drops the label, and stol
// skips the blanks and stops at the unit, giving 12345. Answers 0 when the file or the line is
// missing.
long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Hears every chat and RPC on the main loop; the message is the send time in nanoseconds.
struct Listener : ChatDelegate, RpcDelegate {
    std::string own;                   // the client's session: its messages went over HTTP
    std::vector<int64_t> latencies;    // every message
    std::vector<int64_t> fromClient;   // those the client sent itself
    std::vector<int64_t> fromMembers;  // those the service-side members sent
    std::atomic<int64_t> delivered{0};
    // Runs on the main loop only, so the vectors need no lock; delivered is atomic because the
    // sender threads poll it. The message must be a decimal number, since stoll throws on other
    // text. The count goes up last, after the latency is stored.
    void record(const std::string& message, const std::string& sender) {
        const int64_t latency = nowNs() - std::stoll(message);
        latencies.push_back(latency);
        (sender == own ? fromClient : fromMembers).push_back(latency);
        delivered.fetch_add(1, std::memory_order_release);
    }
    void onChatReceive(const Chat& c) override { record(c.message, c.send_session_id); }
    void onRpcReceive(const Rpc& r) override { record(r.message, r.send_session_id); }
};

// p50, p99 and max of latencies in nanoseconds, as milliseconds.
std::string percentiles(std::vector<int64_t> l) {
    // Without this, size() - 1 would wrap around on an empty list and the index would run far past
    // the end.
    if (l.empty()) return "none";
    std::sort(l.begin(), l.end());
    // Takes the element at the rank rounded down, without interpolation: of 10,000 sorted values,
    // p99 is index 9899 (0.99 * 9999 = 9899.01) and 1.0 is index 9999, the last one.
    auto at = [&](double p) {
        return static_cast<double>(l[static_cast<std::size_t>(p * static_cast<double>(l.size() - 1))]) / 1e6;
    };
    return fmt::format("p50 {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms", at(0.5), at(0.99), at(1.0));
}

// Keeps the main loop turning while it waits, which the receipts and listeners need in order to
// run; a plain sleep on this thread would hold them up.
bool await(const std::function<bool()>& done, double seconds) {
    return platform::RunLoop::main().runUntil(done, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine commandLine(
        "sdk_room_soak",
        "Soaks the room managers: five members exchange chats and RPCs on the loopback service.",
        {{"--kcp", "", "connect the client over KCP (default TCP)"},
         {"--messages", "N", "chats and RPCs in all (default 10000)"},
         {"--window", "N", "messages sent but not yet delivered to the client, at most (default 256)"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    const bool kcp = commandLine.has("--kcp");
    const auto messages = commandLine.number("--messages", 1, 1e7, 10000);
    // After a bad --messages this skips parsing --window and leaves inFlight empty, so the check
    // below ends the program for either option.
    const auto inFlight = messages ? commandLine.number("--window", 1, 1e6, 256) : std::nullopt;
    if (!messages || !inFlight) return commandLine.exitCode();
    const int total = static_cast<int>(*messages);
    const int window = static_cast<int>(*inFlight);
    platform::HostResolver::setLoopbackOnly(true);
    platform::Log::shared().setConsoleLevel(platform::LogLevel::Error);

    orvi::loopback::SignalService service({.candidates = 1});
    OrviSDK::udp(kcp);
    OrviSDK::init("0123456789abcdef0123456789abcdef", 3);
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    auto users = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
    auto chat = OrviSDKManager::getChatManager();
    auto rpc = OrviSDKManager::getRpcManager();
    auto listener = std::make_shared<Listener>();
    // Room for every latency up front (80,000 bytes at the default count), so this vector does not
    // reallocate inside record while latencies are being taken. The two vectors split by sender
    // still grow on demand.
    listener->latencies.reserve(static_cast<std::size_t>(total));
    chat->addDelegate(listener);
    rpc->addDelegate(listener);

    // Progress of the setup: 0 at the start, 1 once connected, 2 once in the room. Each wait below
    // ends when the value changes at all, then checks that it moved to the expected number.
    std::atomic<int> step{0};
    auto stop = [&](const std::string& e) {
        std::cerr << "soak: " << e << '\n';
        // Far enough below zero that a success arriving afterwards (-999) cannot pass for step 1
        // or 2.
        step = -1000;
    };
    OrviSDKManager::getConnectManager()->connect("soak", "", Receipt<>::init([&] { ++step; }, stop));
    if (!await([&] { return step != 0; }, 10) || step != 1) return 1;
    users->login("soak", R"({"role":1,"user_id":"soak","user_nickname":"client"})",
                 Receipt<Room>::init([&](const Room&) { ++step; }, stop));
    if (!await([&] { return step != 1; }, 10) || step != 2) return 1;
    // Must be set before any message arrives: record compares senders with it, and with an empty
    // value the client's own messages would be filed under fromMembers.
    listener->own = OrviSDKManager::getConnectManager()->getSession()->session_id;

    // Four members inside the service; they count what reaches them.
    std::atomic<int64_t> memberPushes{0};
    std::vector<orvi::loopback::SignalRooms::Member> members;
    for (int i = 0; i < 4; ++i) {
        auto m = service.rooms().addMember([&](uint8_t type, const std::string&) {
            // Relaxed order is enough for a plain tally that no other data depends on.
            if (type == 102 || type == 104) memberPushes.fetch_add(1, std::memory_order_relaxed);
        });
        service.rooms().call("room/user/add.do",
                             {{"session_token", m.token},
                              {"room_sdk_id", "soak"},
                              {"user_extend", fmt::format(R"({{"role":2,"user_id":"m{}"}})", i)}});
        members.push_back(m);
    }
    // Lets the client's user list reach five, itself and the four members, so that the joins are
    // handled before the memory baseline is taken.
    await([&] { return users->getUserArr().size() == 5; }, 5);
    const long rssBefore = rssKb();

    // Five senders, one per member, each sending its share alternately as chat and RPC.
    std::atomic<int64_t> sent{0};
    std::atomic<bool> failed{false};
    // Holds a sender back while the gap between sent and delivered fills the window: with 256, 300
    // sent and 44 delivered waits, 45 delivered goes on. It sleeps on the sender's thread, leaving
    // the main loop free to deliver. A failure releases the waiters.
    auto waitForWindow = [&] {
        while (sent.load() - listener->delivered.load(std::memory_order_acquire) >= window && !failed) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    };
    const auto started = SteadyClock::now();
    std::vector<std::thread> senders;
    for (int s = 0; s < 5; ++s) {
        senders.emplace_back([&, s] {
            // Steps of five from a different start split the numbers without overlap or gap: for a
            // total of 12, sender 0 takes 0, 5, 10 and sender 4 takes 4, 9.
            for (int n = s; n < total; n += 5) {
                waitForWindow();
                // Stamped after the wait, so time spent held back by the window does not count as
                // latency.
                const std::string stamp = std::to_string(nowNs());
                // n / 5 is the sender's own round: sender 2 has n = 2, 7, 12, hence rounds 0, 1,
                // 2, sent as chat, RPC, chat.
                const bool isChat = (n / 5) % 2 == 0;
                // Counted before the send, because the listener may hear the message before the
                // call returns and delivered would then run ahead of sent.
                sent.fetch_add(1);
                if (s == 4) {  // the client itself, over HTTP
                    if (isChat) {
                        chat->sendBroadcastChat(stamp, nullptr);
                    } else {
                        rpc->sendBroadcastRpc(stamp, 9001, 0, nullptr);
                    }
                    continue;
                }
                platform::Json body = {{"session_token", members[static_cast<std::size_t>(s)].token},
                                       {"message", stamp}};
                // The same type and delay that the client passes to sendBroadcastRpc.
                if (!isChat) {
                    body["type"] = 9001;
                    body["delay"] = 0;
                }
                auto reply =
                    service.rooms().call(isChat ? "room/chat/broadcast.do" : "room/rpc/broadcast.do", body);
                // A reply without an errorcode counts as a failure too, through the default of -1.
                if (reply.value("errorcode", -1) != 0) failed = true;
            }
        });
    }
    // This thread delivers while the others send. The wait also ends on failure, which is why
    // failed is tested again below.
    const bool complete = await([&] { return listener->delivered.load() >= total || failed; }, 300);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    // Joined before the early return below, since destroying a joinable thread terminates the
    // process.
    for (auto& t : senders) t.join();
    const long rssAfter = rssKb();
    if (!complete || failed) {
        std::cerr << fmt::format("soak: only {} of {} messages arrived\n", listener->delivered.load(), total);
        return 1;
    }

    // The chat and RPC counts come from the managers' own arrays, while the rate divides the
    // requested total by the time until the last delivery.
    std::cout << fmt::format(
        "transport {}: {} messages ({} chat, {} RPC) from 5 members in {:.2f} s (at most {} in flight)\n"
        "  delivered to the client's listeners on the main loop: {:.0f} msgs/s\n"
        "  latency send → listener, all: {}\n"
        "    sent by the service-side members: {}\n"
        "    sent by the client over HTTP: {}\n"
        "  pushes to the 4 service-side members: {}\n"
        "  resident memory: {} KiB before, {} KiB after (+{} KiB)\n",
        kcp ? "KCP" : "TCP", total, chat->getChatArr().size(), rpc->getRpcArr().size(), seconds, window,
        static_cast<double>(total) / seconds, percentiles(listener->latencies),
        percentiles(listener->fromMembers), percentiles(listener->fromClient), memberPushes.load(), rssBefore,
        rssAfter, rssAfter - rssBefore);

    users->logout();
    OrviSDKManager::getConnectManager()->disconnect();
    OrviSDkPluginSignal::sharedInstance().resetForTesting();
    return 0;
}
