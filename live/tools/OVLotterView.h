// The random-pick panel ("随机提问"): a title strip with its picture and close button, and a white
// box with one name. Opened with the message's `name`; a roll shows the names from the last entry
// of `nameList` toward the first, one every 0.15 s (wrapping round), and about 3 s after its start
// settles on `selectName`. An empty or missing list settles at the first tick.
//
//   auto panel = OVLotterView::create();
//   panel->setModel(model);        // shows model.name, the roll starts from the last name
//   panel->startLotter(model);     // rolls, then settles on model.selectName
//
// The roll timer and the 3-second deadline hold the panel, so a panel closed during a roll lives
// until the deadline has passed. Main thread only.
#pragma once

#include "live/tools/OVLotterModel.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

class OVLotterView : public platform::View {
public:
    static constexpr double kRollInterval = 0.15;
    static constexpr double kRollSeconds = 3.0;

    static std::shared_ptr<OVLotterView> create(platform::Rect frame = {}) {
        return std::make_shared<OVLotterView>(frame);
    }
    explicit OVLotterView(platform::Rect frame = {});
    ~OVLotterView() override;
    std::string className() const override { return "OVLotterView"; }

    // Keeps the message, shows its `name`; the roll will start from the last name.
    void setModel(OVLotterModel model);
    // Starts the roll with the message (a roll in progress is stopped first).
    void startLotter(OVLotterModel model);
    // One step of the roll.
    void fireTimer();
    // Stops the roll and shows the picked name.
    void stopFire();
    // Removes the panel from its superview; nothing is reported.
    void closeBtnAction();

    const OVLotterModel& model() const { return model_; }
    int64_t roll() const { return roll_; }
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    const std::shared_ptr<platform::ImageView>& imgView() const { return imgView_; }
    const std::shared_ptr<platform::Label>& nameL() const { return nameL_; }
    const std::shared_ptr<platform::Button>& closeBtn() const { return closeBtn_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::View>& whiteBg() const { return whiteBg_; }
    const std::shared_ptr<platform::Label>& nameLB() const { return nameLB_; }

private:
    void layout();
    int64_t lastIndex() const;

    OVLotterModel model_;
    int64_t roll_ = 0;
    std::shared_ptr<platform::Timer> timer_;
    std::shared_ptr<platform::ImageView> imgView_;
    std::shared_ptr<platform::Label> nameL_;
    std::shared_ptr<platform::Button> closeBtn_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::View> whiteBg_;
    std::shared_ptr<platform::Label> nameLB_;
};
