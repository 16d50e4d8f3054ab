// The certification edit form: the stored certification (fetched when the view loads) in the
// person rows (authType 1) or the institution rows (any other type), without prompts, under the
// title "认证信息"; the user corrects the rows and submits again. The form keeps a category of its
// own, made from the record; without a record the category row stays empty and nothing can be
// submitted.
#pragma once

#include "app/profile/CertificationForm.h"
#include "app/profile/OVAuthinfoModel.h"

#include <optional>
#include <string>

class OVEditPerAndinsViewController : public orvi::profile::CertificationForm {
public:
    std::string className() const override { return "OVEditPerAndinsViewController"; }
    void viewDidLoad() override;

    const std::optional<OVAuthinfoModel>& authinfoModel() const { return authinfoModel_; }
    bool showsPerson() const override {
        return authinfoModel_ && authinfoModel_->authType == OVAuthinfoModel::kPerson;
    }

    // The record fetch (with its progress HUD over the form).
    void cataLogData();
    // The record: kept, the form's category made from it, the rows filled, its table shown.
    void recordArrived(OVAuthinfoModel record);

protected:
    std::optional<std::string> promptFor(bool, int) const override { return std::nullopt; }
    std::string confirmCategory(bool person, const std::optional<OVCatalogQueryModel>& category) override;

private:
    std::optional<OVAuthinfoModel> authinfoModel_;
};
