/*
 * Fills the certification form from the stored record and keeps a separate category for each side.
 * viewDidLoad starts the fetch, then sets up the rows and tables. The reply reaches recordArrived
 * through a weak reference, so a closed form ignores it. Later category picks go through
 * confirmCategory.
 */
#include "app/profile/OVEditPerAndinsViewController.h"

#include "app/common/PageRoot.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/NavigationController.h"

void OVEditPerAndinsViewController::viewDidLoad() {
    setTitle(platform::localizedString("认证信息"));
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    orvi::common::pageOf(*this)->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    addWhiteBackButton();
    cataLogData();
    initTableViewData();
    tableviewUI();
    showPersonalTable(false);
    addHintLabel();
}

void OVEditPerAndinsViewController::cataLogData() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    fetchAuthinfo(view(), [weak](OVAuthinfoModel record) {
        if (auto self = std::dynamic_pointer_cast<OVEditPerAndinsViewController>(weak.lock()))
            self->recordArrived(std::move(record));
    });
}

void OVEditPerAndinsViewController::recordArrived(OVAuthinfoModel record) {
    // Both sides show the record's category until one of them picks another.
    heldCategory(true) = heldCategory(false) = OVCatalogQueryModel{record.categoryId, record.categoryName};
    const auto person = record.rowValues(true), institution = record.rowValues(false);
    for (int row = 0; row < kPersonRows; ++row) setRowText(true, row, person[size_t(row)]);
    for (int row = 0; row < kInstitutionRows; ++row) setRowText(false, row, institution[size_t(row)]);
    // The rows are read out above because this move empties the record. showsPerson reads
    // authinfoModel_, so the table can only be chosen afterwards.
    authinfoModel_ = std::move(record);
    showPersonalTable(showsPerson());
}

std::string OVEditPerAndinsViewController::confirmCategory(
    bool person, const std::optional<OVCatalogQueryModel>& category) {
    // Without a record there is no category of the form's own to copy into.
    auto& held = heldCategory(person);
    if (!held) return {};
    // No picked category clears the held one to id 0 and an empty text, which is also returned as
    // the row's text.
    held->categoryId = category ? category->categoryId : 0;
    held->categoryInfo = category ? category->categoryInfo : std::string();
    return held->categoryInfo;
}
