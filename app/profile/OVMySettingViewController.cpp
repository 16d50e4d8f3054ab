/*
 * Runs the settings screen: a list of language, image cache, feedback and about, with a sign-out
 * button in its footer. viewDidLoad fills the row titles and the language name, hangs the footer
 * under the table and starts observing the two language notifications; viewWillAppear measures the
 * cache. The list reads these stored texts, so an action changes the text first and then reloads
 * the table. Rows are told apart by their index, which ties the title list, cellForRow and
 * didSelectRow together.
 */
#include "app/profile/OVMySettingViewController.h"

#include "app/common/AccountSignOut.h"
#include "app/common/OVMyTableViewCell.h"
#include "app/common/ScreenNavigation.h"
#include "app/profile/MineSettingAboutController.h"
#include "app/profile/OVFeedbackViewController.h"
#include "app/profile/OVSettingLanguageController.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/OVFileTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/DispatchQueue.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/popups/OVAlertView.h"

namespace {
// Neither name goes through localizedString, so a language is shown under its own name whatever
// the app's language is.
constexpr const char* kChineseName = "简体中文";
constexpr const char* kEnglishName = "English";
}  // namespace

OVMySettingViewController::~OVMySettingViewController() {
    // The notification center gets back the tokens collected in viewDidLoad. Without this its
    // blocks would stay registered after the screen is gone, though their weak pointers would make
    // them do nothing.
    for (auto token : observers_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

const std::shared_ptr<platform::TableView>& OVMySettingViewController::tableView() {
    if (!tableView_) {
        tableView_ = platform::TableView::create();
        tableView_->separatorStyleNone = true;
        tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
        // Registered before the table asks for rows, since cellForRow dequeues by this cell's
        // identifier.
        OVMyTableViewCell::registerNib(*tableView_);
        orvi::common::selectRowsOnTap(tableView_);
    }
    return tableView_;
}

const std::shared_ptr<OVButton>& OVMySettingViewController::logoutBtn() {
    if (!logoutBtn_) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        logoutBtn_ = OVButton::initWithTarget([weak](platform::Control&) {
            // A static cast is enough, because the weak pointer was taken from this very class. An
            // expired one gives null and the tap is ignored.
            if (auto self = std::static_pointer_cast<OVMySettingViewController>(weak.lock()))
                self->leaveButtonClick();
        });
        logoutBtn_->setTitle(platform::localizedString("退出登录"));
        logoutBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
        logoutBtn_->setBackgroundColor(Extend::colorWithHexString("FC3A2A"));
        logoutBtn_->setIdentifier("logoutBtn");
    }
    return logoutBtn_;
}

void OVMySettingViewController::loadView() {
    // The list's top inset of 5 lies below the bar.
    orvi::common::loadBarAwareRoot(*this, 5);
}

void OVMySettingViewController::viewDidLoad() {
    setTitle(platform::localizedString("设置"));
    orvi::common::setBackItem(*this);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The position is the row's meaning: 0 language, 1 cache, 2 feedback, 3 about. Adding or
    // moving a title calls for the same change in the switches of cellForRow and didSelectRow.
    for (const char* title : {"设置语言", "清理缓存", "意见反馈", "关于"})
        dataSource_.push_back(platform::localizedString(title));
    const auto language = platform::UserDefaults::standardUserDefaults().stringForKey("appLanguage");
    // Just the beginning is compared, so "zh-Hans-CN" counts as Chinese. Any other value, such as
    // "en" or "zh-Hant", and a missing setting show English.
    languageText_ = language.value_or("").starts_with("zh-Hans") ? kChineseName : kEnglishName;

    view()->addSubview(tableView());
    // Tells the root view which list it holds. With another kind of root the cast gives null and
    // the step is skipped.
    if (auto root = std::dynamic_pointer_cast<orvi::common::BarAwareRootView>(view()))
        root->list = tableView();
    // The footer takes the screen's width because the table has not been laid out yet. The button
    // must be inside it and footView_ must be set before creatLayout, which ties the one to the
    // other.
    auto footer = std::make_shared<platform::View>(
        platform::Rect{0, 0, platform::Screen::main().bounds().width(), kFooterHeight});
    footer->addSubview(logoutBtn());
    footView_ = footer;
    tableView()->setTableFooterView(footer);
    creatLayout();

    auto& center = platform::NotificationCenter::defaultCenter();
    // Registers one method for one notification and keeps the token for the destructor. The block
    // holds the screen weakly, so observing does not keep it alive.
    auto observe = [&](const char* name, void (OVMySettingViewController::*method)()) {
        observers_.push_back(
            center.addObserverForName(name, {}, nullptr, [weak, method](const platform::Notification&) {
                if (auto self = std::static_pointer_cast<OVMySettingViewController>(weak.lock()))
                    ((*self).*method)();
            }));
    };
    observe("kDisplayEnglish", &OVMySettingViewController::changeTitleLBEn);
    observe("kDisplayChinese", &OVMySettingViewController::changeTitleLBCh);
}

void OVMySettingViewController::creatLayout() {
    tableView()->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
    auto footer = footView();
    logoutBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.center().equalTo(footer);
        make.height().equalTo(44);
        if (platform::Device::current().idiom() == platform::DeviceIdiom::Pad) {
            make.width().equalTo(375);
        } else {
            // 10 in from each side; a footer not yet as wide as the list (0 before its first
            // layout) leaves the button empty rather than of a negative width.
            make.left().equalTo(footer).offset(10).priorityHigh();
            make.right().equalTo(footer).offset(-10).priorityHigh();
            // This limit is required, while the two side offsets merely have high priority. For a
            // footer 0 wide the offsets would ask for a width of -20 and give way; for one 375
            // wide they hold and the button is 355 wide.
            make.width().greaterThanOrEqualTo(0);
        }
    });
}

void OVMySettingViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // Measured at each appearance, since the cache may have grown while other screens were shown.
    // The text is kept for row 1.
    const auto bytes = platform::ImageCache::shared().getSize();
    cacheSizeText_ = OVFileTools::transformToM(double(bytes)) + " MB";
}

// ---- List ----------------------------------------------------------------------------------

int64_t OVMySettingViewController::numberOfRows(platform::TableView&, int64_t) {
    return int64_t(dataSource_.size());
}

std::shared_ptr<platform::TableViewCell> OVMySettingViewController::cellForRow(platform::TableView& table,
                                                                               platform::IndexPath ip) {
    // Tries a reusable cell first, then the nib, and falls back to a plain cell so that the table
    // still gets one.
    auto cell = std::dynamic_pointer_cast<OVMyTableViewCell>(
        table.dequeueReusableCell(OVMyTableViewCell::kReuseIdentifier));
    if (!cell) cell = OVMyTableViewCell::loadFromNib();
    if (!cell) return platform::TableViewCell::create();
    // Tested before the titles are read, because at() throws for an index outside the list.
    if (ip.row < 0 || ip.row >= int64_t(dataSource_.size())) return cell;
    cell->myTitle()->setText(dataSource_.at(size_t(ip.row)));
    // Each branch sets the style, as a reused cell may still carry the one of its former row.
    // Style 1 goes with a subtitle; the rows of style 2 get none.
    switch (ip.row) {
        case 0:
            cell->setMyStyle(1);
            cell->mySubTitle()->setText(languageText_);
            break;
        case 1:
            cell->setMyStyle(1);
            // Brings a measured zero into the same form that deleteCache writes after clearing.
            cell->mySubTitle()->setText(cacheSizeText_ == "0.0 MB" ? "0 MB" : cacheSizeText_);
            break;
        default:
            cell->setMyStyle(2);
            break;
    }
    return cell;
}

void OVMySettingViewController::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    // Done before the action, so the row is not left highlighted when the user returns from a
    // pushed screen.
    table.deselectRow(ip, false);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    switch (ip.row) {
        case 0:
            PushVC::pushVC(*this, std::make_shared<OVSettingLanguageController>());
            break;
        case 1:
            // Clearing waits for the user's confirmation, and the weak pointer covers the case
            // that the screen is gone by then.
            PushVC::showAlertTitle(
                *this, std::nullopt, platform::localizedString("你确定要清空缓存吗？"),
                platform::localizedString("确定"), platform::localizedString("取消"),
                [weak](platform::AlertAction&) {
                    if (auto self = std::static_pointer_cast<OVMySettingViewController>(weak.lock()))
                        self->deleteCache();
                });
            break;
        case 2:
            PushVC::pushVC(*this, std::make_shared<OVFeedbackViewController>());
            break;
        case 3:
            PushVC::pushVC(*this, std::make_shared<MineSettingAboutController>());
            break;
        default:
            break;
    }
}

// ---- Actions -------------------------------------------------------------------------------

bool OVMySettingViewController::isClearImagesCache() {
    return platform::ImageCache::shared().getSize() == 0;
}

// An empty cache ends with a message. Otherwise the disk is cleared first, then a progress display
// is shown for kClearedDelaySeconds, and after that come the success message and the updated row.
void OVMySettingViewController::deleteCache() {
    if (isClearImagesCache()) {
        PushVC::showMBProgressHUD(*this, platform::localizedString("您没有任何缓存"));
        return;
    }
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    platform::ImageCache::shared().clearDisk([weak] {
        auto self = std::static_pointer_cast<OVMySettingViewController>(weak.lock());
        if (!self) return;
        platform::ProgressHUD::showHUDAddedTo(self->view(), true);
        // The screen can be closed during the delay, so the inner block takes the weak pointer
        // again and checks it anew. Capturing self here would hold the screen until the delay is
        // over.
        platform::DispatchQueue::main()->after(kClearedDelaySeconds, [weak] {
            auto self = std::static_pointer_cast<OVMySettingViewController>(weak.lock());
            if (!self) return;
            platform::ProgressHUD::hideHUDForView(*self->view(), true);
            PushVC::showMBProgressHUD(*self, platform::localizedString("缓存清理成功"));
            // Written directly instead of measuring again; the next viewWillAppear replaces it
            // with a measured value. It has to be set before the reload, which reads it.
            self->cacheSizeText_ = "0 MB";
            self->tableView()->reloadData();
        });
    });
}

void OVMySettingViewController::leaveButtonClick() {
    auto alert = OVAlertView::initAlertView(
        platform::localizedString("退出不会删除任何数据!"), platform::localizedString("确定"),
        platform::localizedString("取消"), [] { orvi::common::signOutToSignIn(); }, nullptr);
    // The alert goes into the window when there is one, so that it covers the navigation bar too.
    // A view outside a window serves as its own container.
    std::shared_ptr<platform::View> container = view();
    if (auto* window = view()->window()) container = window->shared_from_this();
    alert->showInView(container);
}

// Changes just the text shown in row 0; the stored "appLanguage" is not written here. The member
// is tested instead of calling tableView(), which would create a table merely to reload it.
void OVMySettingViewController::changeTitleLBEn() {
    languageText_ = kEnglishName;
    if (tableView_) tableView_->reloadData();
}

void OVMySettingViewController::changeTitleLBCh() {
    languageText_ = kChineseName;
    if (tableView_) tableView_->reloadData();
}
