// A row of the language screen: a white bar (inset 10 from the sides, 5 below the row's top, 44
// high) on the grey row, the language's name at its left and the check picture at its right.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class OVSettingLanguageCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "OVSettingLanguageCell";

    explicit OVSettingLanguageCell(std::string reuseIdentifier = kReuseIdentifier);
    std::string className() const override { return "OVSettingLanguageCell"; }

    // Each made on first access.
    const std::shared_ptr<platform::View>& bgView();
    const std::shared_ptr<platform::Label>& titleLB();
    // A plain button without action showing the check picture as its normal-state image.
    const std::shared_ptr<platform::Button>& changeBtn();

    void creatLayout();

private:
    std::shared_ptr<platform::View> bgView_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<platform::Button> changeBtn_;
};
