// The teacher's layout snapshots: the records its gestures write, and their replay.
#include "live/roles/TeacherInteractiveViewController.h"

void TeacherInteractiveViewController::synSnapShot(const std::optional<Room>& room) {
    (void)room;
    logMark(__func__, __LINE__);
}

void TeacherInteractiveViewController::subViewEndHandle(platform::View& view, platform::Rect moveFrame,
                                                        platform::Rect superViewFrame) {
    (void)view;
    (void)moveFrame;
    (void)superViewFrame;
    logMark(__func__, __LINE__);
}

void TeacherInteractiveViewController::subViewTapHandle(platform::View& view) {
    (void)view;
    logMark(__func__, __LINE__);
}

void TeacherInteractiveViewController::subViewDoubleTapHandle(OVGestureWebView& window) {
    (void)window;
    logMark(__func__, __LINE__);
}

void TeacherInteractiveViewController::subVideoViewDoubleTapHandleWithType(
    int64_t kind, OVLiveSubView& view, platform::PanGestureRecognizer& pan) {
    (void)kind;
    (void)view;
    (void)pan;
    logMark(__func__, __LINE__);
}
