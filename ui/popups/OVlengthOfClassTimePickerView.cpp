/*
 * Fills two title lists once, at construction, and serves them to a two-wheel picker as its data
 * source and delegate. Row counts, row titles and the reported selection all come from those lists
 * through titles().
 */
#include "ui/popups/OVlengthOfClassTimePickerView.h"

#include "platform/storage/Bundle.h"

#include <fmt/format.h>

OVlengthOfClassTimePickerView::OVlengthOfClassTimePickerView() : OVPickerSheetView("开课时长") {
    // The titles are made before the sheet, because the wheels take their row counts from them.
    createData();
    addSheet();
}

void OVlengthOfClassTimePickerView::createData() {
    // Assigning the first row replaces the old list, so a second call refills it instead of
    // appending. That row shifts the rest by one: hour 8 is row 9, and minute 45 is row 45 / 5 + 1
    // = 10.
    hourArr_ = {platform::localizedString("不限时长")};
    for (int h = 0; h < 24; ++h) hourArr_.push_back(timeHandel(fmt::format("{:02d}", h), true));
    miniteArr_ = {""};
    for (int m = 0; m < 60; m += 5) miniteArr_.push_back(timeHandel(fmt::format("{:02d}", m), false));
}

std::string OVlengthOfClassTimePickerView::timeHandel(std::string_view number, bool hour) {
    return fmt::format("{}{}", number, platform::localizedString(hour ? "时" : "分"));
}

const std::shared_ptr<platform::PickerView>& OVlengthOfClassTimePickerView::pickerView() {
    // Made on first use and then kept, so each later call returns the same wheel view.
    if (!pickerView_) {
        pickerView_ = platform::PickerView::create();
        pickerView_->setBackgroundColor(platform::Color::white());
        pickerView_->setDataSource(this);
        pickerView_->setDelegate(this);
    }
    return pickerView_;
}

int64_t OVlengthOfClassTimePickerView::numberOfRows(platform::PickerView&, int64_t component) {
    return static_cast<int64_t>(titles(component).size());
}

std::optional<std::string> OVlengthOfClassTimePickerView::titleForRow(platform::PickerView&, int64_t row,
                                                                      int64_t component) {
    const auto& list = titles(component);
    if (row < 0 || static_cast<size_t>(row) >= list.size()) return std::nullopt;
    return list[static_cast<size_t>(row)];
}

void OVlengthOfClassTimePickerView::didSelectRow(platform::PickerView& picker, int64_t row,
                                                 int64_t component) {
    if (!didSelectRow_) return;
    // A row outside the list has no title and is not reported.
    if (auto title = titleForRow(picker, row, component)) didSelectRow_(component == 0, *title);
}
