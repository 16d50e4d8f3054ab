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

    // ---- Documents, pages, strokes and courseware media ------------------------------------------

private:
    std::shared_ptr<TeacherInteractiveViewController> selfPtr();

    // ---- Set-up, login success and publishing ----------------------------------------------------

    // ---- Playing the other members' streams ------------------------------------------------------

    // ---- Documents, pages, strokes and courseware media ------------------------------------------
};
