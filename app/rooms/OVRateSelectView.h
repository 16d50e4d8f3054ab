// The playback-rate panel of the recording player: "x 1.0", "x 1.25", "x 1.5" and "x 2.0" in a
// two-by-two grid (indexes 0–3, the buttons' tags) split by two 1-point dividers. The selected
// choice shows a cd3131 title with the dot "playrateRedPoint" 20 points below it; the others a
// white title alone. Every selection through setSelectIndex (a tap included) is reported to
// didSelectBlock while it is set, also a selection of the selected choice; the owner sets the
// block after its preselection so that the preselection is not reported.
//
//   auto panel = std::make_shared<OVRateSelectView>();
//   panel->setSelectIndex(rateIndex);
//   panel->didSelectBlock = [weak](int64_t i) { … };
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class OVRateSelectView : public platform::View {
public:
    explicit OVRateSelectView(platform::Rect frame = {});
    std::string className() const override { return "OVRateSelectView"; }

    static constexpr int64_t kRateCount = 4;
    // The title of a choice ("x 1.0" …); empty outside 0–3.
    static const char* rateTitle(int64_t index);
    // The rate of a choice (1.0, 1.25, 1.5, 2.0); 0 outside 0–3.
    static double rateValue(int64_t index);

    std::function<void(int64_t)> didSelectBlock;

    // Selects the button tagged i (none for an index outside 0–3), then reports i.
    void setSelectIndex(int64_t index);
    void btnAction(platform::Control& sender);

    const std::vector<std::shared_ptr<platform::Button>>& btnArr() const { return btnArr_; }
    const std::shared_ptr<platform::View>& line1() const { return line1_; }
    const std::shared_ptr<platform::View>& line2() const { return line2_; }

    void layoutSubviews() override;

private:
    void createLayout();
    void addSubBtns();

    std::vector<std::shared_ptr<platform::Button>> btnArr_;
    std::shared_ptr<platform::View> line1_;
    std::shared_ptr<platform::View> line2_;
};
