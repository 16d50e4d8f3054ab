/*
 * Drives the language list from one constant table, whose index is the row number both when rows
 * are filled and when one is tapped. The choice lives in the user defaults under "appLanguage",
 * not in a member: cellForRow reads it for each row it fills, and didSelectRow writes it before a
 * notification goes out. Marks of rows that already have a cell are changed directly, without a
 * reload.
 */
#include "app/profile/OVSettingLanguageController.h"

#include "app/common/ScreenNavigation.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <array>

namespace {

struct Language {
    const char* name;
    const char* code;
    const char* notification;
};
// The order counts: cellForRow takes row 0 for the Chinese one, so moving or adding entries needs
// a change there too.
constexpr std::array<Language, 2> kLanguages{
    {{"简体中文", "zh-Hans", "kDisplayChinese"}, {"English", "en", "kDisplayEnglish"}}};

constexpr const char* kChecked = "选中-1";
constexpr const char* kUnchecked = "未选中";

}  // namespace

void OVSettingLanguageController::loadView() {
    // The list's top inset of 5 lies below the bar.
    orvi::common::loadBarAwareRoot(*this, 5);
}

void OVSettingLanguageController::viewDidLoad() {
    setTitle(platform::localizedString("设置语言"));
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    orvi::common::setBackItem(*this);

    tableView_ = platform::TableView::create();
    tableView_->separatorStyleNone = true;
    tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->registerCell(OVSettingLanguageCell::kReuseIdentifier,
                             [] { return std::make_shared<OVSettingLanguageCell>(); });
    orvi::common::selectRowsOnTap(tableView_);
    view()->addSubview(tableView_);
    if (auto root = std::dynamic_pointer_cast<orvi::common::BarAwareRootView>(view()))
        root->list = tableView_;
    tableView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
}

int64_t OVSettingLanguageController::numberOfRows(platform::TableView&, int64_t) {
    return int64_t(kLanguages.size());
}

std::shared_ptr<platform::TableViewCell> OVSettingLanguageController::cellForRow(platform::TableView& table,
                                                                                 platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVSettingLanguageCell>(
        table.dequeueReusableCell(OVSettingLanguageCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<OVSettingLanguageCell>();
    auto language = platform::UserDefaults::standardUserDefaults().stringForKey("appLanguage").value_or("");
    bool chinese = language.starts_with("zh-Hans");
    // Two equal answers mark the row: with "zh-Hans" stored, row 0 gives true == true and is
    // marked, row 1 gives false == true and is not. With "en", or nothing stored, chinese is false
    // and row 1 is marked. The prefix test also takes a longer code such as "zh-Hans-CN".
    bool marked = (ip.row == 0) == chinese;
    cell->titleLB()->setText(kLanguages.at(size_t(ip.row)).name);
    cell->changeBtn()->setImage(platform::Image::named(marked ? kChecked : kUnchecked));
    return cell;
}

void OVSettingLanguageController::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    if (ip.row < 0 || ip.row >= int64_t(kLanguages.size())) return;
    // Refers to the constant table, not to a member, so it stays valid even when a notification
    // lets this screen go.
    const auto& chosen = kLanguages.at(size_t(ip.row));
    // Stored before the posts, so that whatever is rebuilt in answer to them can read the new
    // code.
    platform::UserDefaults::standardUserDefaults().setObject(chosen.code, "appLanguage");
    for (int64_t row = 0; row < int64_t(kLanguages.size()); ++row) {
        // A row without a cell gives null and is passed over; cellForRow marks it from the stored
        // code when it is filled.
        auto cell = std::dynamic_pointer_cast<OVSettingLanguageCell>(table.cellForRow({0, row}));
        if (cell) cell->changeBtn()->setImage(platform::Image::named(row == ip.row ? kChecked : kUnchecked));
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(chosen.notification);
    // Replaces the root: this screen is let go during the call.
    center.post("changeRootViewController", "TabBarController");
}
