// The classroom tools at scale: appending chat rows unpaced (many in one turn of the main loop,
// the table catching up once) while the panel holds about 1,000 and about 30,000 rows, the time
// per append should not grow with the rows held; and refreshing a member list of 1,000 members
// (regroup, sort, reload, lay out the rows in view), against one 60 Hz frame.
#include "live/tools/OVMamberView.h"
#include "live/tools/OVRespondView.h"
#include "platform/core/RunLoop.h"
#include "platform/json/Json.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace {

OVChatModel chatRow(int i) {
    OVChatModel row;
    row.messageType = OVChatModel::kOther;
    row.chat.send_session_id = fmt::format("s-{}", i % 40);
    row.chat.message = i % 7 == 0 ? std::string(120, 'w') : fmt::format("第{}条消息 message {}", i, i);
    row.user = User{row.chat.send_session_id, "room-1",
                    fmt::format(R"({{"user_id":"{}","role":2,"user_nickname":"n{}"}})", i % 40, i % 40), ""};
    return row;
}

// Appends one row per iteration to a panel that already holds `range(0)` rows.
void BM_ChatAppendUnpaced(benchmark::State& state) {
    auto panel = OVRespondView::create({{0, 0}, {300, 400}});
    const int held = int(state.range(0));
    for (int i = 0; i < held; ++i) panel->addChat(chatRow(i));
    platform::RunLoop::main().drain();
    int i = held;
    for (auto _ : state) panel->addChat(chatRow(i++));
    platform::RunLoop::main().drain();  // the one reload and scroll of the batch (untimed)
    state.counters["rows"] = double(panel->dataSource().size());
}
BENCHMARK(BM_ChatAppendUnpaced)->Arg(1000)->Arg(30000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The table's catch-up after a batch of 100 appends, at the same sizes.
void BM_ChatCatchUp(benchmark::State& state) {
    auto panel = OVRespondView::create({{0, 0}, {300, 400}});
    int i = 0;
    for (; i < int(state.range(0)); ++i) panel->addChat(chatRow(i));
    platform::RunLoop::main().drain();
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 100; ++k) panel->addChat(chatRow(i++));
        state.ResumeTiming();
        platform::RunLoop::main().drain();
    }
}
BENCHMARK(BM_ChatCatchUp)->Arg(1000)->Arg(30000)->Iterations(20)->Unit(benchmark::kMillisecond);

std::vector<OVUserSelectStatu> members(int count) {
    std::vector<OVUserSelectStatu> out;
    for (int i = 0; i < count; ++i) {
        OVUserSelectStatu s;
        const int role = i == 0 ? 1 : i == 1 ? 3 : 2;
        s.user.session_id = fmt::format("s-{}", i);
        s.user.user_extend = platform::dumpJson(platform::Json{
            {"user_id", fmt::format("{}", 100000 + (i * 7919) % 1000)},
            {"role", role},
            {"user_nickname", fmt::format("学生{}", i)},
            {"sdk", fmt::format("{}", i % 7)},
            {"privilege",
             {{"person_mute", i % 2}, {"person_authorization", i % 3 == 0}, {"person_speak", 0}}}});
        s.isHansUp = i % 50 == 0;
        s.hasStream = i % 20 == 0;
        out.push_back(std::move(s));
    }
    return out;
}

void BM_MemberListRefresh(benchmark::State& state) {
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto list = OVMamberView::initWithFrame();
    list->setNum(state.range(0));
    list->showInView(window);
    window->layoutIfNeeded();
    const auto given = members(int(state.range(0)));
    for (auto _ : state) {
        list->setDataSource(given);
        window->layoutIfNeeded();
    }
    platform::RunLoop::main().drain();
}
BENCHMARK(BM_MemberListRefresh)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
