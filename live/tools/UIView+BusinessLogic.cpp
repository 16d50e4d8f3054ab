/*
 * Puts the classroom tools on a host view and later finds them again by tag and class, so callers
 * need not keep a pointer. The clock and the pick panel follow one course: add, start, remove,
 * where starting or removing a tool that is absent does nothing. The answer card differs in that
 * showing it again reuses the card already there.
 */
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/ui/Constraints.h"

namespace BusinessLogic {

std::shared_ptr<OVClockView> addCountView(platform::View& host, int64_t seconds) {
    auto clock = OVClockView::create();
    clock->setTag(kClockTag);
    clock->setAllSecond(seconds);
    // The clock joins the host before it is constrained, because two of its constraints refer to
    // the host.
    host.addSubview(clock);
    clock->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(platform::Size{72, 32});
        m.trailing().equalTo(host);
        m.centerY().equalTo(host);
    });
    return clock;
}

void startCountDown(platform::View& host) {
    if (auto clock = taggedSubview<OVClockView>(host, kClockTag)) clock->startCountDown();
}

void removeCountView(platform::View& host) {
    if (auto clock = taggedSubview<OVClockView>(host, kClockTag)) {
        // Stopped before it leaves the host; the local pointer keeps the clock alive through both
        // calls.
        clock->stopFire();
        clock->removeFromSuperview();
    }
}

std::shared_ptr<OVLotterView> addLotterView(platform::View& host, const OVLotterModel& model) {
    auto panel = OVLotterView::create();
    panel->setTag(kLotterTag);
    panel->setModel(model);
    host.addSubview(panel);
    panel->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(platform::Size{180, 90});
        m.center().equalTo(host);
    });
    return panel;
}

void startRoll(platform::View& host, const OVLotterModel& model) {
    // The model given here is the one rolled; the one passed to addLotterView only set what the
    // panel first showed.
    if (auto panel = taggedSubview<OVLotterView>(host, kLotterTag)) panel->startLotter(model);
}

void removeLotterView(platform::View& host) {
    if (auto panel = taggedSubview<OVLotterView>(host, kLotterTag)) {
        panel->stopFire();
        panel->removeFromSuperview();
    }
}

std::shared_ptr<OVH5AnswerView> showAnswerView(platform::View& host, int64_t kind,
                                               OVH5AnswerView::WebBlock block,
                                               OVH5AnswerView::CloseBlock closeBlock) {
    auto panel = taggedSubview<OVH5AnswerView>(host, kAnswerTag);
    if (!panel) {
        panel = OVH5AnswerView::create();
        panel->setTag(kAnswerTag);
    }
    // Runs for a reused card too, so a second call with another kind changes the page of the same
    // card.
    panel->loadType(kind);
    // A card found by tag already has a parent and is not added twice; only a new one passes this
    // test.
    if (!panel->superviewPtr()) host.addSubview(panel);
    // On a reused card the blocks passed in are dropped and the first ones stay. To install
    // others, call dismissAnswerView first, so that the next call makes a new card.
    if (!panel->webBlock()) panel->setWebBlock(std::move(block));
    if (!panel->closeBlock()) panel->setCloseBlock(std::move(closeBlock));
    // Remade rather than added to, since a reused card already carries the constraints of an
    // earlier call.
    panel->remakeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(platform::Size{290, 243});
        m.center().equalTo(host);
    });
    return panel;
}

void dismissAnswerView(platform::View& host) {
    if (auto panel = taggedSubview<OVH5AnswerView>(host, kAnswerTag)) panel->removeFromSuperview();
}

}  // namespace BusinessLogic
