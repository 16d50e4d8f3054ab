// The notice of the time left before a class begins: "距开课还剩", a live count-down and a red
// "知道了" button that alone closes it; a white 250 × 160 box sliding up into the middle.
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "platform/ui/Label.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"
#include "ui/popups/OVTimeLabel.h"

#include <memory>

class OVCountDownView : public OVPopShadowView {
public:
    static std::shared_ptr<OVCountDownView> initWithFrame(platform::Rect frame = {});
    explicit OVCountDownView(platform::Rect frame = {});
    std::string className() const override { return "OVCountDownView"; }

    const OVRoomModel& model() const { return model_; }
    // Stores the class and counts down to its start (course_chapter_start_time).
    void setModel(const OVRoomModel& model);

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<OVTimeLabel>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<OVRedButton>& doneBtn() const { return doneBtn_; }

    void done();

    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    OVRoomModel model_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<OVTimeLabel> timeLabel_;
    std::shared_ptr<OVRedButton> doneBtn_;
};
