// The student's, the assistant's and the listener's login success and the replay of the room's stored
// snapshots.
#include "foundation/tools/ModelMapping.h"
#include "live/board/BoardRules.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/RoleControllers.h"
#include "live/room/OVFileViewMoveModel.h"
#include "live/room/OVVideoMoveModel.h"
#include "live/tools/OVCountDownModel.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/Log.h"

#include <fmt/format.h>

namespace {

constexpr const char* kLoginReplayTag = "replay";
// The room record's auto_upstage that puts every student and assistant on stage at the login.
constexpr const char* kLoginAutoUpstage = "2";

// A stored layout record read as the record its name announces; nothing (logged) when its message
// is not a JSON object, so that a broken record changes nothing.
template <class Record>
std::optional<Record> loginReplayRecord(const OVSnapShotModel& stored) {
    auto record = orvi::modelWithJSONText<Record>(stored.message.value_or(""));
    if (!record)
        platform::logWarn(kLoginReplayTag, "stored record not read: {}", stored.message.value_or(""));
    return record;
}

}  // namespace

void FollowerInteractiveViewController::logLoginStep(const char* method, int line) {
    if (followerRole() != FollowerRole::Student) return;
    saveMethodLog(fmt::format("MARK: -[{} {}], {}", className(), method, line));
}

void FollowerInteractiveViewController::loginSuccess(const std::optional<Room>& room) {
    interactiveView()->stopOfflineTime();
    logLoginStep("loginSuccess:", __LINE__);
    checkStartTime();
    // The base hides the login's progress indicator once this returns.
    updateUserStatuList();
    seedStage(room, /*firstLogin=*/true);
    synSnapShot(room);
    synPlayStreams();
    if (takesTheStage() && roomModel.auto_upstage == kLoginAutoUpstage) {
        isUP = true;
        publish();
    }
}

void FollowerInteractiveViewController::synSnapShot(const std::optional<Room>& room) {
    logLoginStep("synSnapShot:", __LINE__);
    const auto plan = room ? orvi::SnapshotReplay::fromRoom(*room) : orvi::SnapshotReplay{};
    // Stored places are scaled to the main view's size: it must have one, even when the room login
    // answered before the first layout pass.
    this->view()->layoutIfNeeded();
    const auto main = interactiveView();
    // A main view that has no size yet places what is replayed into it once it has one.
    const bool sizeless = main->bounds().isEmpty();
    docPagesArr = plan.docPages;
    docPosArr = plan.docPos;
    docsmainArr = plan.docsMain;
    videoFrameArr.clear();
    for (const auto& stored : plan.videoPos) {
        auto record = loginReplayRecord<OVVideoMoveModel>(stored);
        if (record && record->valid) videoFrameArr.push_back(stored);
    }
    videomainFrameArr = plan.videoMain;
    if (!videomainFrameArr.empty()) {
        if (followerRole() == FollowerRole::Assistant) {
            main->setVideoLayout(0);
        } else {
            // Each stored arrangement in turn: the last one decides.
            for (const auto& stored : videomainFrameArr)
                if (auto record = loginReplayRecord<OVVideoMoveModel>(stored))
                    main->setVideoLayout(record->lastLayout);
        }
    }
    // A count-down that has run out leaves a showing clock alone.
    if (auto start = orvi::replayedClockStart(plan)) {
        BusinessLogic::removeCountView(*main);
        BusinessLogic::addCountView(*main, *start);
        BusinessLogic::startCountDown(*main);
    }

    if (!docPagesArr.empty()) {
        // Without a stacking record the listener also closes the windows of closed documents.
        const bool closeClosed = followerRole() == FollowerRole::Listener && docsmainArr.empty();
        for (const auto& stored : plan.pagesInOpeningOrder())
            replayPage(OVHtmlPptModel::fromMessage(stored.message.value_or("")), closeClosed);
        // Later replays leave the page-change counter where the page changes took it.
        if (firstSnapShot) {
            firstSnapShot = false;
            rpcNums = orvi::board::pageSequenceSeed(plan).value_or(0);
        }
    }
    // Window places, then the stacking order over them; the windows opened while the main view had
    // no size are placed anew first, as they would have been opened into it.
    std::vector<std::weak_ptr<OVGestureWebView>> opened;
    if (sizeless)
        for (const auto& window : main->getAllFileView()) opened.push_back(window);
    std::weak_ptr<OVNewInteractiveView> weakMain = main;
    orvi::placeWhenSized(*main, [weakMain, opened, places = docPosArr, order = docsmainArr] {
        auto main = weakMain.lock();
        if (!main) return;
        for (const auto& weak : opened)
            if (auto window = weak.lock(); window && window->superview().get() == main.get())
                main->oneFileLayout(window);
        for (const auto* store : {&places, &order}) {
            for (const auto& stored : *store)
                if (auto record = loginReplayRecord<OVFileViewMoveModel>(stored)) main->fileMove(*record);
        }
    });
}

void FollowerInteractiveViewController::replayPage(const OVHtmlPptModel& page, bool closeClosed) {
    const auto main = interactiveView();
    switch (page.view) {
        case OVHtmlPptModel::kViewOpen:
            main->addFile(page, roomModel.room_alias);
            break;
        case OVHtmlPptModel::kViewMedia:
            main->addFile(page);
            break;
        case OVHtmlPptModel::kViewClosed:
            if (closeClosed) main->removeFile(page);
            break;
        default:
            break;
    }
}
