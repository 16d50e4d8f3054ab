// The first certification form: a switch in the navigation bar ("机构认证" | "个人认证") chooses
// the institution rows (the default) or the person rows; each row shows its prompt until filled.
// The switch stands in the bar whenever the form is on screen.
#pragma once

#include "app/profile/CertificationForm.h"
#include "ui/controls/HomeSwith3View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OVPersonalAndInstitutionViewController : public orvi::profile::CertificationForm {
public:
    std::string className() const override { return "OVPersonalAndInstitutionViewController"; }
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // 0 institution, 1 person.
    int32_t item() const { return item_; }
    bool showsPerson() const override { return item_ == 1; }
    const std::shared_ptr<HomeSwith3View>& switchBtn() const { return switchBtn_; }
    const std::vector<std::string>& dateArr() const { return dateArr_; }
    const std::vector<std::string>& mutableDateArr() const { return mutableDateArr_; }
    const std::vector<std::string>& mechanismRightArr() const { return mechanismRightArr_; }

    void initTableViewData();
    // Also makes the area the person table's area prompt.
    void changeLocaleStrAction(const std::string& area) override;

protected:
    std::optional<std::string> promptFor(bool person, int row) const override;
    std::string confirmCategory(bool person, const std::optional<OVCatalogQueryModel>& category) override;
    bool fieldMayBeginEditing(platform::TextField& field) override;
    // Also puts the switch into the bar.
    void dressBar() override;

private:
    // Puts the switch into the navigation bar: its centre is the bar's centre (in the bar's
    // superview) moved up by 44 on a notch device, by 20 on another.
    void placeSwitch();

    int32_t item_ = 0;
    std::shared_ptr<HomeSwith3View> switchBtn_;
    std::vector<std::string> dateArr_, mutableDateArr_, mechanismRightArr_;
};
