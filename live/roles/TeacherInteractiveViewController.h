// The teacher's room controller (role 1): publishes the teacher's camera and microphone, plays the
// other members' streams, opens documents and courseware, drives pages and strokes, and manages the
// layout snapshots and the members of the room.
//
// Its operations are grouped by concern, each group in its own source file:
//   TeacherInteractiveViewController.cpp            set-up, login success and publishing
//   TeacherInteractiveViewController+Playing.cpp    playing the other members' streams
//   TeacherInteractiveViewController+Documents.cpp  documents, pages, strokes, courseware media
//
// Main thread, except where an operation says otherwise.
#pragma once

#include "live/room/InteractiveViewController.h"

class TeacherInteractiveViewController : public InteractiveViewController {
public:
    explicit TeacherInteractiveViewController(const RoomControllerStart& start);
    ~TeacherInteractiveViewController() override;
    std::string className() const override { return "TeacherInteractiveViewController"; }

    // ---- Set-up, login success and publishing ----------------------------------------------------
    // What the main view's menu item opens, by index and the library's help switch.
    enum class MenuItem { None, Setting, HelpView, Member, View, ImagePicker };
    static MenuItem menuItem(int64_t index, bool showHelp);
    // The publish retries a success restores.
    static constexpr int64_t kPublishRetries = 3;
    static constexpr double kRepublishDelaySeconds = 2.0;
    static constexpr const char* kRepublishText = "发布失败，2秒后尝试重新发布";
    static constexpr const char* kPublishGaveUpText = "尝试3次发布失败，请检查本地网络是否正常";

    bool hasAllAudio = false;  // the room-wide mute is in force
    int32_t handsCount = 0;    // raised hands on the hands badge
    // The own stream as the last successful publish returned it; the own tile goes by it.
    std::shared_ptr<OrviStatus> selfTempStatus;

    // The teacher's main view (user type 0, its blocks), the base's set-up, the menu, closed brush
    // tools, and the room-wide ban state read from the room status.
    void viewDidLoad() override;
    // The class starts: the offline indicator stops, the own stream is published, the member-state
    // list is rebuilt and the stored layout replayed.
    void loginSuccess(const std::optional<Room>& room) override;
    // Queues one publish attempt of the camera (when hasPublishVideo) and the microphone. Nothing
    // happens while an attempt is in flight or once leaving has begun. A failure shows a HUD and
    // tries again 2 s later, four times; a success restores the retries.
    void publish();
    // Announces the own stream for the live push: the "rtmp" status {"aid", "vid"}.
    void pushLive(const OrviStatus& status);
    // The settings panel's camera switch: toggles camera publishing and republishes.
    void changePublishVideoStat() override;
    // Stops the own stream when one is published (its tile goes either way) and publishes again.
    void changePublish();

    // Layout records and member management; wired to the main view here.
    void synSnapShot(const std::optional<Room>& room);
    void subViewEndHandle(platform::View& view, platform::Rect moveFrame, platform::Rect superViewFrame);
    void subViewTapHandle(platform::View& view);
    void subViewDoubleTapHandle(OVGestureWebView& window);
    void subVideoViewDoubleTapHandleWithType(int64_t kind, OVLiveSubView& view,
                                             platform::PanGestureRecognizer& pan);
    void showMember();

    // ---- Playing the other members' streams ------------------------------------------------------

    // ---- Documents, pages, strokes and courseware media ------------------------------------------

private:
    std::shared_ptr<TeacherInteractiveViewController> selfPtr();

    // ---- Set-up, login success and publishing ----------------------------------------------------
    void configCallBack();
    void installLayoutBlocks();
    // The room status's ban state into hasAllAudio and allBan, and onto an open member list.
    void applyRoomStatus(const platform::Json& reply);
    void publishSucceeded(const std::shared_ptr<OrviStatus>& status);
    void publishFailed(const std::string& error);
    void logMark(const char* name, int line);

    // ---- Playing the other members' streams ------------------------------------------------------

    // ---- Documents, pages, strokes and courseware media ------------------------------------------
};
