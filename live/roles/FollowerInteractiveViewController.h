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
//
// Main thread, except where an operation says otherwise.
#pragma once

#include "live/room/InteractiveViewController.h"
#include "live/tools/OVMamberView.h"
#include "platform/core/OwnedTimer.h"
#include "platform/json/Json.h"
#include "platform/ui/Geometry.h"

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

    // ---- On-stage publishing -------------------------------------------------------------------

    // ---- Playing the other members' streams ------------------------------------------------------

protected:
    std::shared_ptr<FollowerInteractiveViewController> selfPtr();

private:
    const FollowerRole followerRole_;

    // ---- Set-up and view wiring ----------------------------------------------------------------
    // What the member list's rows report to; none (the rows do nothing) but for the assistant.
    virtual OVMamberView::ActionBlock memberListActionBlock() { return {}; }

    // ---- On-stage publishing -------------------------------------------------------------------

    // ---- Playing the other members' streams ------------------------------------------------------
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
