/*
 * Keeps the draggable views in a list associated with their container and moves at most one of
 * them on each pan report. addPanGestureForSubViews fills the list and installs a recogniser whose
 * handler calls pan; pan looks the list up afresh, so one replaced through setSubViewArray counts
 * from the next report.
 */
#include "platform/core/Associated.h"
#include "ui/extensions/UIView+PanGesture.h"

#include <algorithm>

namespace PanGesture {

namespace {
constexpr const char* kSubViewArrayKey = "subViewArray";
}

ViewList* subViewArray(platform::View& view) {
    return platform::associatedValue<ViewList>(view, kSubViewArrayKey);
}

void setSubViewArray(platform::View& view, ViewList views) {
    platform::setAssociatedValue(view, kSubViewArrayKey, std::move(views));
}

void addPanGestureForSubViews(platform::View& view, const ViewList& views) {
    if (!subViewArray(view)) setSubViewArray(view, {});
    if (auto* list = subViewArray(view)) list->insert(list->end(), views.begin(), views.end());
    view.addGestureRecognizer(platform::PanGestureRecognizer::create([](platform::GestureRecognizer& g) {
        if (auto* owner = g.view()) pan(*owner, static_cast<platform::PanGestureRecognizer&>(g));
    }));
}

void removePanGesture(platform::View&) {}

void pan(platform::View& view, platform::PanGestureRecognizer& recognizer) {
    const platform::Point p = recognizer.locationInView(&view);
    std::shared_ptr<platform::View> dragged;
    if (auto* list = subViewArray(view)) {
        // Backwards, so of overlapping views the one listed last wins. The test is repeated on
        // each report; no drag target is remembered.
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if ((*it)->pointInside((*it)->convertPointFrom(p, &view))) {
                dragged = *it;
                break;
            }
        }
    }
    if (dragged) {
        const platform::Size own = view.frame().size, size = dragged->frame().size;
        // Keeps the centre half the dragged size away from the edges: in a container 300 wide, a
        // view 60 wide stays between 30 and 270, so a finger at 290 gives 270.
        dragged->setCenter({std::min(own.width - size.width / 2, std::max(size.width / 2, p.x)),
                            std::min(own.height - size.height / 2, std::max(size.height / 2, p.y))});
    }
    recognizer.setTranslation({0, 0}, &view);
}

}  // namespace PanGesture
