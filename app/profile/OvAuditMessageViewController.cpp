/*
 * Shows a fetched certification record in a fixed list and lets a person ask for a change of type.
 * viewDidLoad starts the fetch, recordArrived stores what comes back, and showsPerson then picks
 * the titles, the values, the row count and whether the upgrade button is seen. That button leads
 * through the name pop-up to upgrade, which lets one request run at a time. Callbacks hold the
 * page weakly, so a late reply does nothing once the page is gone.
 */
#include "app/profile/OvAuditMessageViewController.h"

#include "app/common/PageRoot.h"
#include "app/profile/CertificationForm.h"
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVPersonalAndInstutionCell.h"
#include "app/profile/OVUpgradeBtnPopView.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

void OvAuditMessageViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OvAuditMessageViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, "认证信息");
    const auto background = Extend::colorWithHexString("f8f8f8");
    std::weak_ptr<platform::ViewController> weak = weak_from_this();

    // A screen 667 high gives a list of 547, enough for the longer case of 6 rows at 64 = 384.
    // With scrolling off, a row past the list's end could not be reached.
    const auto screen = platform::Screen::main().bounds().size;
    tableView_ = platform::TableView::create({0, 0, screen.width, screen.height - 120});
    tableView_->setBackgroundColor(background);
    tableView_->separatorStyleNone = true;
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    page->addSubview(tableView_);
    tableView_->registerCell(OVPersonalAndInstutionCell::kReuseIdentifier,
                             [] { return std::make_shared<OVPersonalAndInstutionCell>(); });
    personalDataArr_ = orvi::profile::certificationTitles(true);
    dateArr_ = orvi::profile::certificationTitles(false);
    cataLogData();
    // A read-only list: it neither scrolls nor selects.
    tableView_->setUserInteractionEnabled(false);
    tableView_->setScrollEnabled(false);
    tableView_->allowsSelection = false;

    upgradeBtn_ = platform::Button::create();
    upgradeBtn_->setTitle(platform::localizedString("升级为机构"));
    upgradeBtn_->setTitleColor(Extend::colorWithHexString("D43C35"));
    upgradeBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
    upgradeBtn_->setIdentifier("upgradeBtn");
    // Hidden until a record proves to be a person's; recordArrived decides this anew for each
    // record.
    upgradeBtn_->setHidden(true);
    upgradeBtn_->addAction(
        [weak](platform::Control&) {
            if (auto self = std::dynamic_pointer_cast<OvAuditMessageViewController>(weak.lock()))
                self->upgradeBtnAction();
        },
        platform::ControlEventTouchUpInside);
    page->addSubview(upgradeBtn_);
    upgradeBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(page);
        make.height().equalTo(44);
    });
}

void OvAuditMessageViewController::cataLogData() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    fetchAuthinfo(view(), [weak](OVAuthinfoModel record) {
        if (auto self = std::dynamic_pointer_cast<OvAuditMessageViewController>(weak.lock()))
            self->recordArrived(std::move(record));
    });
}

void OvAuditMessageViewController::recordArrived(OVAuthinfoModel record) {
    // Stored first, because showsPerson and the reloaded rows read this member.
    authinfoModel_ = std::move(record);
    if (upgradeBtn_) upgradeBtn_->setHidden(!showsPerson());
    if (tableView_) tableView_->reloadData();
}

bool OvAuditMessageViewController::showsPerson() const {
    return authinfoModel_ && authinfoModel_->authType == OVAuthinfoModel::kPerson;
}

int64_t OvAuditMessageViewController::numberOfRows(platform::TableView&, int64_t) {
    // Without a record this gives 6, and the institution titles stand beside empty values. The
    // counts are written apart from the title lists, so a change to one needs the other;
    // cellForRow gives a row past a list's end an empty text.
    return showsPerson() ? 5 : 6;
}

std::shared_ptr<platform::TableViewCell> OvAuditMessageViewController::cellForRow(platform::TableView& table,
                                                                                  platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(
        table.dequeueReusableCell(OVPersonalAndInstutionCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<OVPersonalAndInstutionCell>();
    const bool person = showsPerson();
    const auto& titles = person ? personalDataArr_ : dateArr_;
    const size_t row = size_t(ip.row);
    cell->leftL()->setText(row < titles.size() ? titles[row] : std::string());
    // Asked with the same flag as the titles, so that the title and value of a row belong
    // together.
    const auto values = authinfoModel_ ? authinfoModel_->rowValues(person) : std::vector<std::string>{};
    cell->rightL()->setText(row < values.size() ? values[row] : std::string());
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    return cell;
}

void OvAuditMessageViewController::upgradeBtnAction() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto pop = OVUpgradeBtnPopView::initWithDidBlock([weak](const std::string& name) {
        auto self = std::dynamic_pointer_cast<OvAuditMessageViewController>(weak.lock());
        // A page that is gone counts as a taken name, so the pop-up closes instead of staying open
        // with nobody to answer it.
        return !self || self->upgrade(name);
    });
    // The page's own window comes first and the application's is the fallback; with neither, the
    // pop-up is not shown.
    std::shared_ptr<platform::View> window;
    if (auto* w = view()->window()) window = w->shared_from_this();
    if (!window) window = orvi::common::applicationWindow();
    if (window) pop->showInView(window);
}

// Only space, tab and newline count as blank: a name of two spaces is refused, while " A " passes
// and is sent with its spaces.
bool OvAuditMessageViewController::upgrade(const std::string& name) {
    // An institution needs a name: an empty one is never sent, and the pop-up stays for it.
    if (name.find_first_not_of(" \t\n") == std::string::npos) {
        PushVC::showMBProgressHUDInWindow(platform::localizedString("请输入机构名称"));
        return false;
    }
    // Answering true closes the pop-up although its name goes nowhere; the change already running
    // stands.
    if (upgrading_) {
        platform::logInfo("profile", "a change of type already runs; nothing more sent");
        return true;
    }
    // Set before the request starts and cleared in the ending callback, not in the reply handler,
    // whose early returns would otherwise each have to clear it.
    upgrading_ = true;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json{{"organization_name", name}}, OVOutdoorApiManager::shareInstance().changeauthtype(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            auto self = weak.lock();
            if (!self) return;
            // Only an accepted change opens the under-review page (D12); the request layer also
            // passes on 2 and 200002.
            const bool accepted = orvi::isAccepted(reply);
            if (!accepted) {
                // Logs the reply's body if there is one, else the error's text, else "refused".
                // The page stays as it is.
                platform::logWarn("profile", "change of type not accepted: {}",
                                  reply   ? reply->dump()
                                  : error ? error->description
                                          : std::string("refused"));
                return;
            }
            PushVC::pushVC(*self, std::make_shared<OVAuditViewController>());
        },
        OVBasePost::endingWait([weak] {
            if (auto self = std::dynamic_pointer_cast<OvAuditMessageViewController>(weak.lock()))
                self->upgrading_ = false;
        }));
    // True says only that the name was taken for sending; the service's verdict goes to the reply
    // handler, not to the pop-up.
    return true;
}
