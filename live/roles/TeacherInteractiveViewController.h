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

    // ---- Playing the other members' streams ------------------------------------------------------
    // Plays the room's camera streams of members who are not teachers, in the room's order, at most
    // maxInteractive of them, each as a play task. At the login, after a reconnection and a call.
    void newSynPlayStreams();
    // A "stream" status added later is played, whatever its content type and role, unless it is
    // the teacher's own camera stream; other tags are ignored.
    void onStatusAdd(const Status& status) override;
    // A "stream" status deleted: the stream is stopped, its tile removed whatever the stop's outcome,
    // and its member marked off stage.
    void onStatusDelete(const Status& status) override;
    // A stream that plays: its tile, its member's hasStream, the stored tile places, and the place
    // kept for a member who comes back.
    void playSuccess(const std::shared_ptr<OrviStatus>& status);
    // Asks again 2 s later, while the stream's status is still in the room.
    void playError(const std::shared_ptr<OrviStatus>& status);

    // ---- Documents, pages, strokes and courseware media ------------------------------------------

private:
    std::shared_ptr<TeacherInteractiveViewController> selfPtr();

    // ---- Set-up, login success and publishing ----------------------------------------------------

    // ---- Playing the other members' streams ------------------------------------------------------

    // ---- Documents, pages, strokes and courseware media ------------------------------------------
};
