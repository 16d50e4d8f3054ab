// Fuzz target: arbitrary bytes as a room login's `snapshot_data`, through the snapshot record
// reader and the replay plan (lists by name, opening order, stage look-ups), and as the message of
// a stage snapshot. Nothing may crash; a record written and read back is the same record; the
// opening order is a permutation of the page list sorted newest first.
#include "live/board/OVSnapShotModel.h"
#include "live/board/SnapshotReplay.h"
#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void checkRecord(const platform::Json& value) {
    auto record = OVSnapShotModel::modelWithJSON(value);
    if (!record) {
        if (value.is_object()) std::abort();
        return;
    }
    auto again = OVSnapShotModel::modelWithJSON(record->toJSONObject());
    if (!again || !(*again == *record)) std::abort();
}

void checkPlan(const orvi::SnapshotReplay& plan) {
    auto pages = plan.pagesInOpeningOrder();
    if (pages.size() != plan.docPages.size()) std::abort();
    if (plan.docsMain.empty()) {
        for (std::size_t i = 1; i < pages.size(); ++i) {
            if (orvi::isNewer(pages[i], pages[i - 1])) std::abort();
        }
    }
    for (const char* id : {"22", "", "t1"}) {
        auto stage = plan.stageFor(id);
        if ((stage.start && plan.startSpeak.empty()) || (stage.stop && plan.stopSpeak.empty())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::JsonParseOptions options;
    options.logErrors = false;
    if (auto value = platform::parseJson(text, options)) {
        checkRecord(*value);
        if (value->is_object()) {
            for (const auto& [name, member] : value->items()) {
                (void)name;
                checkRecord(member);
            }
        }
        // Every writer a teacher in the room, so the records reach the plan's lists.
        checkPlan(orvi::SnapshotReplay::fromSnapshotData(
            *value, [](const std::string& session) -> std::optional<orvi::RecordSender> {
                User teacher;
                teacher.session_id = session;
                teacher.user_extend = R"({"role":1})";
                return orvi::RecordSender{teacher, true};
            }));
    }
    // The bytes as the message of stage snapshots.
    orvi::SnapshotReplay stage;
    OVSnapShotModel snapshot;
    snapshot.message = std::string(text);
    stage.startSpeak.push_back(snapshot);
    stage.stopSpeak.push_back(snapshot);
    checkPlan(stage);
    return 0;
}
