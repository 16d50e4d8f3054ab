// The pop-up in which the user picks when a class starts: the picker sheet titled "开课时间" over a
// RangeDatePicker limited to the coming year (from the moment the pop-up is made to 365 days
// later). Every change of the wheels hands the new date (seconds since 1970) to the block.
//
//   auto picker = OVDataPickerView::create();
//   picker->setDidSelect([](double date) { … });
//   picker->showInView(window);
#pragma once

#include "ui/popups/OVPickerSheetView.h"
#include "ui/popups/RangeDatePicker.h"

#include <functional>
#include <memory>

class OVDataPickerView : public OVPickerSheetView, public RangeDatePickerDelegate {
public:
    static constexpr double kRangeSeconds = 31536000;  // 365 days

    static std::shared_ptr<OVDataPickerView> create() { return std::make_shared<OVDataPickerView>(); }
    OVDataPickerView();
    std::string className() const override { return "OVDataPickerView"; }

    const std::function<void(double)>& didSelect() const { return didSelect_; }
    void setDidSelect(std::function<void(double)> block) { didSelect_ = std::move(block); }

    const std::shared_ptr<RangeDatePicker>& datePicker();
    void dateChanged(RangeDatePicker& picker) override;

protected:
    std::shared_ptr<platform::View> wheelArea() override { return datePicker(); }

private:
    std::function<void(double)> didSelect_;
    std::shared_ptr<RangeDatePicker> datePicker_;
};
