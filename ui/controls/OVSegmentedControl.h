// A capsule-shaped segmented control: white 18-point titles on 3691e3, the chosen one in 3691e3
// on a white sliding indicator, a half-transparent white border, corners half its height.
#pragma once

#include "platform/ui/SegmentedControl.h"

#include <memory>
#include <string>
#include <vector>

class OVSegmentedControl : public platform::SegmentedControl {
public:
    static std::shared_ptr<OVSegmentedControl> create(std::vector<std::string> items) {
        return std::make_shared<OVSegmentedControl>(std::move(items));
    }
    // Sized to fit its titles.
    explicit OVSegmentedControl(std::vector<std::string> items);
    std::string className() const override { return "OVSegmentedControl"; }

    void layoutSubviews() override;
};
