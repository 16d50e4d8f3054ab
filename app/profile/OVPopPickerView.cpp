/*
 * Shows a category wheel fed by a network request and hands the choice to two callbacks. The
 * constructor assembles the view tree; subViewLayout starts the request and lays out the panel;
 * loaded() replaces pickviewArr_, picks the first entry and refreshes the wheel. From then on the
 * wheel reads its rows out of pickviewArr_, didSelectRow moves selectModel_ along, and didTrueBtn
 * passes that value on before closing. The object must be held by a shared_ptr when the request
 * starts.
 */
#include "app/profile/OVPopPickerView.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"

OVPopPickerView::OVPopPickerView() {
    // Only the two buttons close this pop-up.
    setShadowTap(false);
    addSubview(backBg());
    backBg()->addSubview(pickerView());
    backBg()->addSubview(cancleBtn());
    backBg()->addSubview(trueBtn());
    backBg()->addSubview(betweenLabel());
    backBg()->addSubview(lineView());
}

const std::shared_ptr<platform::View>& OVPopPickerView::backBg() {
    if (!backBg_) {
        backBg_ = platform::View::create();
        backBg_->setBackgroundColor(Extend::colorWithHexString("FFFFFF"));
        backBg_->setTag(kContentBoxTag);
    }
    return backBg_;
}

const std::shared_ptr<platform::PickerView>& OVPopPickerView::pickerView() {
    if (!pickerView_) {
        pickerView_ = platform::PickerView::create();
        pickerView_->setDataSource(this);
        pickerView_->setDelegate(this);
    }
    return pickerView_;
}

namespace {
std::shared_ptr<OVButton> pickerButton(const char* key, const char* colour, std::function<void()> action) {
    auto button = OVButton::initWithTarget([action = std::move(action)](platform::Control&) { action(); });
    button->setTitle(platform::localizedString(key));
    button->setTitleColor(Extend::colorWithHexString(colour));
    button->titleLabel()->setFont(platform::Font::systemFont(14));
    return button;
}
}  // namespace

const std::shared_ptr<OVButton>& OVPopPickerView::cancleBtn() {
    if (!cancleBtn_) {
        // The constructor calls this getter at a time when shared_from_this() cannot be used yet;
        // the callback therefore holds ref() and tests it before touching this.
        platform::ViewRef alive = ref();
        cancleBtn_ = pickerButton("取消", "666666", [alive, this] {
            if (alive) didCancleBtn();
        });
    }
    return cancleBtn_;
}

const std::shared_ptr<OVButton>& OVPopPickerView::trueBtn() {
    if (!trueBtn_) {
        platform::ViewRef alive = ref();
        trueBtn_ = pickerButton("确定", "CD3131", [alive, this] {
            if (alive) didTrueBtn();
        });
    }
    return trueBtn_;
}

const std::shared_ptr<platform::Label>& OVPopPickerView::betweenLabel() {
    if (!betweenLabel_) {
        betweenLabel_ = platform::Label::create();
        betweenLabel_->setText(platform::localizedString("主营类目"));
        betweenLabel_->setTextColor(Extend::colorWithHexString("333333"));
        betweenLabel_->setFont(platform::Font::systemFont(18));
        betweenLabel_->setTextAlignment(platform::TextAlignment::Center);
    }
    return betweenLabel_;
}

const std::shared_ptr<platform::View>& OVPopPickerView::lineView() {
    if (!lineView_) {
        lineView_ = platform::View::create();
        lineView_->setBackgroundColor(Extend::colorWithHexString("E7E7E7"));
    }
    return lineView_;
}

void OVPopPickerView::subViewLayout() {
    // Each layout call starts a request. The superview has to be set by now, or the list loads
    // without an indicator.
    catalogQueryData();
    auto panel = backBg();
    panel->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(*this);
        make.height().equalTo(kPanelHeight);
    });
    cancleBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{44, 44});
        make.left().equalTo(panel).offset(8);
        make.top().equalTo(panel);
    });
    trueBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{44, 44});
        make.right().equalTo(panel).offset(-8);
        make.centerY().equalTo(cancleBtn());
    });
    betweenLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{100, 20});
        make.centerX().equalTo(panel);
        make.centerY().equalTo(trueBtn());
    });
    lineView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.height().equalTo(1);
        make.width().equalTo(panel);
        make.left().equalTo(panel);
        make.top().equalTo(panel).offset(44);
    });
    // The rule covers 44 to 45 from the panel's top and the wheel starts at 275 - 216 = 59, which
    // leaves 14 points between them.
    pickerView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().bottom().equalTo(panel);
        make.height().equalTo(kWheelHeight);
    });
}

void OVPopPickerView::changeLayoutAnimate() {
    // Stretches the whole pop-up over its container; without a superview nothing is constrained.
    if (auto container = superview())
        makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}

void OVPopPickerView::catalogQueryData() {
    if (auto container = superview()) hud_ = platform::ProgressHUD::showHUDAddedTo(container, true);
    // The reply keeps the pop-up alive until it has run.
    auto self = std::static_pointer_cast<OVPopPickerView>(shared_from_this());
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json::object(), OVOutdoorApiManager::shareInstance().allcategory(),
        [self](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            // No reply and no error is logged as a refusal. The list stays as it was, so after a
            // failed first load "确定" hands over an empty choice.
            if (!reply) {
                platform::logWarn("profile", "categories: {}",
                                  error ? error->description : std::string("refused"));
                return;
            }
            self->loaded(OVCatalogQueryModel::listFromReply(*reply));
        },
        OVBasePost::endingWait([self] { self->hideLoading(); }));
}

void OVPopPickerView::loaded(std::vector<OVCatalogQueryModel> list) {
    pickviewArr_ = std::move(list);
    // Choosing the first entry here lets "确定" return a category even if the wheel is never moved;
    // an empty list clears the choice. This method does not call cataIdBlock_ itself.
    selectModel_ = pickviewArr_.empty() ? std::nullopt : std::optional(pickviewArr_.front());
    // The wheel has to learn the new row count before a row is selected.
    pickerView()->reloadAllComponents();
    if (!pickviewArr_.empty()) pickerView()->selectRow(0, 0, false);
}

void OVPopPickerView::hideLoading() {
    // Both the endingWait callback and hidden() come here; hud_ is weak and is reset by the first
    // call, so the second finds nothing to hide.
    if (auto hud = hud_.lock()) hud->hideAnimated(true);
    hud_.reset();
}

std::optional<std::string> OVPopPickerView::titleForRow(platform::PickerView&, int64_t row, int64_t) {
    if (row < 0 || row >= int64_t(pickviewArr_.size())) return std::nullopt;
    return pickviewArr_[size_t(row)].categoryInfo;
}

void OVPopPickerView::didSelectRow(platform::PickerView&, int64_t row, int64_t) {
    if (row < 0 || row >= int64_t(pickviewArr_.size())) return;
    selectModel_ = pickviewArr_[size_t(row)];
    // Reports the row as soon as it is selected, before "确定"; a later "取消" does not withdraw it.
    if (cataIdBlock_) cataIdBlock_(selectModel_->categoryId, *selectModel_);
}

void OVPopPickerView::didCancleBtn() {
    hidden();
}

void OVPopPickerView::didTrueBtn() {
    // The block runs before the pop-up closes; selectModel_ is empty until a list with entries has
    // arrived, so the receiver must accept an empty value.
    if (trueBtnBlock_) trueBtnBlock_(selectModel_);
    hidden();
}

void OVPopPickerView::hidden() {
    // This does not stop a running request: its reply closure still owns the object and may fill
    // the list after closing.
    hideLoading();
    OVPopShadowView::hidden();
}
