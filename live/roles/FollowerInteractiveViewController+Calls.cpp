// The student's, the assistant's and the listener's phone calls and leaving: a call stops the
// room's media and its end restores it; the student and the assistant leave through the course
// evaluation.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/RequestTimings.h"
#include "foundation/tools/ModelMapping.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/RoleControllers.h"
#include "live/tools/OVCourseEvaluationView.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

// ---- Phone calls ------------------------------------------------------------------------------------

void FollowerInteractiveViewController::callStart() {
    saveMethodLog(fmt::format("MARK: -[{} callStart], {}", className(), __LINE__));
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    addTaskToQueue([weak] {
        if (auto room = weak.lock()) room->stopLocalAllVideo();
    });
    if (!takesTheStage()) return;
    addTaskToQueue([weak] {
        auto room = weak.lock();
        if (!room) return;
        if (room->followerRole() == FollowerRole::Student) room->saveMethodLog("停止推送");
        // Nothing is stopped, and no tile goes, when nothing is published.
        orvi::stopOwnStreamAndWait(weak, [weak] {
            if (auto room = weak.lock()) room->interactiveView()->removeStream(room->selfTempStatus);
        });
    });
}

void FollowerInteractiveViewController::callEnd() {
    if (followerRole() == FollowerRole::Student)
        saveMethodLog("打电话结束");
    else
        saveMethodLog(fmt::format("MARK: -[{} callEnd], {}", className(), __LINE__));
    // The call centre's thread touches nothing of the room: the rest runs on the main queue.
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    platform::dispatchMain([weak] {
        if (auto room = weak.lock()) room->resumeAfterCall();
    });
}

void FollowerInteractiveViewController::resumeAfterCall() {
    synPlayStreams();
    if (!takesTheStage() || !isUP) return;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    fetchRoomStatus([weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
        auto room = weak.lock();
        if (!room) return;
        // A failed request leaves the bans as they were and still publishes.
        room->applyRoomStatus(reply);
        // Queued behind the call's stop, so that the new publication cannot meet (and be taken
        // for) the one the call is stopping.
        room->addTaskToQueue([weak] {
            if (auto room = weak.lock()) room->publish();
        });
        room->isUP = true;
    });
}

// ---- Leaving ----------------------------------------------------------------------------------------

void FollowerInteractiveViewController::backLastView() {
    if (!takesTheStage()) {
        InteractiveViewController::backLastView();
        return;
    }
    saveMethodLog(fmt::format("MARK: -[{} backLastView], {}", className(), __LINE__));
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    auto evaluation = OVCourseEvaluationView::create();
    evaluation->setEvaluationBlock([weak](const std::string& comment, int32_t score) {
        if (auto room = weak.lock()) room->submitEvaluation(comment, score);
    });
    evaluation->setEndBlock([weak] {
        if (auto room = weak.lock()) room->logoutRoom(nullptr);
    });
    // The student's pop-up goes to the application's window, the assistant's to the room's.
    std::shared_ptr<platform::View> window = platform::Application::shared().keyWindow();
    if (followerRole() == FollowerRole::Assistant) {
        if (auto* own = view()->window()) window = own->shared_from_this();
    }
    if (window) evaluation->showInView(window);
}

FollowerInteractiveViewController::EvaluationRequest FollowerInteractiveViewController::evaluationRequest(
    const std::string& comment, int32_t score) const {
    EvaluationRequest request;
    request.body = platform::Json::object();
    // Only the student's app-URL entry names its login and goes without the session's device and
    // token; the assistant's always carries them.
    if (followerRole() == FollowerRole::Student && tempRoomModel) {
        request.body["login_id"] = tempRoomModel->login_id.value_or("");
        request.withDeviceAndToken = false;
    }
    request.body["course_chapter_id"] = orvi::integerValueOfText(roomModel.room_id.value_or(""));
    request.body["content"] = comment;
    request.body["score"] = score;
    return request;
}

void FollowerInteractiveViewController::submitEvaluation(const std::string& comment, int32_t score) {
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    std::weak_ptr<platform::ProgressHUD> progress = platform::ProgressHUD::showHUDAddedTo(view(), true);
    // Whatever the answer, the room is left; a second leave does nothing.
    auto leave = [weak, progress] {
        if (auto hud = progress.lock()) hud->hideAnimated(true);
        if (auto room = weak.lock()) room->logoutRoom(nullptr);
    };
    auto answered = [leave](std::optional<platform::Json>, std::optional<platform::NetError>) { leave(); };
    const auto request = evaluationRequest(comment, score);
    const std::string url = OVApiRoomInManager::sharedInstance().courseEvaluationURL();
    if (request.withDeviceAndToken)
        OVBasePost::postWithParametersHasDeviceAndToken(request.body, url, answered);
    else
        OVBasePost::postWithParameters(request.body, url, answered);
    // The request layer answers some refusals (-100, -1, 40) with a notice and no completion; the
    // member is not kept in the room under the progress indicator for that.
    platform::Clock::shared().schedule(
        orvi::RequestTimings::current().jsonSeconds + kEvaluationAnswerMarginSeconds,
        platform::DispatchQueue::main(), leave);
}
