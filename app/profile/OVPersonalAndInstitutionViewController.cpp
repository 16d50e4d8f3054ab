/*
 * Runs a certification form that swaps between institution and person rows. viewDidLoad builds the
 * switch, fills the prompt arrays, builds the table and shows the institution side; the switch
 * callback later changes item_, which showsPerson() reports, and asks for the other table. The
 * protected overrides supply prompts, keep the confirmed category and decide whether a field may
 * be typed in. dressBar places the switch in the navigation bar, and viewWillDisappear takes it
 * out so that it does not stay behind for another screen.
 */
#include "app/profile/OVPersonalAndInstitutionViewController.h"

#include "app/common/PageRoot.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/NavigationController.h"

void OVPersonalAndInstitutionViewController::viewDidLoad() {
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    orvi::common::pageOf(*this)->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    addWhiteBackButton();
    // The controller owns the switch and the switch holds this callback, so a strong pointer here
    // would keep both alive forever.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    switchBtn_ = HomeSwith3View::create(
        [weak](int64_t index) {
            auto self = std::dynamic_pointer_cast<OVPersonalAndInstitutionViewController>(weak.lock());
            if (!self) return;
            self->item_ = index != 0 ? 1 : 0;
            self->showPersonalTable(index != 0);
        },
        {platform::localizedString("机构认证"), platform::localizedString("个人认证")});
    switchBtn_->setBounds({0, 0, 180, 30});
    initTableViewData();
    tableviewUI();
    item_ = 0;
    showPersonalTable(false);
    addHintLabel();
}

void OVPersonalAndInstitutionViewController::initTableViewData() {
    CertificationForm::initTableViewData();
    dateArr_.clear();
    mechanismRightArr_.clear();
    for (const char* prompt :
         {"请输入联系人姓名", "请选择主营类目", "请选择所在地区", "请输入手机号码", "请填写联系人邮箱"})
        dateArr_.push_back(platform::localizedString(prompt));
    // This copy takes the chosen area later, while dateArr_ keeps the original prompts; running
    // this method again drops that area.
    mutableDateArr_ = dateArr_;
    for (const char* prompt : {"请输入机构名称", "请选择主营类目", "请选择所在区市", "请输入联系人姓名",
                               "请输入手机号码", "请填写联系人邮箱"})
        mechanismRightArr_.push_back(platform::localizedString(prompt));
}

void OVPersonalAndInstitutionViewController::placeSwitch() {
    auto nav = navigationController();
    if (!nav || !switchBtn_) return;
    auto bar = nav->navigationBar();
    // The bar's centre as its superview measures it, less the status bar's height, is the bar's
    // own middle on the phones this was made for.
    const platform::Rect frame = bar->frame();
    const double offset = orvi::common::isNotchDevice() ? 44 : 20;
    // For a bar 44 high starting at y 20, midY is 42 and 42 - 20 gives 22, half the bar's height.
    switchBtn_->setCenter({frame.midX(), frame.midY() - offset});
    if (switchBtn_->superview() != bar) bar->addSubview(switchBtn_);
}

void OVPersonalAndInstitutionViewController::dressBar() {
    CertificationForm::dressBar();
    placeSwitch();
}

void OVPersonalAndInstitutionViewController::viewWillDisappear(bool animated) {
    CertificationForm::viewWillDisappear(animated);
    if (switchBtn_) switchBtn_->removeFromSuperview();
}

std::optional<std::string> OVPersonalAndInstitutionViewController::promptFor(bool person, int row) const {
    const auto& prompts = person ? mutableDateArr_ : mechanismRightArr_;
    // The signed check comes before the cast, or row -1 would turn into a huge index. Row 5 exists
    // for the institution (six prompts) but not for the person (five).
    if (row < 0 || row >= int(prompts.size())) return std::nullopt;
    return prompts[size_t(row)];
}

std::string OVPersonalAndInstitutionViewController::confirmCategory(
    bool person, const std::optional<OVCatalogQueryModel>& category) {
    heldCategory(person) = category;
    return category ? category->categoryInfo : std::string();
}

void OVPersonalAndInstitutionViewController::changeLocaleStrAction(const std::string& area) {
    CertificationForm::changeLocaleStrAction(area);
    // Index 2 is the area row in initTableViewData's order; the size check covers a call made
    // before the array is filled.
    if (mutableDateArr_.size() > 2) mutableDateArr_[2] = area;
}

bool OVPersonalAndInstitutionViewController::fieldMayBeginEditing(platform::TextField& field) {
    const std::string prompt = field.placeholder();
    if (prompt == platform::localizedString("请选择主营类目") ||
        prompt == platform::localizedString("请选择所在区市")) {
        field.resignFirstResponder();
        return false;
    }
    return true;
}
