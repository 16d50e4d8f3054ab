// What the student's, the assistant's and the listener's room controllers share: the set-up and
// the main view's wiring, the trophy's second phase, stroke forwarding and on-stage publishing
// (student and assistant), and playing the other members' streams. The three classes differ in
// a few answers (`FollowerRole`); the assistant adds its member control.
//
// Operations are grouped by concern, each group in its own source file:
//   FollowerInteractiveViewController.cpp           set-up, view wiring, member list, trophy
//   FollowerInteractiveViewController+Strokes.cpp   stroke forwarding (not the listener)
//   FollowerInteractiveViewController+Stage.cpp     on-stage publishing (not the listener)
//   FollowerInteractiveViewController+Playing.cpp   playing the other members' streams
//   FollowerInteractiveViewController+Login.cpp     login success and snapshot replay
//   FollowerInteractiveViewController+Callbacks.cpp member callbacks and chat
//   FollowerInteractiveViewController+Reconnection.cpp  reconnection
//   FollowerInteractiveViewController+Receivers.cpp classroom RPC receivers
//   FollowerInteractiveViewController+Calls.cpp     phone calls and leaving
//
// Main thread, except where an operation says otherwise.
#pragma once

#include "live/board/SnapshotReplay.h"
#include "live/room/InteractiveViewController.h"
#include "live/tools/OVMamberView.h"
#include "platform/core/OwnedTimer.h"
#include "platform/json/Json.h"
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class OVH5AnswerView;

class FollowerInteractiveViewController : public InteractiveViewController {
public:
    enum class FollowerRole { Student, Assistant, Listener };

    FollowerInteractiveViewController(const RoomControllerStart& start, FollowerRole role);
    ~FollowerInteractiveViewController() override;

    FollowerRole followerRole() const { return followerRole_; }
    // The student and the assistant go on stage, forward strokes and have a member list; the
    // listener does none of these.
    bool takesTheStage() const { return followerRole_ != FollowerRole::Listener; }

    // ---- Set-up and view wiring ----------------------------------------------------------------
    // What the hover menu's item at an index opens, by the menu of the role and the help switch.
    enum class MenuOperation { None, Setting, Help, MemberList, ImagePicker };
    // The offset of the trophy's end point from the bottom-right corner of the recipient's tile,
    // its end scale and the flight's duration.
    static constexpr double kTrophyCornerInset = 20;
    static constexpr double kTrophyEndScale = 0.01;
    static constexpr double kTrophyFlightSeconds = 1.0;

    // Put on stage and to publish; atomic because the publish tasks read it on the task queue.
    std::atomic<bool> isUP{false};
    std::shared_ptr<OrviStatus> selfTempStatus;  // the own published stream; none while not publishing
    bool annimation = false;                     // a trophy animation is running
    platform::OwnedTimer makeTimer;              // starts the trophy's second phase
    platform::Rect rect;                         // where the trophy flies to: the recipient's tile
    std::weak_ptr<OVH5AnswerView> answerView;    // the open answer-card panel

    // The main view's user type and hover menu, the flags, the inherited set-up, the two blocks of
    // the main view, then the room status request (its reply goes to applyRoomStatus).
    void viewDidLoad() override;
    // Wires the main view's hover-menu block and hands-up block.
    void configCallBack();
    // The room status reply: the room-wide bans from "courseproperty", the own chat ban from
    // "userproperty". A missing or empty list leaves its flags; a lifted ban shows nothing.
    void applyRoomStatus(const std::optional<platform::Json>& reply);
    static MenuOperation menuOperation(bool listener, bool help, int64_t index);
    // The trophy's second phase: it flies to 20 points inside the bottom-right corner of `rect`,
    // shrinking to 0.01, in 1 s; annimation ends with it.
    void Make();
    // The member list (tag 2000) over the room; only the assistant's rows act.
    void showMember();

    // ---- Stroke forwarding ---------------------------------------------------------------------
    // The student's and the assistant's strokes leave as every role's do (live/roles/
    // StrokeForwarding.h); the listener forwards none.
    void brushChange(const std::string& stroke, OVGestureWebView& window) override;
    void pkgBrushChange(const std::string& stroke, OVGestureWebView& window) override;
    void whiteBoardBrushChange(const std::string& stroke) override;
    void pkgWhiteBoardBrushChange(const std::string& stroke) override;

    // ---- On-stage publishing -------------------------------------------------------------------
    // The student and the assistant send their camera and microphone only while on stage; the
    // listener never publishes and every operation below does nothing for it. Main thread, except
    // `publish`, which the video switch's task also calls from the room's task queue.

    // 1005 (on) and 1006 (off) naming the own session, from a teacher or an assistant: the HUD,
    // then `publish` (and `isUP`) or `stopPublish`.
    void receiveRpcOnStage(const Rpc& rpc, bool on) override;
    // 1009: the assistant shows the message (a member that gave up publishing); others ignore it.
    void receiveRpcOnStageError(const Rpc& rpc) override;
    // Publishes the own stream with the fixed parameters, unless one is under way or the room is
    // being left. A failure retries 2 s later while retries are left (3, restored by a success);
    // the last one tells the user and the room (1009).
    void publish();
    // Leaves the stage: the stream stopped, the take-down snapshot deleted, the tile removed, the
    // switches back on, the brush withdrawn in the own record, the hover menu of a follower.
    void stopPublish();
    // The settings panel's video switch: flips `hasPublishVideo` and republishes.
    void changePublishVideoStat() override;
    // On the task queue: stops the running publication (the tile goes), then publishes again.
    void changePublish();

    // ---- Playing the other members' streams ------------------------------------------------------
    // Seconds after a shared-media window of the teacher is shown that the student and the listener
    // give it its stored place (the assistant does at once).
    static constexpr double kSharedMediaPlaceDelay = 1.0;
    // Plays what is on stage now, each as a play task: the teacher's first camera stream, the
    // teacher's first shared media, then the other members' camera streams (not the own one) in
    // the room's order, at most maxInteractive of them. At the login, after a reconnection and
    // after a call.
    void synPlayStreams();
    // A "stream" status added later is played (any content type, no limit), unless it is the own
    // camera stream or shared media of someone who is not a teacher. Every status re-evaluates the
    // class status first.
    void onStatusAdd(const Status& status) override;
    void playAnnouncedStreams() override;
    // A "stream" status deleted: a playing stream is stopped and its tile or the first shared-media
    // window removed whatever the stop's outcome; the member is marked off stage in any case.
    // Every status re-evaluates the class status first.
    void onStatusDelete(const Status& status) override;
    // A stream that plays: the teacher's shared media in a window at its stored place, any other
    // stream as a tile; the member's hasStream, stored tile places, the place kept for a member who
    // comes back, and each tile's video by its member's privilege.
    void playSuccess(const std::shared_ptr<OrviStatus>& status);
    // Asks again 2 s later, while the stream's status is still in the room.
    void playError(const std::shared_ptr<OrviStatus>& status);

    // ---- Login success and snapshot replay -------------------------------------------------------
    // The member's start in the class, on the main thread: the offline indicator goes, the class
    // status, the member-state list, the stored snapshots replayed, the streams on stage played,
    // and (student and assistant) the stage taken at once in a room whose auto_upstage is "2".
    void loginSuccess(const std::optional<Room>& room) override;
    // Replays a room login's stored snapshots: the five stores refilled (a tile record without
    // `valid` is not kept), the video layout set (the stored records' lastLayout in turn, the
    // assistant 0), a running count-down started, the documents opened (newest first unless a
    // stacking record exists; the listener then also closes the closed ones) and every window
    // record applied. Only the first replay that finds page records seeds `rpcNums`. Without
    // snapshots the stores are emptied and nothing else changes.
    void synSnapShot(const std::optional<Room>& room);

    // ---- Member callbacks and chat ---------------------------------------------------------------
    // The trophy's first phase: it appears at the main view's centre, 100 points square, and
    // grows to 1.8 in 0.5 s; 0.3 s later it flies (`Make`).
    static constexpr double kTrophySide = 100;
    static constexpr double kTrophyGrowScale = 1.8;
    static constexpr double kTrophyGrowSeconds = 0.5;
    static constexpr double kTrophyPauseSeconds = 0.3;
    // The delay handed to the departure handling of a member who left or lost its link.
    static constexpr int64_t kOfflineDelay = 15;

    // A teacher entering is announced; the member-state list and a shown member list follow.
    void onUserIn(const User& user) override;
    // The member's tile is kept for its return and its entry goes; a teacher leaving is announced
    // (the student also re-reads the class status).
    void onUserOut(const User& user) override;
    void onUserDisconnect(const User& user) override;
    // The count is kept and shown in the member list.
    void onUserNumChanged(const Num& num) override;
    // A member's record changed: the trophy when its cup count changed (one animation at a time),
    // its tile's video by its privilege, then the own privileges once the own record is read.
    void onUserChanged(const std::optional<User>& old, const User& user) override;
    // A chat row for the student and the assistant (own messages as type 0); the listener shows
    // no chat.
    void onChatReceive(const Chat& chat) override;
    // The own record's privileges after a change of the member `changedUserId`: microphone and
    // brush while on stage, the chat ban always; each only when it differs from the state applied.
    void applyOwnPrivileges(const User& own, const std::string& changedUserId);

    // ---- Reconnection ----------------------------------------------------------------------------
    // The link dropped: the offline indicator (its notice "努力加载中..." once 6 s have passed).
    void onSelfDisconnect() override;
    // Back in the room after the SDK's own room login: the indicator goes, the snapshots are
    // replayed, stale tiles swept, the streams played again, the tile records applied, stale
    // windows closed and the drawings reloaded. The student and the assistant then read the bans
    // again and restore their stage from the stored stage snapshots: on stage when a start
    // snapshot names them, off it when a take-down does (one older than the last invitation
    // obeyed is stale and ignored), else a running publication is announced again.
    void onSelfConnect(const Room& room) override;
    // The service's time (add_time) of the last stage invitation obeyed: a 1005 received or a
    // start snapshot replayed; 0 before any.
    double lastStageInvitation = 0;
    void noteStageInvitation(double addTime) { lastStageInvitation = std::max(lastStageInvitation, addTime); }

    // ---- Classroom RPC receivers -----------------------------------------------------------------
    // What the SDK's dispatcher hands over (a privileged type only from a teacher, an assistant or
    // the creator, D3). Every role obeys the hands, a member leaving, pages, strokes and the layout
    // records; the listener ignores the removal, the room-wide bans, the count-down, the random pick
    // and the answer card. A message that does not read as its record changes nothing (logged).

    // 1004 (up) / 1011: the hand mark on the member's tile and member-state entries.
    void receiveRpcHandsUp(const Rpc& rpc, bool up) override;
    // 1020: the member's entry leaves the member-state list.
    void receiveRpcUserOut(const Rpc& rpc) override;
    // 1015: the student and the assistant leave the room, then "您已被主讲移出课堂".
    void receiveRpcKick(const Rpc& rpc) override;
    // 1016: allBan and its system message; a record without "room_speak" lifts the ban.
    void receiveRpcAllBan(const Rpc& rpc) override;
    // 4029: audioAllBan, and person_mute of the own record rewritten to it.
    void receiveRpcAudioAllBan(const Rpc& rpc) override;
    // 4011 (start) / 4012: the count-down clock replaced, or removed.
    void receiveRpcCountDown(const Rpc& rpc, bool start) override;
    // 1035–1037 (types 0 show, 1 roll, 2 close): the random-pick panel.
    void receiveRpcLotter(const Rpc& rpc, int64_t lotterType) override;
    // 4026: the answer card opened (or reused) with the message; own echoes dropped.
    void receiveRpcAnswerData(const Rpc& rpc) override;
    // 4027: the answer card closed.
    void receiveRpcAnswerClose(const Rpc& rpc) override;
    // 4020: a tile moved at once; 4031: a document window moved 1 s later.
    void receiveRpcVideoSnapShot(const Rpc& rpc) override;
    void receiveRpcFileSnapShot(const Rpc& rpc) override;
    // 4003, 4010 and the relayed stroke packages go to the page and stroke appliers.
    void receiveRpcFilePageChange(const Rpc& rpc) override;
    void receiveRpcFileAction(const Rpc& rpc) override;
    void recivePkgAction(const std::string& body) override;

    // ---- Phone calls and leaving -----------------------------------------------------------------
    // Past this many seconds beyond the request time-out, a leave waiting for the evaluation's
    // answer goes on without it (the request layer answers some refusals with no completion).
    static constexpr double kEvaluationAnswerMarginSeconds = 2.0;

    // On the call centre's thread: queues the stop of every played stream and (student and
    // assistant) of the own stream, whose tile goes.
    void callStart() override;
    // On the call centre's thread: the rest runs on the main queue — the streams on stage played
    // again and, for a member on stage, the bans re-read and the own stream published again.
    void callEnd() override;
    // The student and the assistant leave through the course evaluation; the listener confirms.
    void backLastView() override;
    // The evaluation submitted: posted to the service, then the room is left whatever the answer.
    void submitEvaluation(const std::string& comment, int32_t score);

protected:
    std::shared_ptr<FollowerInteractiveViewController> selfPtr();

private:
    const FollowerRole followerRole_;

    // ---- Set-up and view wiring ----------------------------------------------------------------
    // What the member list's rows report to; none (the rows do nothing) but for the assistant.
    virtual OVMamberView::ActionBlock memberListActionBlock() { return {}; }

    // ---- On-stage publishing -------------------------------------------------------------------
    // What the student's and the assistant's stage differ in.
    struct StageTexts {
        const char* retryHud;
        const char* failureRpc;
        bool logsFailures;       // the student logs each failed attempt (1011) and uploads
        bool removesTileAtOnce;  // the assistant's tile goes before the stop is asked
    };
    static const StageTexts& stageTexts(FollowerRole role);
    void logStage(const char* method, int line);
    void published(const std::shared_ptr<OrviStatus>& status);
    void publishFailed(const std::string& error);
    // The stop's answer (or the lack of a stream to stop): the take-down snapshot and the tile.
    void stopped();
    // The settings panel's switches, when it is shown.
    void syncSettingsPanel(bool enabled);
    // Fetches the own record, hands it to `fetched`, and sends the member text `rewrite` makes of
    // its user extension (nothing is sent when it makes none).
    void rewriteOwnRecord(std::function<void(const User&)> fetched,
                          std::function<std::optional<std::string>(const std::string&)> rewrite);

    // ---- Playing the other members' streams ------------------------------------------------------
    // The stored place of the shared-media window: the "obsVideo" window records, then the
    // records of all windows.
    void placeSharedMediaWindow();

    // ---- Login success and snapshot replay -------------------------------------------------------
    // The method-trace record the student writes at the start of the login steps and the replay.
    void logLoginStep(const char* method, int line);
    // A page record of the replay: view 1 opens the document in the room, view 3 the courseware
    // player; view 2 closes the window when `closeClosed`; anything else does nothing.
    void replayPage(const OVHtmlPptModel& page, bool closeClosed);

    // ---- Member callbacks and chat ---------------------------------------------------------------
    // The trophy grows at the centre, then flies to the member's tile.
    void startTrophy(const std::string& userId);
    // The departure handling with the teacher's notice.
    void memberGone(const User& user);
    // The 1002 record of a failed member lookup, and its upload.
    void memberLookupFailed(const std::string& error);

    // ---- Reconnection ----------------------------------------------------------------------------
    // The room status reply after a reconnection: the bans, then the stage.
    void resumeStage(const std::optional<platform::Json>& reply, const orvi::SnapshotReplay::Stage& stage);
    // A running publication announced again; under a room-wide mute the own record then gets
    // person_mute 1.
    void reannounceOwnStream();

    // ---- Classroom RPC receivers -----------------------------------------------------------------
    // The answer card's receiving steps, made at the first answer-card message obeyed.
    struct AnswerCard;
    std::shared_ptr<AnswerCard> answerCard_;
    // Whether the role obeys the removal, the room-wide bans and the classroom tools.
    bool obeysClassTools() const;
    // Looks up the member of the session (the own member without one); `found` runs on the main
    // queue. A failed lookup is recorded (1002) and "General.log" uploaded; `missed` (when given)
    // then runs on the main queue.
    void withMember(const std::optional<std::string>& sessionId,
                    std::function<void(FollowerInteractiveViewController&, const User&)> found,
                    std::function<void(FollowerInteractiveViewController&)> missed = nullptr);
    // Acts on the answer card's messages that are ready, in the order they arrived, up to the
    // first question still waiting for its look-up.
    void runAnswerCardSteps();

    // ---- Phone calls and leaving -----------------------------------------------------------------
    // The evaluation's body, and whether it goes with the session's device and token.
    struct EvaluationRequest {
        platform::Json body;
        bool withDeviceAndToken = true;
    };
    EvaluationRequest evaluationRequest(const std::string& comment, int32_t score) const;
    // On the main queue after a call: the streams played again, the bans re-read and the own
    // stream published again when on stage.
    void resumeAfterCall();
};

class StudentInteractiveViewController : public FollowerInteractiveViewController {
public:
    explicit StudentInteractiveViewController(const RoomControllerStart& start)
        : FollowerInteractiveViewController(start, FollowerRole::Student) {}
    std::string className() const override { return "StudentInteractiveViewController"; }
};

class ListenerInteractiveViewController : public FollowerInteractiveViewController {
public:
    explicit ListenerInteractiveViewController(const RoomControllerStart& start)
        : FollowerInteractiveViewController(start, FollowerRole::Listener) {}
    std::string className() const override { return "ListenerInteractiveViewController"; }
};
