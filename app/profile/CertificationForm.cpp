/*
 * Keeps a two-sided certification form and turns it into one request. Typing reaches the value
 * arrays through the fields' editing events, and a tap on a picker row reaches them through the
 * table's row selection and a picker's callback. Cells, the check and the request body then read
 * from those arrays, never from the cells. The subclass says through showsPerson() which side is
 * live, and most steps ask it anew. tableviewUI() has to run before showPersonalTable(), which
 * uses both tables unchecked, and initTableViewData() before rows are drawn, or their titles stay
 * blank.
 */
#include "app/profile/CertificationForm.h"

#include "app/common/PageRoot.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVPopPickerView.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/RequestTimings.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "sdk/OrviSDKManager.h"
#include "ui/popups/RegionPickView.h"

namespace orvi::profile {

namespace {

constexpr const char* kProfileTag = "profile";
constexpr int kCategoryRow = 1;
constexpr int kAreaRow = 2;

// The index is the row, so this order must match certificationTitles(), kCategoryRow, kAreaRow,
// phoneRow() and emailRow(). Row 3, for example, is "phone_num" here but "contact_name" in the
// institution's list. Moving one entry alone would send a value under another row's key.
constexpr std::array<const char*, CertificationForm::kPersonRows> kPersonKeys{"contact_name", "category_id",
                                                                              "area", "phone_num", "email"};
constexpr std::array<const char*, CertificationForm::kInstitutionRows> kInstitutionKeys{
    "organization_name", "category_id", "area", "contact_name", "phone_num", "email"};

// The institution table has a contact name at row 3, which pushes its phone and email one row
// further down than the person's.
int phoneRow(bool person) {
    return person ? 3 : 4;
}
int emailRow(bool person) {
    return person ? 4 : 5;
}

}  // namespace

// The overlay hangs on the application window, not in the form's view, so it would stay there
// catching touches after the form is gone.
CertificationForm::~CertificationForm() {
    removeOverlay();
}

void CertificationForm::loadView() {
    common::loadPageRootView(*this);
}

// The range is tested before the cast, since a row of -1 would turn into a huge size_t. An unknown
// row gives "" and not null, so the result can go straight into a string or a JSON key.
const char* CertificationForm::rowKey(bool person, int row) {
    if (person) return row >= 0 && row < kPersonRows ? kPersonKeys[size_t(row)] : "";
    return row >= 0 && row < kInstitutionRows ? kInstitutionKeys[size_t(row)] : "";
}

const std::string& CertificationForm::rowText(bool person, int row) const {
    // The method returns a reference, so the empty answer for an unknown row needs an object that
    // outlives the call.
    static const std::string kNone;
    if (person) return row >= 0 && row < kPersonRows ? personValues_[size_t(row)] : kNone;
    return row >= 0 && row < kInstitutionRows ? institutionValues_[size_t(row)] : kNone;
}

// Stores the value first and then refreshes the cell if the table has one for the row. Otherwise
// cellForRow() picks the stored text up when the row is next drawn.
void CertificationForm::setRowText(bool person, int row, std::string text) {
    if (row < 0 || row >= (person ? kPersonRows : kInstitutionRows)) return;
    (person ? personValues_[size_t(row)] : institutionValues_[size_t(row)]) = text;
    auto& table = person ? personalTableView_ : institutionTableView_;
    // Before tableviewUI() there is no table, and the stored value is all that is needed.
    if (!table) return;
    if (auto cell = std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(table->cellForRow({0, row})))
        cell->rightL()->setText(text);
}

// Titles are found by row index, so their order has to follow kPersonKeys and kInstitutionKeys.
std::vector<std::string> certificationTitles(bool person) {
    std::vector<std::string> titles;
    if (person) {
        for (const char* title : {"联系人姓名", "主营类目", "所在地区", "手机号", "邮箱"})
            titles.push_back(platform::localizedString(title));
    } else {
        for (const char* title : {"机构名称", "主营类目", "所在地区", "联系人姓名", "手机号", "邮箱"})
            titles.push_back(platform::localizedString(title));
    }
    return titles;
}

void selectRowsOnTap(const std::shared_ptr<platform::TableView>& table) {
    // The table holds the recogniser and the recogniser holds this block. A shared pointer here
    // would close that circle and keep the table alive for good.
    std::weak_ptr<platform::TableView> weakTable = table;
    table->addGestureRecognizer(
        platform::TapGestureRecognizer::create([weakTable](platform::GestureRecognizer& g) {
            auto t = weakTable.lock();
            // A recogniser can report several states for one touch; acting on the ended one alone
            // opens a picker once per tap. A tap below the last row has no index path and does
            // nothing.
            if (!t || g.state() != platform::GestureState::Ended) return;
            if (auto ip = t->indexPathForRowAtPoint(g.locationInView(t.get()))) t->tapRow(*ip);
        }));
}

std::shared_ptr<platform::View> submitFooter(std::shared_ptr<OVRedButton>& button,
                                             std::function<void()> action) {
    // The action moves into the button's own handler and so lives as long as the button. An empty
    // action is allowed and makes the touch do nothing.
    button = OVRedButton::initWithTarget([action = std::move(action)](platform::Control&) {
        if (action) action();
    });
    button->setTitle(platform::localizedString("提交审核"));
    auto footer = platform::View::create({0, 0, 200, 100});
    footer->setBackgroundColor(platform::Color::clear());
    footer->addSubview(button);
    button->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{360, 50});
        make.center().equalTo(footer);
    });
    return footer;
}

// Both lists are filled whichever side shows, so switching sides needs no new titles.
void CertificationForm::initTableViewData() {
    dateSource_ = certificationTitles(true);
    mechanismArr_ = certificationTitles(false);
}

void CertificationForm::addWhiteBackButton() {
    // The form holds the bar item and the item holds this block, hence the weak pointer.
    // weak_from_this() is empty until a shared_ptr owns the form, so a call from a constructor
    // would leave a button that does nothing.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto item = platform::backBarButtonItem([weak] {
        if (auto self = weak.lock()) PushVC::backLastView(*self);
    });
    if (auto button = platform::backItemButton(item)) button->setImage(platform::Image::named("返回-白"));
    navigationItem().setLeftBarButtonItem(item);
}

std::shared_ptr<platform::TableView> CertificationForm::makeTable() {
    const auto screen = platform::Screen::main().bounds().size;
    // On a screen 667 high the table is 623 high and spans y 34 to 657 of the page.
    auto table = platform::TableView::create({0, kTableTop, screen.width, screen.height - 44});
    table->separatorStyleNone = true;
    table->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    // Both tables ask the same form, which tells them apart by address in isPersonTable().
    table->setDataSource(this);
    table->setDelegate(this);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The editing action is attached where a cell is made, not in cellForRow(), so a cell used for
    // many rows still reports each keystroke once.
    table->registerCell(OVPersonalAndInstutionCell::kReuseIdentifier, [weak] {
        auto cell = std::make_shared<OVPersonalAndInstutionCell>();
        // A plain pointer is enough because the field owns the action that uses it. A shared one
        // would make the field keep itself alive.
        platform::TextField* field = cell->rightL().get();
        // Each change is stored at once, so a submission reads the current text even while the
        // field is still being edited.
        cell->rightL()->addAction(
            [weak, field](platform::Control&) {
                if (auto self = std::dynamic_pointer_cast<CertificationForm>(weak.lock()))
                    self->rowFieldChanged(*field);
            },
            platform::ControlEventEditingChanged);
        return cell;
    });
    selectRowsOnTap(table);
    return table;
}

// Builds both sides in full, each with its own button. Both buttons run completeBtnAction(), which
// asks showsPerson() and not which button was touched, so the visible table and showsPerson() must
// agree.
void CertificationForm::tableviewUI() {
    auto page = common::pageOf(*this);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto makeFooter = [weak](std::shared_ptr<OVRedButton>& button) {
        return submitFooter(button, [weak] {
            if (auto self = std::dynamic_pointer_cast<CertificationForm>(weak.lock()))
                self->completeBtnAction();
        });
    };
    institutionTableView_ = makeTable();
    institutionTableView_->setTableFooterView(makeFooter(organizationDoneBtn_));
    personalTableView_ = makeTable();
    personalTableView_->setTableFooterView(makeFooter(personalDoneBtn_));
    page->addSubview(institutionTableView_);
    page->addSubview(personalTableView_);
}

// Only switches the views; the caller has to keep showsPerson() in step. The hint may not exist
// yet, but both tables must. The table coming into view is reloaded so that it shows values stored
// while it was hidden.
void CertificationForm::showPersonalTable(bool person) {
    if (label_) label_->setHidden(person);
    personalTableView_->setHidden(!person);
    institutionTableView_->setHidden(person);
    (person ? personalTableView_ : institutionTableView_)->reloadData();
}

void CertificationForm::addHintLabel() {
    label_ = platform::Label::create();
    label_->setText(platform::localizedString("认证后，可享受更多机构权益"));
    label_->setTextColor(Extend::colorWithHexString("666666"));
    label_->setFont(platform::Font::systemFont(14));
    // The fitted size is reused in the next step, so fitting has to come after the text and font
    // are set and before the frame.
    label_->sizeToFit();
    label_->setFrame({{10, 8}, label_->frame().size});
    label_->setHidden(showsPerson());
    common::pageOf(*this)->addSubview(label_);
}

// ---- Table ------------------------------------------------------------------------------------

int64_t CertificationForm::numberOfRows(platform::TableView& table, int64_t) {
    return isPersonTable(table) ? kPersonRows : kInstitutionRows;
}

std::shared_ptr<platform::TableViewCell> CertificationForm::cellForRow(platform::TableView& table,
                                                                       platform::IndexPath ip) {
    const bool person = isPersonTable(table);
    const int row = int(ip.row);
    auto cell = std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(
        table.dequeueReusableCell(OVPersonalAndInstutionCell::kReuseIdentifier));
    // A cell made here has no keystroke action, so its text is stored only when editing ends,
    // through the delegate set below.
    if (!cell) cell = std::make_shared<OVPersonalAndInstutionCell>();
    const auto& titles = person ? dateSource_ : mechanismArr_;
    cell->leftL()->setText(row < int(titles.size()) ? titles[size_t(row)] : std::string());
    auto& field = *cell->rightL();
    // A reused cell still carries its former row's state, so everything that depends on the row is
    // set again. The tag matters most: rowFieldChanged() uses it to choose the slot that typing
    // goes to.
    field.setTag(row);
    field.setIdentifier(rowKey(person, row));
    field.setText(rowText(person, row));
    auto prompt = promptFor(person, row);
    field.setPlaceholder(prompt.value_or(""));
    // The category and area fields take no touches, so a tap on them selects the row and opens a
    // picker instead of the keyboard.
    field.setUserInteractionEnabled(row != kCategoryRow && row != kAreaRow);
    field.setDelegate(this);
    return cell;
}

// Category and area sit at the same rows in both tables, so the table need not be looked at. Other
// rows are edited in their fields and ignored here.
void CertificationForm::didSelectRow(platform::TableView&, platform::IndexPath ip) {
    if (ip.row == kCategoryRow) showPopPicker();
    if (ip.row == kAreaRow) showRegionPicker();
}

// Finds the side by the table the field sits in and the row by its tag. Tag 5, for example, is the
// institution's email but out of range for a person and dropped. The cell is not written back,
// since it already shows this text.
void CertificationForm::rowFieldChanged(platform::TextField& field) {
    const bool person = personalTableView_ && field.isDescendantOf(personalTableView_.get());
    const int row = int(field.tag());
    if (row < 0 || row >= (person ? kPersonRows : kInstitutionRows)) return;
    (person ? personValues_[size_t(row)] : institutionValues_[size_t(row)]) = field.text();
}

// ---- Pickers -----------------------------------------------------------------------------------

void CertificationForm::showPopPicker() {
    auto picker = OVPopPickerView::create();
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    picker->setTrueBtnBlock([weak](const std::optional<OVCatalogQueryModel>& category) {
        auto self = std::dynamic_pointer_cast<CertificationForm>(weak.lock());
        if (!self) return;
        // The side is read when the picker confirms and used for both steps, so the held category
        // and the text of its row land on the same side. confirmCategory() runs first, as its
        // answer is the text to show.
        const bool person = self->showsPerson();
        self->setRowText(person, kCategoryRow, self->confirmCategory(person, category));
    });
    picker->showInView(view());
}

void CertificationForm::showRegionPicker() {
    auto picker = RegionPickView::create();
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The three numbers are ignored. The names are joined without separators, so "A", "B" and "C"
    // become the single area text "ABC".
    picker->setDetermineBtnBlock([weak](int64_t, int64_t, int64_t, const std::string& province,
                                        const std::string& city, const std::string& county) {
        if (auto self = std::dynamic_pointer_cast<CertificationForm>(weak.lock()))
            self->changeLocaleStrAction(province + city + county);
    });
    picker->showWithView(view());
}

void CertificationForm::changeLocaleStrAction(const std::string& area) {
    setRowText(showsPerson(), kAreaRow, area);
}

// ---- Check and submission ------------------------------------------------------------------------

bool CertificationForm::checkInfo() {
    const bool person = showsPerson();
    const int rows = person ? kPersonRows : kInstitutionRows;
    // Rows are checked from the top and the first failure ends the check, so one message shows at
    // a time. Emptiness comes before format: an empty phone row asks to be filled in and is not
    // called a wrong number.
    for (int row = 0; row < rows; ++row) {
        const std::string& text = rowText(person, row);
        const char* message = nullptr;
        if (text.empty())
            message = "请填写未填项";
        else if (row == phoneRow(person) && !OVCommonTools::isValidateMobile(text))
            message = "请输入正确的手机号";
        else if (row == emailRow(person) && !OVCommonTools::isValidateEmail(text))
            message = "请输入有效邮箱";
        if (message) {
            PushVC::showMBProgressHUD(*this, platform::localizedString(message));
            return false;
        }
    }
    return true;
}

platform::Json CertificationForm::getInfo() const {
    const bool person = showsPerson();
    platform::Json body = platform::Json::object();
    body["auth_type"] = person ? 1 : 2;
    const int rows = person ? kPersonRows : kInstitutionRows;
    for (int row = 0; row < rows; ++row) {
        // This row shows the category's text but sends its id, so it is taken from the held
        // category and not from the row values.
        if (row == kCategoryRow)
            body["category_id"] = catalogQueryModel(person) ? catalogQueryModel(person)->categoryId : 0;
        else
            body[rowKey(person, row)] = rowText(person, row);
    }
    return body;
}

void CertificationForm::completeBtnAction() {
    // The side is fixed here and handed to the reply, so switching tables while the request runs
    // does not change how its result is treated.
    const bool person = showsPerson();
    platform::logInfo(kProfileTag, "{}", person ? "个人认证的保存" : "机构认证的保存");
    // One submission at a time, until the request has ended whatever its outcome (the bound is a
    // second guard).
    if (submitting_.isRunning()) return;
    if (!checkInfo()) return;
    // The timer serves as a busy flag, which is why its callback is empty. It starts only after
    // the check has passed, so a rejected form can be submitted again at once. One second beyond
    // the JSON time limit keeps it from lapsing first: a limit of 15 would give 16.
    submitting_.startOneShot(orvi::RequestTimings::current().jsonSeconds + 1, [] {});
    // The request may outlast the form. Both callbacks then find nothing to lock and do nothing.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        getInfo(), OVOutdoorApiManager::shareInstance().usercenterauth(),
        [weak, person](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            if (auto self = std::dynamic_pointer_cast<CertificationForm>(weak.lock()))
                self->submitted(std::move(reply), error, person);
        },
        OVBasePost::endingWait([weak] {
            if (auto self = std::dynamic_pointer_cast<CertificationForm>(weak.lock()))
                self->submitting_.stop();
        }));
}

void CertificationForm::submitted(std::optional<platform::Json> reply,
                                  const std::optional<platform::NetError>& error, bool person) {
    // Stopped before any return, so a failed or refused submission can be tried again.
    submitting_.stop();
    if (!reply) {
        platform::logWarn(kProfileTag, "certification: {}",
                          error ? error->description : std::string("refused"));
        return;
    }
    // Only an accepted reply counts (D12): the request layer also passes on 2 and 200002.
    const bool accepted = orvi::isAccepted(reply);
    if (!accepted) {
        platform::logWarn(kProfileTag, "certification not accepted: {}", reply->dump());
        return;
    }
    if (person) platform::NotificationCenter::defaultCenter().post("MineControllerRefresh");
    PushVC::pushVC(*this, std::make_shared<OVAuditViewController>());
}

// ---- Fields and overlay ---------------------------------------------------------------------------

bool CertificationForm::textFieldShouldBeginEditing(platform::TextField& field) {
    return fieldMayBeginEditing(field);
}

void CertificationForm::textFieldDidBeginEditing(platform::TextField&) {
    // Going from one field to the next begins editing again while the overlay is still up. Without
    // this test a second overlay would be laid over the first.
    if (registerView_.lock()) return;
    auto window = common::applicationWindow();
    if (!window) return;
    const auto screen = platform::Screen::main().bounds().size;
    // The lowest 275 points stay uncovered, so touches there do not hit the overlay. On a screen
    // 667 high it covers y 0 to 392.
    auto overlay = platform::View::create({0, 0, screen.width, screen.height - kOverlayBottomGap});
    overlay->setIdentifier("registerView");
    overlay->setBackgroundColor(platform::Color::clear());
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    overlay->addGestureRecognizer(
        platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
            if (auto self = std::dynamic_pointer_cast<CertificationForm>(weak.lock())) self->tapAction();
        }));
    window->addSubview(overlay);
    // Kept weakly, so past this method only the window keeps the overlay alive, and registerView()
    // answers nothing once it is gone.
    registerView_ = overlay;
}

// Stores the final text, which also serves cells without a keystroke action. The overlay is left
// alone because focus may be moving to another row.
void CertificationForm::textFieldDidEndEditing(platform::TextField& field) {
    rowFieldChanged(field);
}

void CertificationForm::tapAction() {
    // viewIfLoaded() avoids loading a view just to end editing in it.
    if (auto& v = viewIfLoaded()) v->endEditing(true);
    removeOverlay();
}

// May be called when no overlay is up, as happens when the form disappears and is later destroyed.
void CertificationForm::removeOverlay() {
    if (auto overlay = registerView_.lock()) overlay->removeFromSuperview();
    registerView_.reset();
}

// ---- Appearance and listener ---------------------------------------------------------------------

std::shared_ptr<orvi::ManagerListener> CertificationForm::asListener() {
    // The listener is the form itself under another type and shares its ownership.
    // shared_from_this() throws once the last owner is gone, so this cannot be called from the
    // destructor.
    return std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this());
}

void CertificationForm::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    dressBar();
    // Paired with the removal in viewWillDisappear(), so session events arrive only between the
    // two.
    if (auto manager = OrviSDKManager::getConnectManager()) manager->addDelegate(asListener());
}

void CertificationForm::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    dressBar();
}

// Runs twice for each appearance, so an override must bear being repeated. Without a navigation
// controller there is no bar to dress.
void CertificationForm::dressBar() {
    auto nav = navigationController();
    if (!nav) return;
    if (nav->isNavigationBarHidden()) nav->setNavigationBarHidden(false, true);
    navBackgroundImage::setNavBackgroundImage(*this, platform::Image::named("title"));
}

void CertificationForm::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    // Editing ends before the form leaves, while the fields are still in their tables and
    // rowFieldChanged() can tell the side.
    if (auto& v = viewIfLoaded()) v->endEditing(true);
    removeOverlay();
    if (auto manager = OrviSDKManager::getConnectManager()) manager->removeDelegate(asListener());
    navBackgroundImage::resetNavColor(*this);
}

// Passes the event on as a notification; the form keeps its values and does not close itself.
void CertificationForm::onSessionOff() {
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
}

}  // namespace orvi::profile
