#include "app/profile/OVMyViewController.h"

#include "app/profile/OVMyTableViewCell.h"
#include "app/shell/OVMySettingViewController.h"
#include "app/shell/OVResetPasswordViewController.h"
#include "app/shell/ShellNavigation.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

OVMyViewController::~OVMyViewController() {
    for (auto token : observers_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::string OVMyViewController::passwordRowTitle() {
    return platform::localizedString(OVResetPasswordViewController::hasNoPassword() ? "设置密码"
                                                                                    : "修改密码");
}

void OVMyViewController::loadView() {
    orvi::shell::loadBarAwareRoot(*this, 5);
}

void OVMyViewController::viewDidLoad() {
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    tableView_ = platform::TableView::create();
    tableView_->separatorStyleNone = true;
    tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    OVMyTableViewCell::registerNib(*tableView_);
    orvi::shell::selectRowsOnTap(tableView_);
    view()->addSubview(tableView_);
    if (auto root = std::dynamic_pointer_cast<orvi::shell::BarAwareRootView>(view())) root->list = tableView_;
    tableView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });

    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    settingBtn_ = platform::Button::create(platform::ButtonType::Custom, {0, 0, 44, 44});
    settingBtn_->setImage(platform::Image::named("设置5"));
    settingBtn_->setIdentifier("settingBtn");
    settingBtn_->addAction(
        [weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<OVMyViewController>(weak.lock())) self->pushSettings();
        },
        platform::ControlEventTouchUpInside);
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(settingBtn_));

    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
        "MineControllerRefresh", {}, nullptr, [weak](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<OVMyViewController>(weak.lock()))
                self->tableView()->reloadData();
        }));
}

std::shared_ptr<platform::TableViewCell> OVMyViewController::cellForRow(platform::TableView& table,
                                                                        platform::IndexPath) {
    auto cell = std::dynamic_pointer_cast<OVMyTableViewCell>(
        table.dequeueReusableCell(OVMyTableViewCell::kReuseIdentifier));
    if (!cell) cell = OVMyTableViewCell::loadFromNib();
    if (!cell) return platform::TableViewCell::create();
    cell->setMyStyle(2);
    cell->myTitle()->setText(passwordRowTitle());
    return cell;
}

void OVMyViewController::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    table.deselectRow(ip, false);
    pushPassword();
}

void OVMyViewController::pushSettings() {
    PushVC::pushVC(*this, std::make_shared<OVMySettingViewController>());
}

void OVMyViewController::pushPassword() {
    PushVC::pushVC(*this, std::make_shared<OVResetPasswordViewController>());
}
