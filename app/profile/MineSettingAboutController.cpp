/*
 * Builds a screen from a table with a fixed header and a footer pinned to the bottom edge.
 * viewDidLoad sets the order: the table first, then the footer, then the row records, which
 * numberOfRows and cellForRow read from dataArray_. The header and footer are created on first
 * request and then kept, while their labels and the logo are held weakly, so the accessors for
 * those return null until the view around them has been built.
 */
#include "app/profile/MineSettingAboutController.h"

#include "app/common/ScreenNavigation.h"
#include "app/profile/MineTableViewCell.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {
// The maker's company, in Chinese and in English.
constexpr const char* kAboutCompany = "欧维科技有限公司\nOrvi Technology Co., Ltd.";
// The list's row descriptions: none are offered.
const std::vector<platform::Json>& aboutRows() {
    // With no entries the loop in viewDidLoad adds nothing and the table reports 0 rows. An entry
    // placed here would be an object with the keys MineModel reads and would become one row of
    // kRowHeight.
    static const std::vector<platform::Json> rows;
    return rows;
}
}  // namespace

void MineSettingAboutController::loadView() {
    // The header lies below an opaque bar.
    orvi::common::loadBarAwareRoot(*this, 0);
}

void MineSettingAboutController::viewDidLoad() {
    view()->setBackgroundColor(platform::Color::white());
    setTitle(platform::localizedString("关于"));
    // The table goes in before the footer because later subviews lie over earlier ones. The table
    // fills the whole view, so in the other order it would cover the footer.
    prepareTableView();
    prepareFooterView();
    for (const auto& row : aboutRows()) dataArray_.push_back(MineModel::mineModelWithDic(row));
    // The button hangs on this controller's own navigation item, so a strong capture in its
    // handler would form a cycle and keep the controller alive after it is popped.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(platform::backBarButtonItem([weak] {
        if (auto self = std::static_pointer_cast<MineSettingAboutController>(weak.lock())) self->back();
    }));
    // The controller may be shown outside a navigation controller, and the gesture may be null, so
    // both are checked before the delegate is set.
    if (auto nav = navigationController())
        if (auto& pop = nav->interactivePopGestureRecognizer()) pop->setDelegate(this);
}

void MineSettingAboutController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void MineSettingAboutController::prepareTableView() {
    tableView_ = platform::TableView::create({}, platform::TableViewStyle::Plain);
    tableView_->setScrollEnabled(false);
    tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    tableView_->separatorColor = Extend::colorWithHexString("dcdcdc");
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setTableHeaderView(headerView());
    // Registered under the same identifier that cellForRow asks for; the two must change together.
    tableView_->registerCell(MineTableViewCell::kReuseIdentifier,
                             [] { return std::make_shared<MineTableViewCell>(); });
    view()->addSubview(tableView_);
    // The root learns of its list only if it is the bar-aware kind. For any other root the cast
    // gives null and the step is skipped.
    if (auto root = std::dynamic_pointer_cast<orvi::common::BarAwareRootView>(view()))
        root->list = tableView_;
    tableView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
}

void MineSettingAboutController::prepareFooterView() {
    // The footer stays at the bottom of the screen, over the list's empty area.
    auto footer = footerView();
    view()->addSubview(footer);
    footer->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(view());
        make.right().equalTo(view());
        make.bottom().equalTo(view());
        make.height().equalTo(60);
    });
    // footerLabel() locks a weak pointer that is filled inside footerView(), so the footer has to
    // be requested before this line or the label would be null.
    auto label = footerLabel();
    label->makeConstraints([&](platform::ConstraintMaker& make) {
        // Negative offsets go upwards: in the 60-high footer the text ends 45 below the footer's
        // top.
        make.bottom().equalTo(footer).offset(-15);
        make.centerX().equalTo(footer);
    });
}

const std::shared_ptr<platform::View>& MineSettingAboutController::headerView() {
    if (!headerView_) {
        const double width = platform::Screen::main().bounds().width();
        // The header's size comes from this frame; the constraints below only place its contents.
        // Down the 200 points, the logo spans 76 to 144 and the version text starts at 156, which
        // leaves 44 for it.
        headerView_ = std::make_shared<platform::View>(platform::Rect{0, 0, width, kHeaderHeight});
        headerView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
        auto logo = platform::ImageView::create(platform::Image::named("logoVelmar"));
        headerView_->addSubview(logo);
        logo->makeConstraints([&](platform::ConstraintMaker& make) {
            make.centerX().equalTo(headerView_);
            make.top().equalTo(headerView_).offset(76);
            make.size().equalTo(platform::Size{132, 68});
        });
        auto version = platform::Label::create();
        version->setTextColor(Extend::colorWithHexString("cd3131"));
        version->setFont(platform::Font::systemFont(18));
        version->setText("V " + OVCommonTools::getAppVersion());
        headerView_->addSubview(version);
        version->makeConstraints([&](platform::ConstraintMaker& make) {
            make.top().equalTo(*logo, platform::LayoutAttribute::Bottom).offset(12);
            make.centerX().equalTo(headerView_);
        });
        // The members are weak, and the header's subviews keep both objects alive. They are
        // assigned only after addSubview, while the local pointers still hold the objects.
        logoView_ = logo;
        versionLabel_ = version;
    }
    return headerView_;
}

const std::shared_ptr<platform::View>& MineSettingAboutController::footerView() {
    if (!footerView_) {
        footerView_ = std::make_shared<platform::View>();
        footerView_->setBackgroundColor(Extend::colorWithHexString("efeff4"));
        auto label = platform::Label::create();
        label->setFont(platform::Font::systemFont(12));
        label->setTextColor(Extend::colorWithHexString("999999"));
        label->setNumberOfLines(0);
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setText(kAboutCompany);
        footerView_->addSubview(label);
        // Held weakly like the header's parts: the label lives as long as the footer that contains
        // it.
        footerLabel_ = label;
    }
    return footerView_;
}

std::shared_ptr<platform::TableViewCell> MineSettingAboutController::cellForRow(platform::TableView& table,
                                                                                platform::IndexPath ip) {
    // The cast gives null both when the table has no cell to hand out and when the cell is of
    // another class; a new one is made in either case.
    auto cell = std::dynamic_pointer_cast<MineTableViewCell>(
        table.dequeueReusableCell(MineTableViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<MineTableViewCell>();
    // The size is converted to a signed type so that a negative row fails the test instead of
    // turning into a huge index. A row out of range still returns a cell, but with no record
    // applied to it.
    if (ip.row >= 0 && ip.row < int64_t(dataArray_.size())) cell->setMineModel(dataArray_.at(size_t(ip.row)));
    return cell;
}
