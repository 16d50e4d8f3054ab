/*
 * Fills a picker sheet with a date wheel that is created on first use and passes each change of
 * date to the caller's block.
 */
#include "ui/popups/OVDataPickerView.h"

#include "platform/core/Clock.h"
#include "platform/ui/Screen.h"

OVDataPickerView::OVDataPickerView() : OVPickerSheetView("开课时间") {
    // Called here because wheelArea() would not yet resolve to this class's override in the base
    // constructor.
    addSheet();
}

const std::shared_ptr<RangeDatePicker>& OVDataPickerView::datePicker() {
    if (!datePicker_) {
        // Milliseconds to seconds, keeping the fraction: 1500 becomes 1.5.
        double now = static_cast<double>(platform::Clock::shared().wallMs()) / 1000;
        // The later limit is passed before the earlier one.
        datePicker_ = RangeDatePicker::create({{0, 44}, {platform::Screen::main().bounds().width(), 230}},
                                              now + kRangeSeconds, now, true);
        datePicker_->setDelegate(this);
    }
    return datePicker_;
}

void OVDataPickerView::dateChanged(RangeDatePicker& picker) {
    if (didSelect_) didSelect_(picker.date());
}
