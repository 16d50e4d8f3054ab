// The teacher's hands-up indicator: a hand picture with the number of raised hands under it in
// red. The teacher's controller writes the count; the view is hidden while the count is below 1.
//
//   auto hands = OVHandsView::create();   // hidden until a hand is up
//   hands->setCount(3);                   // shows "3"
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <memory>

class OVHandsView : public platform::View {
public:
    static std::shared_ptr<OVHandsView> create(platform::Rect frame = {}) {
        return std::make_shared<OVHandsView>(frame);
    }
    explicit OVHandsView(platform::Rect frame = {});
    std::string className() const override { return "OVHandsView"; }

    // Writes the count as a plain decimal and hides the view while it is below 1.
    void setCount(int32_t count);

    const std::shared_ptr<OVButton>& handBtn() const { return handBtn_; }
    const std::shared_ptr<platform::Label>& handLabel() const { return handLabel_; }

private:
    std::shared_ptr<OVButton> handBtn_;
    std::shared_ptr<platform::Label> handLabel_;
};
