// The bottom pop-up in which the user picks the main business category: a white panel 275 high
// (tag 9999) with "取消", the title "主营类目", "确定", a rule and a one-column wheel 216 high.
// Showing it loads the category list from the service (a loading indicator on the pop-up's
// container meanwhile); the first category is chosen once the list arrives. Every row the wheel
// settles on is reported through cataIdBlock; "确定" hands the chosen category (nothing while
// the list is empty) to TrueBtnBlock and closes; "取消" only closes. The dimmed area takes no
// taps. Made for one showing.
#pragma once

#include "app/profile/OVCatalogQueryModel.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OVPopPickerView : public OVPopShadowView,
                        public platform::PickerViewDataSource,
                        public platform::PickerViewDelegate {
public:
    static constexpr double kPanelHeight = 275;
    static constexpr double kWheelHeight = 216;

    using CataIdBlock = std::function<void(int32_t categoryId, const OVCatalogQueryModel& category)>;
    using TrueBtnBlock = std::function<void(const std::optional<OVCatalogQueryModel>& category)>;

    static std::shared_ptr<OVPopPickerView> create() { return std::make_shared<OVPopPickerView>(); }
    OVPopPickerView();
    std::string className() const override { return "OVPopPickerView"; }

    void setCataIdBlock(CataIdBlock block) { cataIdBlock_ = std::move(block); }
    void setTrueBtnBlock(TrueBtnBlock block) { trueBtnBlock_ = std::move(block); }

    const std::vector<OVCatalogQueryModel>& pickviewArr() const { return pickviewArr_; }
    const std::optional<OVCatalogQueryModel>& selectModel() const { return selectModel_; }

    const std::shared_ptr<platform::View>& backBg();
    const std::shared_ptr<platform::PickerView>& pickerView();
    const std::shared_ptr<OVButton>& cancleBtn();
    const std::shared_ptr<OVButton>& trueBtn();
    const std::shared_ptr<platform::Label>& betweenLabel();
    const std::shared_ptr<platform::View>& lineView();
    // The loading indicator while the list loads (nothing before or after).
    std::shared_ptr<platform::ProgressHUD> loadingHUD() const { return hud_.lock(); }

    // Loads the list: the indicator on the container, the POST, then the wheel.
    void catalogQueryData();
    void didCancleBtn();
    void didTrueBtn();
    // Closing takes the loading indicator away too.
    void hidden() override;

    void subViewLayout() override;
    void changeLayoutAnimate() override;

    int64_t numberOfComponents(platform::PickerView&) override { return 1; }
    int64_t numberOfRows(platform::PickerView&, int64_t) override { return int64_t(pickviewArr_.size()); }
    std::optional<std::string> titleForRow(platform::PickerView&, int64_t row, int64_t) override;
    void didSelectRow(platform::PickerView&, int64_t row, int64_t) override;

private:
    void loaded(std::vector<OVCatalogQueryModel> list);
    void hideLoading();

    CataIdBlock cataIdBlock_;
    TrueBtnBlock trueBtnBlock_;
    std::vector<OVCatalogQueryModel> pickviewArr_;
    std::optional<OVCatalogQueryModel> selectModel_;
    std::shared_ptr<platform::View> backBg_, lineView_;
    std::shared_ptr<platform::PickerView> pickerView_;
    std::shared_ptr<OVButton> cancleBtn_, trueBtn_;
    std::shared_ptr<platform::Label> betweenLabel_;
    std::weak_ptr<platform::ProgressHUD> hud_;
};
