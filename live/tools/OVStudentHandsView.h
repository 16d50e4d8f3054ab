// The hand button of every participant but the teacher, and its badge.
//
// A press raises the hand (reported YES) and shows the badge "举手中(5s)" left of the button, in
// the button's superview; the count runs down once a second and the hand comes down by itself
// (reported NO) on the tick after 1. A press while the hand is up restarts the count at 5 silently.
//
//   auto hand = OVStudentHandsView::create();
//   hand->setHandsBlock([weak](bool up) { … sendRpcHandsUp(up, nullptr); });
//
// The running timer holds the view, so a view whose hand is up lives until the hand comes down.
// Main thread only.
#pragma once

#include "platform/core/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>

// The badge: the picture "举手中" turned by 180 degrees under a white label.
class OVHandsUpingView : public platform::View {
public:
    static std::shared_ptr<OVHandsUpingView> create(platform::Rect frame = {}) {
        return std::make_shared<OVHandsUpingView>(frame);
    }
    explicit OVHandsUpingView(platform::Rect frame = {});
    std::string className() const override { return "OVHandsUpingView"; }

    const std::shared_ptr<platform::ImageView>& imageBKG() const { return imageBKG_; }
    const std::shared_ptr<platform::Label>& upingLB() const { return upingLB_; }

private:
    std::shared_ptr<platform::ImageView> imageBKG_;
    std::shared_ptr<platform::Label> upingLB_;
};

class OVStudentHandsView : public platform::View {
public:
    using HandsBlock = std::function<void(bool up)>;
    static constexpr int64_t kCount = 5;

    static std::shared_ptr<OVStudentHandsView> create(platform::Rect frame = {}) {
        return std::make_shared<OVStudentHandsView>(frame);
    }
    explicit OVStudentHandsView(platform::Rect frame = {});
    ~OVStudentHandsView() override;
    std::string className() const override { return "OVStudentHandsView"; }

    void setHandsBlock(HandsBlock block) { handsBlock_ = std::move(block); }

    // The button's touch-up-inside.
    void handsBtnAction();
    // A press: raises the hand, or restarts the count of a raised one.
    void viewLocked();
    // Shows the badge (made when missing) with the current count, then counts one down.
    void addTagView();
    // The one-second tick while the hand is up.
    void fireTimer();
    // Lowers the hand.
    void resetTime();

    bool isUp() const { return timer_ != nullptr; }
    int64_t iTime() const { return iTime_; }
    const std::shared_ptr<OVButton>& handsBtn() const { return handsBtn_; }
    std::shared_ptr<OVHandsUpingView> tempHandsUping() const { return tempHandsUping_.lock(); }

private:
    void writeBadge();

    std::shared_ptr<OVButton> handsBtn_;
    HandsBlock handsBlock_;
    std::shared_ptr<platform::Timer> timer_;
    int64_t iTime_ = kCount;
    std::weak_ptr<OVHandsUpingView> tempHandsUping_;
};
