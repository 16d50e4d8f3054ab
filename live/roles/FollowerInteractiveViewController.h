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

    // ---- On-stage publishing -------------------------------------------------------------------

    // ---- Playing the other members' streams ------------------------------------------------------
    // Seconds after a shared-media window of the teacher is shown that the student and the listener
    // give it its stored place (the assistant does at once).
    static constexpr double kSharedMediaPlaceDelay = 1.0;
    // Plays what is on stage now, each as a play task: the teacher's first camera stream, the
    // teacher's first shared media, then the other members' camera streams (not the own one) in
    // the room's order, at most maxInteractive of them. At the login, after a reconnection and
    // after a call (then from the call centre's thread: it reads the own member there, and the
    // rest runs on the main queue).
    void synPlayStreams();
    // A "stream" status added later is played (any content type, no limit), unless it is the own
    // camera stream or shared media of someone who is not a teacher. Every status re-evaluates the
    // class status first.
    void onStatusAdd(const Status& status) override;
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

protected:
    std::shared_ptr<FollowerInteractiveViewController> selfPtr();

private:
    const FollowerRole followerRole_;

    // ---- Set-up and view wiring ----------------------------------------------------------------

    // ---- On-stage publishing -------------------------------------------------------------------

    // ---- Playing the other members' streams ------------------------------------------------------
    // The stored place of the shared-media window: the "obsVideo" window records, then the
    // records of all windows.
    void placeSharedMediaWindow();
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
