// The pop-up in which the user picks how long a class lasts: two wheels, hours (a first row for
// "no limit", then "00时" … "23时") and minutes in steps of five (a first empty row, then "00分" …
// "55分"). Each settled wheel reports itself alone: YES and the hour title, or NO and the minute
// title. Texts are looked up in the strings table of "appLanguage" when the picker is made.
//
//   auto picker = OVlengthOfClassTimePickerView::create();
//   picker->setDidSelectRow([](bool hour, const std::string& title) { … });
//   picker->showInView(window);
#pragma once

#include "platform/ui/PickerView.h"
#include "ui/popups/OVPickerSheetView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVlengthOfClassTimePickerView : public OVPickerSheetView,
                                      public platform::PickerViewDataSource,
                                      public platform::PickerViewDelegate {
public:
    using DidSelectRow = std::function<void(bool hourWheel, const std::string& title)>;

    static std::shared_ptr<OVlengthOfClassTimePickerView> create() {
        return std::make_shared<OVlengthOfClassTimePickerView>();
    }
    OVlengthOfClassTimePickerView();
    std::string className() const override { return "OVlengthOfClassTimePickerView"; }

    const DidSelectRow& didSelectRow() const { return didSelectRow_; }
    void setDidSelectRow(DidSelectRow block) { didSelectRow_ = std::move(block); }

    const std::shared_ptr<platform::PickerView>& pickerView();
    // 25 hour titles and 13 minute titles.
    const std::vector<std::string>& hourArr() const { return hourArr_; }
    const std::vector<std::string>& miniteArr() const { return miniteArr_; }

    void createData();
    // The number text followed by the localised "时" (hour) or "分".
    static std::string timeHandel(std::string_view number, bool hour);

    int64_t numberOfComponents(platform::PickerView&) override { return 2; }
    int64_t numberOfRows(platform::PickerView&, int64_t component) override;
    double rowHeightForComponent(platform::PickerView&, int64_t) override { return 40; }
    double widthForComponent(platform::PickerView&, int64_t) override { return 120; }
    std::optional<std::string> titleForRow(platform::PickerView&, int64_t row, int64_t component) override;
    void didSelectRow(platform::PickerView&, int64_t row, int64_t component) override;

protected:
    std::shared_ptr<platform::View> wheelArea() override { return pickerView(); }

private:
    const std::vector<std::string>& titles(int64_t component) const {
        return component == 0 ? hourArr_ : miniteArr_;
    }

    DidSelectRow didSelectRow_;
    std::shared_ptr<platform::PickerView> pickerView_;
    std::vector<std::string> hourArr_, miniteArr_;
};
