// A place of the country in three linked wheels — province, city, county — read from the main
// bundle's "sheng.json", "shi.json" and "xian.json" (arrays of {"id", "parent_id", "name"}; ids
// as numbers or numeric texts). A white panel of 250 points with "取消", "所在地区" and "确定"
// slides up over a dark layer; every settled wheel and the confirmation report the three ids and
// names through the block.
//
//   auto picker = RegionPickView::create();
//   picker->setDetermineBtnBlock([](int64_t p, int64_t c, int64_t k, const std::string& province,
//                                   const std::string& city, const std::string& county) { … });
//   picker->showWithView(formView);
//
// A plain view (not a pop-up of the shadow family): it draws its own dark layer and sets frames
// directly from the main screen's width W and height H. A city list or county list that comes up
// empty reports 0 and ""; a missing, unreadable or empty province list shows empty wheels and
// reports nothing.
#pragma once

#include "platform/json/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RegionPickView : public platform::View,
                       public platform::PickerViewDataSource,
                       public platform::PickerViewDelegate {
public:
    using DetermineBlock =
        std::function<void(int64_t provinceId, int64_t cityId, int64_t countyId, const std::string& province,
                           const std::string& city, const std::string& county)>;

    // Frame (0, 0, W, H + 300); reads the lists and adds the tap that dismisses.
    static std::shared_ptr<RegionPickView> create();
    RegionPickView();
    std::string className() const override { return "RegionPickView"; }

    const DetermineBlock& determineBtnBlock() const { return determineBtnBlock_; }
    void setDetermineBtnBlock(DetermineBlock block) { determineBtnBlock_ = std::move(block); }

    // The lists: every province, city and county, and the cities of the selected province and
    // counties of the selected city (in file order).
    const std::vector<platform::Json>& shengArray() const { return shengArray_; }
    const std::vector<platform::Json>& shiArray() const { return shiArray_; }
    const std::vector<platform::Json>& xianArray() const { return xianArray_; }
    const std::vector<platform::Json>& shiArr() const { return shiArr_; }
    const std::vector<platform::Json>& xianArr() const { return xianArr_; }
    // The names of the last confirmed choice, joined without separators.
    const std::string& addressStr() const { return addressStr_; }

    const std::shared_ptr<platform::View>& darkView();
    const std::shared_ptr<platform::View>& backView();
    const std::shared_ptr<platform::PickerView>& pickerView();
    const std::shared_ptr<platform::Button>& cancelBtn();
    const std::shared_ptr<platform::Button>& DetermineBtn();
    const std::shared_ptr<platform::Label>& addressLb();

    // Slides the picker up in `view` and builds the panel.
    void showWithView(const std::shared_ptr<platform::View>& view);
    // Slides the picker 250 points down over 0.3 s, then removes it.
    void dismiss();
    // Confirm: stores addressStr, reports, dismisses.
    void determineBtnAction(platform::Button& sender);

    // The JSON value of the main bundle's resource of exactly that name; nothing when it is
    // missing or not JSON (logged).
    static std::optional<platform::Json> JsonObject(const std::string& fileName);

    // Wheels.
    int64_t numberOfComponents(platform::PickerView&) override { return 3; }
    int64_t numberOfRows(platform::PickerView&, int64_t component) override;
    std::optional<std::string> titleForRow(platform::PickerView&, int64_t row, int64_t component) override;
    std::shared_ptr<platform::View> viewForRow(platform::PickerView&, int64_t row, int64_t component,
                                               std::shared_ptr<platform::View> reusing) override;
    void didSelectRow(platform::PickerView&, int64_t row, int64_t component) override;

private:
    void initData();
    void initGesture();
    void initView(const std::shared_ptr<platform::View>& view);
    void showInView(const std::shared_ptr<platform::View>& view);
    const std::vector<platform::Json>* list(int64_t component) const;
    void fillCities(size_t province);
    void fillCounties(size_t city);
    void reportSelection();

    DetermineBlock determineBtnBlock_;
    std::vector<platform::Json> shengArray_, shiArray_, xianArray_, shiArr_, xianArr_;
    std::string addressStr_;
    std::shared_ptr<platform::View> darkView_, backView_;
    std::shared_ptr<platform::PickerView> pickerView_;
    std::shared_ptr<platform::Button> cancelBtn_, determineBtn_;
    std::shared_ptr<platform::Label> addressLb_;
};
