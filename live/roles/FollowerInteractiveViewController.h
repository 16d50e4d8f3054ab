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

    // ---- Stroke forwarding ---------------------------------------------------------------------
    // The student's and the assistant's strokes leave as every role's do (live/roles/
    // StrokeForwarding.h); the listener forwards none.
    void brushChange(const std::string& stroke, OVGestureWebView& window) override;
    void pkgBrushChange(const std::string& stroke, OVGestureWebView& window) override;
    void whiteBoardBrushChange(const std::string& stroke) override;
    void pkgWhiteBoardBrushChange(const std::string& stroke) override;

    // ---- On-stage publishing -------------------------------------------------------------------

    // ---- Playing the other members' streams ------------------------------------------------------

protected:
    std::shared_ptr<FollowerInteractiveViewController> selfPtr();

private:
    const FollowerRole followerRole_;

    // ---- Set-up and view wiring ----------------------------------------------------------------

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
