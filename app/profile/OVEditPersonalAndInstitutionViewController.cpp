/*
 * Shows a fetched certification in editable rows and posts the edited values again. viewDidLoad
 * builds the tables and the picker layer and must run before a record or category list arrives,
 * since both replies reload those views. Cells only mirror firstValues_ and secondValues_:
 * recordArrived fills these stores, cellForRow reads them and rowFieldChanged writes typed text
 * back. completeBtnAction checks the first store, builds the body from it and cataId_, and uses
 * spinner_ to hold off a second press. Callbacks hold the page weakly, so a late reply does
 * nothing once it is gone.
 */
#include "app/profile/OVEditPersonalAndInstitutionViewController.h"

#include "app/common/OVNavigationController.h"
#include "app/common/PageRoot.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/profile/CertificationForm.h"
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVPersonalAndInstutionCell.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kSecondFormTag = "profile";
// Rows count from 0, so these are the second and third rows of either type.
constexpr int kSecondFormCategoryRow = 1;
constexpr int kSecondFormAreaRow = 2;
// The larger of the two row counts; a person's five rows leave the last entry of a store unused.
constexpr int kSecondFormRows = 6;

using SecondForm = OVEditPersonalAndInstitutionViewController;

// Runs `action` on the page when it still lives.
template <class Action>
auto onSecondForm(std::weak_ptr<platform::ViewController> weak, Action action) {
    // The page owns its controls and they own their actions, so a strong capture here would form a
    // cycle and keep the page alive. The parameter pack accepts and drops whatever the caller
    // passes, so one wrapper fits buttons, fields, gestures and the footer.
    return [weak, action](auto&&...) {
        if (auto self = std::dynamic_pointer_cast<SecondForm>(weak.lock())) action(*self);
    };
}

}  // namespace

OVEditPersonalAndInstitutionViewController::~OVEditPersonalAndInstitutionViewController() {
    // Both layers are the window's children; neither outlives the page.
    if (blackBg_) blackBg_->removeFromSuperview();
    // registerView_ is weak, so this does nothing when no layer is up.
    removeDimming();
}

void OVEditPersonalAndInstitutionViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

bool OVEditPersonalAndInstitutionViewController::showsPerson() const {
    // False until a record has arrived, so code that depends on the real type has to run after
    // authinfoModel_ is set.
    return authinfoModel_ && authinfoModel_->authType == OVAuthinfoModel::kPerson;
}

void OVEditPersonalAndInstitutionViewController::viewDidLoad() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    setTitle("认证信息");
    const auto background = Extend::colorWithHexString("f8f8f8");
    view()->setBackgroundColor(background);
    auto page = orvi::common::pageOf(*this);
    page->setBackgroundColor(background);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The page holds this item through its navigation item, so the action may only hold the page
    // weakly.
    auto back = platform::backBarButtonItem([weak] {
        if (auto self = weak.lock()) PushVC::backLastView(*self);
    });
    if (auto button = platform::backItemButton(back)) button->setImage(platform::Image::named("返回-白"));
    navigationItem().setLeftBarButtonItem(back);

    personalTableView_ = makeTable(personalDoneBtn_);
    page->addSubview(personalTableView_);
    institutionTableView_ = makeTable(organizationDoneBtn_);
    page->addSubview(institutionTableView_);
    institutionTableView_->setHidden(true);

    dateSource_ = orvi::profile::certificationTitles(true);
    mechanismArr_ = orvi::profile::certificationTitles(false);
    pickviewArr_.clear();
    // Six empty entries make rows 0 to 5 writable before a record arrives; setRowText and
    // rowFieldChanged drop writes to a row outside the store.
    firstValues_.assign(kSecondFormRows, std::string());
    secondValues_.assign(kSecondFormRows, std::string());
    buildPickerLayer();
}

// Runs once for each table. The doneBtn reference is passed on to submitFooter, which ties each
// table's footer to its own button member.
std::shared_ptr<platform::TableView> OVEditPersonalAndInstitutionViewController::makeTable(
    std::shared_ptr<OVRedButton>& doneBtn) {
    const auto screen = platform::Screen::main().bounds().size;
    auto table = platform::TableView::create({0, 0, screen.width, screen.height - 44});
    table->separatorStyleNone = true;
    table->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    table->setDataSource(this);
    table->setDelegate(this);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    table->registerCell(OVPersonalAndInstutionCell::kReuseIdentifier, [weak] {
        auto cell = std::make_shared<OVPersonalAndInstutionCell>();
        platform::TextField* field = cell->rightL().get();
        // The raw pointer stays good while the action can run, because the field itself holds the
        // action; capturing the shared pointer would make the field own itself. EditingChanged
        // stores the text as it is typed, so a submission need not wait for the edit to end.
        field->addAction(onSecondForm(weak, [field](SecondForm& self) { self.rowFieldChanged(*field); }),
                         platform::ControlEventEditingChanged | platform::ControlEventEditingDidEnd);
        return cell;
    });
    orvi::profile::selectRowsOnTap(table);
    auto footer = orvi::profile::submitFooter(
        doneBtn, onSecondForm(weak, [](SecondForm& self) { self.completeBtnAction(); }));
    table->setTableFooterView(footer);
    return table;
}

void OVEditPersonalAndInstitutionViewController::buildPickerLayer() {
    auto window = orvi::common::applicationWindow();
    const auto screen = platform::Screen::main().bounds().size;
    // Without a window the screen's size is used, and the table's didSelectRow adds the layer
    // later, once there is a window to hold it.
    blackBg_ = platform::View::create(window ? window->bounds() : platform::Rect{{0, 0}, screen});
    blackBg_->setBackgroundColor(platform::Color::black().withAlpha(0.8));
    blackBg_->setIdentifier("pickerLayer");
    // The panel sits at the bottom edge: on a screen 667 high it starts at 667 - 275 = 392.
    whiteBg_ = platform::View::create({0, screen.height - kPanelHeight, screen.width, kPanelHeight});
    whiteBg_->setBackgroundColor(platform::Color::white());
    blackBg_->addSubview(whiteBg_);
    // Measured inside the panel: the wheel runs from 44 to 44 + 230 = 274, just within the height
    // of 275, and leaves the top to the buttons and the title.
    pickerView_ = platform::PickerView::create({0, 44, screen.width, 230});
    pickerView_->setDataSource(this);
    pickerView_->setDelegate(this);
    whiteBg_->addSubview(pickerView_);

    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    completeBtn_ = platform::Button::create();
    completeBtn_->setTitle(platform::localizedString("确定"));
    completeBtn_->setTitleColor(platform::Color::rgba(1, 59 / 255.0, 48 / 255.0));  // the system red
    completeBtn_->addAction(onSecondForm(weak, [](SecondForm& self) { self.didCompleteBtn(); }),
                            platform::ControlEventTouchUpInside);
    cancelBtn_ = platform::Button::create();
    cancelBtn_->setTitle(platform::localizedString("取消"));
    cancelBtn_->setTitleColor(Extend::colorWithHexString("666666"));
    cancelBtn_->addAction(onSecondForm(weak, [](SecondForm& self) { self.didClassLengthCancleBtn(); }),
                          platform::ControlEventTouchUpInside);
    pickerTitle_ = platform::Label::create();
    pickerTitle_->setText("主营类目");
    pickerTitle_->setTextColor(Extend::colorWithHexString("333333"));
    pickerTitle_->setFont(platform::Font::systemFont(18));
    whiteBg_->addSubview(completeBtn_);
    whiteBg_->addSubview(cancelBtn_);
    whiteBg_->addSubview(pickerTitle_);
    // The constraints below refer to whiteBg_, so they are made only after the three views have
    // been added to it.
    completeBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(whiteBg_).offset(15);
        make.right().equalTo(whiteBg_).offset(-20);
        make.height().equalTo(kPickerButtonHeight);
    });
    cancelBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(whiteBg_).offset(15);
        make.left().equalTo(whiteBg_).offset(20);
        make.height().equalTo(kPickerButtonHeight);
    });
    pickerTitle_->makeConstraints([&](platform::ConstraintMaker& make) {
        // The size is measured once, here, so the title's text and font have to be set before this
        // point. A text changed later would keep the old size.
        make.size().equalTo(pickerTitle_->sizeThatFits({screen.width, screen.height}));
        make.centerX().equalTo(whiteBg_);
        make.centerY().equalTo(cancelBtn_);
    });
    if (window) window->addSubview(blackBg_);
    blackBg_->setHidden(true);
}

void OVEditPersonalAndInstitutionViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    dressBar();
}

void OVEditPersonalAndInstitutionViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    dressBar();
}

void OVEditPersonalAndInstitutionViewController::dressBar() {
    auto nav = navigationController();
    // Outside a stack there is no bar to dress; the call from viewDidAppear then does the work.
    if (!nav) return;
    // Shown also when the page was set up before it joined a stack.
    if (nav->isNavigationBarHidden()) nav->setNavigationBarHidden(false, false);
    // Style 1 lasts until viewWillDisappear sets 0 again; the bar picture below is likewise undone
    // there by resetNavColor.
    if (auto ov = std::dynamic_pointer_cast<OVNavigationController>(nav)) ov->changeStatusStyle(1);
    navBackgroundImage::setNavBackgroundImage(*this, platform::Image::named("title"));
}

void OVEditPersonalAndInstitutionViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    // A page that goes leaves no dimming over the next one.
    if (auto& v = viewIfLoaded()) v->endEditing(true);
    // Ending the edit does not take the layer away by itself, since no handler here removes it at
    // that moment.
    removeDimming();
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(0);
    navBackgroundImage::resetNavColor(*this);
}

// ---- Rows ----------------------------------------------------------------------------------------

const std::string& OVEditPersonalAndInstitutionViewController::rowText(bool firstTable, int row) const {
    // The result is a reference, so a row outside the store needs a string that outlives the call.
    static const std::string kNone;
    const auto& values = firstTable ? firstValues_ : secondValues_;
    return row >= 0 && row < int(values.size()) ? values[size_t(row)] : kNone;
}

void OVEditPersonalAndInstitutionViewController::setRowText(bool firstTable, int row, std::string text) {
    auto& values = firstTable ? firstValues_ : secondValues_;
    if (row < 0 || row >= int(values.size())) return;
    // The store is written before the cell is looked up. A row with no cell on screen gets its
    // text from cellForRow when it scrolls into view.
    values[size_t(row)] = text;
    auto& table = firstTable ? personalTableView_ : institutionTableView_;
    if (!table) return;
    if (auto cell = std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(table->cellForRow({0, row})))
        cell->rightL()->setText(text);
}

void OVEditPersonalAndInstitutionViewController::rowFieldChanged(platform::TextField& field) {
    // The table is found from the field's place in the view tree and the row from the tag set in
    // cellForRow. A field that is not inside the first table counts as the second's.
    const bool first = personalTableView_ && field.isDescendantOf(personalTableView_.get());
    auto& values = first ? firstValues_ : secondValues_;
    const int row = int(field.tag());
    if (row >= 0 && row < int(values.size())) values[size_t(row)] = field.text();
}

int64_t OVEditPersonalAndInstitutionViewController::numberOfRows(platform::TableView&, int64_t) {
    // The record decides the count, not the table that asks: both tables have five rows for a
    // person and six otherwise.
    return showsPerson() ? orvi::profile::CertificationForm::kPersonRows
                         : orvi::profile::CertificationForm::kInstitutionRows;
}

std::shared_ptr<platform::TableViewCell> OVEditPersonalAndInstitutionViewController::cellForRow(
    platform::TableView& table, platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(
        table.dequeueReusableCell(OVPersonalAndInstutionCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<OVPersonalAndInstutionCell>();
    const bool person = showsPerson();
    const int row = int(ip.row);
    const auto& titles = person ? dateSource_ : mechanismArr_;
    cell->leftL()->setText(row < int(titles.size()) ? titles[size_t(row)] : std::string());
    auto& field = *cell->rightL();
    // A reused cell still carries the state of its last row, so everything that depends on the row
    // is set anew. rowFieldChanged files typed text under this tag; a stale one would overwrite
    // another row's value.
    field.setTag(row);
    field.setIdentifier(orvi::profile::CertificationForm::rowKey(person, row));
    field.setPlaceholder("");
    // Titles follow the record's type, but values follow the table that asks, so each table shows
    // its own store.
    field.setText(rowText(&table == personalTableView_.get(), row));
    // With touches off, a tap on the category field selects the row and reaches didSelectRow
    // instead of opening the keyboard. The setting must also be turned on again when a reused cell
    // moves to an editable row.
    field.setUserInteractionEnabled(row != kSecondFormCategoryRow && row != kSecondFormAreaRow);
    field.setDelegate(this);
    return cell;
}

void OVEditPersonalAndInstitutionViewController::didSelectRow(platform::TableView&, platform::IndexPath ip) {
    if (ip.row == kSecondFormCategoryRow && blackBg_) {
        // The layer may have been built without a window, or the application's window may have
        // changed since. It is then resized and moved to the current one; otherwise unhiding it is
        // enough.
        if (auto window = orvi::common::applicationWindow(); window && blackBg_->superview() != window) {
            blackBg_->setFrame(window->bounds());
            window->addSubview(blackBg_);
        }
        blackBg_->setHidden(false);
    }
}

void OVEditPersonalAndInstitutionViewController::changeLocaleStrAction(const std::string& area) {
    setRowText(item_ != 0, kSecondFormAreaRow, area);
}

// ---- Loads ---------------------------------------------------------------------------------------

std::shared_ptr<platform::ProgressHUD> OVEditPersonalAndInstitutionViewController::showSpinner() {
    auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    // Held weakly, so a spinner that has gone reads as none and completeBtnAction accepts a press
    // again.
    spinner_ = hud;
    return hud;
}

void OVEditPersonalAndInstitutionViewController::cataLogData() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    fetchAuthinfo(view(), [weak](OVAuthinfoModel record) {
        if (auto self = std::dynamic_pointer_cast<SecondForm>(weak.lock()))
            self->recordArrived(std::move(record));
    });
}

void OVEditPersonalAndInstitutionViewController::recordArrived(OVAuthinfoModel record) {
    // Stored first because showsPerson reads it: asked earlier, it would answer for the previous
    // record, or for none.
    authinfoModel_ = std::move(record);
    auto values = authinfoModel_->rowValues(showsPerson());
    // A person's five values grow to six with an empty last one, so both stores keep the size that
    // viewDidLoad gave them.
    values.resize(kSecondFormRows);
    firstValues_ = values;
    secondValues_ = values;
    // Both tables: the first is the one on screen whatever the record's type.
    personalTableView_->reloadData();
    institutionTableView_->reloadData();
}

void OVEditPersonalAndInstitutionViewController::catalogQueryData() {
    // This spinner is not put into spinner_, so loading the categories does not block a
    // submission.
    std::weak_ptr<platform::ProgressHUD> hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json::object(), OVOutdoorApiManager::shareInstance().allcategory(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            auto self = std::dynamic_pointer_cast<SecondForm>(weak.lock());
            if (!self) return;
            if (!reply) {
                platform::logWarn(kSecondFormTag, "categories: {}",
                                  error ? error->description : std::string("refused"));
                return;
            }
            // Entries are added behind those already listed, and only viewDidLoad clears the list,
            // so the load is meant to run once per page.
            for (auto& category : OVCatalogQueryModel::listFromReply(*reply))
                self->pickviewArr_.push_back(std::move(category));
            self->pickerView_->reloadAllComponents();
        },
        OVBasePost::endingWait([hud] {
            if (auto h = hud.lock()) h->hideAnimated(true);
        }));
}

// ---- Picker --------------------------------------------------------------------------------------

int64_t OVEditPersonalAndInstitutionViewController::numberOfRows(platform::PickerView&, int64_t) {
    return int64_t(pickviewArr_.size());
}

std::optional<std::string> OVEditPersonalAndInstitutionViewController::titleForRow(platform::PickerView&,
                                                                                   int64_t row, int64_t) {
    if (row < 0 || row >= int64_t(pickviewArr_.size())) return std::nullopt;
    return pickviewArr_[size_t(row)].categoryInfo;
}

void OVEditPersonalAndInstitutionViewController::didSelectRow(platform::PickerView&, int64_t row, int64_t) {
    // With an empty list no row passes this check, and cataId_ stays as it was.
    if (row < 0 || row >= int64_t(pickviewArr_.size())) return;
    const auto& category = pickviewArr_[size_t(row)];
    setRowText(showsPerson(), kSecondFormCategoryRow, category.categoryInfo);
    // getInfo sends this id; the category's name never enters the body.
    cataId_ = category.categoryId;
}

void OVEditPersonalAndInstitutionViewController::didCompleteBtn() {
    // Hiding is all that is left to do: the wheel's didSelectRow has already stored the choice.
    if (blackBg_) blackBg_->setHidden(true);
}

void OVEditPersonalAndInstitutionViewController::didClassLengthCancleBtn() {
    if (blackBg_) blackBg_->setHidden(true);
}

// ---- Dimming -------------------------------------------------------------------------------------

void OVEditPersonalAndInstitutionViewController::textFieldDidBeginEditing(platform::TextField&) {
    // Moving straight from one field to the next begins editing again; the layer already up is
    // kept, so layers do not pile up.
    if (registerView_.lock()) return;
    auto window = orvi::common::applicationWindow();
    if (!window) return;
    const auto screen = platform::Screen::main().bounds().size;
    // The layer stops 275 above the bottom edge: on a screen 667 high it covers the top 392.
    auto dimming = platform::View::create({0, 0, screen.width, screen.height - kPanelHeight});
    dimming->setIdentifier("registerView");
    dimming->setBackgroundColor(platform::Color::black().withAlpha(0.5));
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    dimming->addGestureRecognizer(platform::TapGestureRecognizer::create(
        onSecondForm(weak, [](SecondForm& self) { self.tapAction(); })));
    window->addSubview(dimming);
    // Once this function returns, the page has only this weak reference and the window keeps the
    // layer alive. Taking it off the window is therefore enough to let it go.
    registerView_ = dimming;
}

void OVEditPersonalAndInstitutionViewController::tapAction() {
    // The edit ends first, so that EditingDidEnd passes the field's last text to rowFieldChanged.
    // viewIfLoaded avoids building a view just for this.
    if (auto& v = viewIfLoaded()) v->endEditing(true);
    removeDimming();
}

void OVEditPersonalAndInstitutionViewController::removeDimming() {
    if (auto dimming = registerView_.lock()) dimming->removeFromSuperview();
    registerView_.reset();
}

// ---- Check and submission ------------------------------------------------------------------------

bool OVEditPersonalAndInstitutionViewController::checkInfo() const {
    const bool person = showsPerson();
    const auto& titles = person ? dateSource_ : mechanismArr_;
    // Stored values are compared, not cells, so rows scrolled off the screen count too.
    for (size_t row = 0; row < titles.size(); ++row)
        if (rowText(true, int(row)) == titles[row]) return false;
    return true;
}

platform::Json OVEditPersonalAndInstitutionViewController::getInfo() const {
    const bool person = showsPerson();
    platform::Json body = platform::Json::object();
    body["auth_type"] = person ? 1 : 2;
    // The count has to fit auth_type. A person's rows 0 to 4 give four texts and category_id; an
    // institution's rows 0 to 5 give five texts and category_id.
    const int rows = person ? orvi::profile::CertificationForm::kPersonRows
                            : orvi::profile::CertificationForm::kInstitutionRows;
    for (int row = 0; row < rows; ++row) {
        if (row == kSecondFormCategoryRow)
            body["category_id"] = cataId_;
        else
            body[orvi::profile::CertificationForm::rowKey(person, row)] = rowText(true, row);
    }
    return body;
}

void OVEditPersonalAndInstitutionViewController::completeBtnAction() {
    // spinner_ serves as the lock: showSpinner sets it below, and a press while it is alive is
    // dropped. A failed check returns before the spinner goes up, so the form stays ready for
    // another press.
    if (spinner_.lock()) return;  // one submission at a time
    if (!checkInfo()) {
        PushVC::showMBProgressHUD(*this, "请填写未填项");
        return;
    }
    showSpinner();
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        getInfo(), OVOutdoorApiManager::shareInstance().usercenterauthReauth(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            if (auto self = std::dynamic_pointer_cast<SecondForm>(weak.lock())) self->submitted(reply, error);
        },
        OVBasePost::endingWait([weak] {
            // Also after a reply the request layer keeps to itself: the form takes a new press.
            if (auto self = std::dynamic_pointer_cast<SecondForm>(weak.lock())) {
                // submitted may already have hidden the spinner; the lock is then empty and
                // nothing happens twice.
                if (auto hud = self->spinner_.lock()) hud->hideAnimated(true);
                self->spinner_.reset();
            }
        }));
}

void OVEditPersonalAndInstitutionViewController::submitted(const std::optional<platform::Json>& reply,
                                                           const std::optional<platform::NetError>& error) {
    // This comes before the result is looked at, so each way out below leaves the form ready for a
    // new press.
    if (auto hud = spinner_.lock()) hud->hideAnimated(true);
    spinner_.reset();
    // A failed or unaccepted submission is only logged. The page stays open with its stores
    // unchanged, so the user can press again without retyping.
    if (!reply) {
        platform::logWarn(kSecondFormTag, "re-certification: {}",
                          error ? error->description : std::string("refused"));
        return;
    }
    // Only an accepted reply opens the under-review page (D12): the request layer also passes on
    // 2 and 200002.
    if (!orvi::isAccepted(reply)) {
        platform::logWarn(kSecondFormTag, "re-certification not accepted: {}", reply->dump());
        return;
    }
    PushVC::pushVC(*this, std::make_shared<OVAuditViewController>());
}
