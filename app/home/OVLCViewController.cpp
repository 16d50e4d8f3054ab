/*
 * Lists home pages, which the user can open or delete, with a search field and a code button in
 * the navigation bar and a help popup that points at both the first time the list comes back
 * empty. Loading starts in viewDidLoad and again on the notification "learningrefesh":
 * headerWithRefresh posts the request, turns the reply into rows in dataSource and reloads the
 * table, whose callbacks read that vector. A deletion goes through an alert and its own request,
 * and the row leaves dataSource only after the service has accepted it. The page's callbacks hold
 * it weakly and do nothing once it is gone.
 */
#include "app/home/OVLCViewController.h"

#include "app/home/NavBarSearchField.h"
#include "app/home/OVLCCCell.h"
#include "app/home/OVSearchViewController.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/profile/ProfilePage.h"
#include "app/shell/OVNavigationController.h"
#include "app/shell/UIViewController+navBackgroundImage.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/extensions/ImageNames.h"
#include "ui/popups/OVAlertView.h"
#include "ui/popups/OVCodePopView.h"

#include <algorithm>

using platform::localizedString;

namespace {

constexpr const char* kLCTag = "learning-centre";

bool lcIsPad() {
    return platform::Device::current().idiom() == platform::DeviceIdiom::Pad;
}

std::shared_ptr<platform::ImageView> lcPicture(const char* name) {
    return platform::ImageView::create(platform::Image::named(name));
}

}  // namespace

// ---- OVLCPopView -------------------------------------------------------------------------------------

OVLCPopView::OVLCPopView(platform::Rect frame) : OVPopShadowView(frame) {
    container_ = platform::View::create();
    addSubview(container_);
    auto search =
        platform::Image::named(lcIsPad() ? ImageNames::app("搜索框-ipad") : ImageNames::app("搜索框_export"));
    // The pad picture has to take the width of the real search field, so it is made stretchable
    // instead of being scaled as a whole.
    if (search && lcIsPad()) search = search->stretchable(400, 10);
    searchImageView_ = platform::ImageView::create(search);
    codeBtnImageView_ = lcPicture("二维码");
    codeImageView_ = lcPicture(ImageNames::app("扫码添加"));
    lineImageView_ = lcPicture(lcIsPad() ? ImageNames::app("pad箭头") : ImageNames::app("ios箭头"));
    contentLB_ = platform::Label::create();
    contentLB_->setText(kText);
    contentLB_->setTextColor(platform::Color::white());
    contentLB_->setFont(platform::Font::systemFont(13));
    contentLB_->setTextAlignment(platform::TextAlignment::Center);
    // Zero means no limit on lines, so a long text wraps inside the fixed width that subViewLayout
    // gives the label.
    contentLB_->setNumberOfLines(0);
    std::weak_ptr<platform::View> weak = weak_from_this();
    doneBtn_ = OVButton::initWithTarget([this](platform::Control&) { doneAction(); });
    doneBtn_->setImage(platform::Image::named(ImageNames::app("知道了")));
    doneBtn_->setIdentifier("lcDone");
    // All parts must be in the container before subViewLayout runs, because constraints between
    // two views need a common ancestor. The order is also the drawing order, later views on top.
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             searchImageView_, codeBtnImageView_, codeImageView_, lineImageView_, contentLB_, doneBtn_})
        container_->addSubview(v);
}

// Places the parts from the anchor rects when there are any, else from fixed offsets. The rects
// are in window coordinates but are used as offsets from the container's edges, which holds only
// while the popup fills the window: the container is pinned to the popup here, and the popup to
// its superview in changeLayoutAnimate.
void OVLCPopView::subViewLayout() {
    const bool pad = lcIsPad();
    container_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(*this); });
    searchImageView_->makeConstraints([&](platform::ConstraintMaker& make) {
        if (searchField_) {
            // The picture's white field over the real one: the field's height stays the picture's,
            // centred on the real field.
            const double fieldHeight = 74 - kFieldTop - kFieldBottom;
            // The top is found by going up from the real field's centre by half the field's height
            // and then by the margin above it in the picture. If the margins were 10 above and 14
            // below, the field would be 74 - 24 = 50 high, and a real field centred at 60 would
            // put the picture's top at 60 - 25 - 10 = 25.
            make.left().equalTo(container_).offset(searchField_->minX());
            make.width().equalTo(searchField_->width());
            make.top().equalTo(container_).offset(searchField_->midY() - fieldHeight / 2 - kFieldTop);
        } else {
            // Without anchors the picture spans the container less 60 points: in a container 375
            // wide it runs from 10 to 325. The top offset depends on the notch, 47 with one and 23
            // without.
            make.left().equalTo(container_).offset(10);
            make.right().equalTo(container_).offset(-50);
            make.top().equalTo(container_).offset(orvi::profile::isNotchDevice() ? 47 : 23);
        }
        make.height().equalTo(74);
    });
    codeBtnImageView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{24, 24});
        if (codeImage_) {
            // Ties centre to centre, so the 24-point picture covers the real one whatever size
            // that has.
            make.centerX().equalTo(container_, platform::LayoutAttribute::Left).offset(codeImage_->midX());
            make.centerY().equalTo(container_, platform::LayoutAttribute::Top).offset(codeImage_->midY());
        } else {
            // Continues the fixed layout to the right of the search picture. On a phone 375 wide
            // the code picture starts at 325 + 17 = 342 and ends at 366, still inside the screen.
            make.left().equalTo(searchImageView_, platform::LayoutAttribute::Right).offset(pad ? 13 : 17);
            make.top().equalTo(searchImageView_).offset(7);
        }
    });
    // The middle column hangs on this picture. Its bottom lies 80 - 25 = 55 points below the
    // centre, the text follows from 100.5 to 140.5 and the button from 185.5 to 239.5, so a
    // container less than 479 points high cuts the button off.
    codeImageView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{160, 160});
        make.centerX().equalTo(container_);
        make.centerY().equalTo(container_).offset(-25);
    });
    lineImageView_->makeConstraints([&](platform::ConstraintMaker& make) {
        // The arrow has no size of its own; its four edges stretch it between the two code
        // pictures. It starts at the right edge of the large one, reaches 20 points below that
        // one's top, and ends under the small one, 10 points further right on a pad.
        make.left().equalTo(codeImageView_, platform::LayoutAttribute::Right);
        make.bottom().equalTo(codeImageView_, platform::LayoutAttribute::Top).offset(20);
        make.right().equalTo(codeBtnImageView_).offset(pad ? 10 : 0);
        make.top().equalTo(codeBtnImageView_, platform::LayoutAttribute::Bottom);
    });
    contentLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{291, 40});
        make.centerX().equalTo(container_);
        make.top().equalTo(codeImageView_, platform::LayoutAttribute::Bottom).offset(45.5);
    });
    doneBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{130, 54});
        make.centerX().equalTo(container_);
        make.top().equalTo(contentLB_, platform::LayoutAttribute::Bottom).offset(45);
    });
}

void OVLCPopView::changeLayoutAnimate() {
    // Pins the popup to the view it was added to. Without a superview there is nothing to pin to,
    // and the call does nothing.
    if (auto container = superview())
        makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}

// ---- OVLCViewController ----------------------------------------------------------------------------

OVLCViewController::~OVLCViewController() {
    // The observer's block holds the page only weakly, so it never keeps the page alive, but the
    // registration itself stays until it is removed by this token.
    if (token_) platform::NotificationCenter::defaultCenter().removeObserver(token_);
    if (searchButton_) searchButton_->removeFromSuperview();
}

// Needs a page already owned by a shared_ptr, so it must not be called from the constructor or the
// destructor.
std::weak_ptr<OVLCViewController> OVLCViewController::weakLC() {
    return std::static_pointer_cast<OVLCViewController>(shared_from_this());
}

std::vector<OVHomePageModel> OVLCViewController::pages() const {
    return listRecords<OVHomePageModel>(dataSource);
}

// The two list settings are made before the base class loads, and the table is asked for only
// after that. The row type is registered before the first load, so the rows that load brings can
// be dequeued.
void OVLCViewController::viewDidLoad() {
    setUseCollectView(false);
    setHasFooter(true);
    OVTableViewController::viewDidLoad();
    createSearchBtn();
    createCodeBtn();
    auto table = tableView();
    OVLCCCell::registerNib(*table);
    table->setHidden(false);
    table->separatorStyleNone = true;
    if (auto page = platform::EmptyDataSet::pageOf(*table)) page->button()->setIdentifier("emptyReload");
    headerWithRefresh();
    std::weak_ptr<OVLCViewController> weak = weakLC();
    // The name must match the posted one letter for letter. The token is kept for the destructor.
    token_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        "learningrefesh", {}, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->headerWithRefresh();
        });
}

void OVLCViewController::createSearchBtn() {
    std::weak_ptr<OVLCViewController> weak = weakLC();
    searchButton_ = NavBarSearchField::make(
        [weak] {
            if (auto self = weak.lock()) self->showSearchVC();
        },
        "lcSearch");
    placeSearchButton();
}

void OVLCViewController::createCodeBtn() {
    std::weak_ptr<OVLCViewController> weak = weakLC();
    codeButton_ = OVButton::initWithTarget([weak](platform::Control&) {
        if (auto self = weak.lock()) self->showCodeView();
    });
    codeButton_->setImage(platform::Image::named("二维码"));
    codeButton_->setFrame({0, 0, 30, 30});
    // Equal and opposite insets move the picture 10 points to the right without resizing it; the
    // button's 30-point frame stays where it is.
    codeButton_->setImageEdgeInsets({0, 10, 0, -10});
    codeButton_->setIdentifier("lcCode");
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(codeButton_));
}

void OVLCViewController::placeSearchButton() {
    NavBarSearchField::place(*this, searchButton_);
}

void OVLCViewController::keepBelowBar() {
    if (auto table = tableView()) NavBarSearchField::keepListBelowBar(*this, *table);
}

// Everything set here is undone in viewWillDisappear: status style, bar background, listener and
// the search button's visibility. A change to one of the two methods needs its counterpart in the
// other, or the next page inherits this page's look.
void OVLCViewController::viewWillAppear(bool animated) {
    OVTableViewController::viewWillAppear(animated);
    // A stack of another class has no status style to change and is passed over.
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(1);
    navBackgroundImage::setNavBackgroundImage(*this, platform::Image::named("title"));
    listener_.attach();
    placeSearchButton();
    if (searchButton_) searchButton_->setHidden(false);
    keepBelowBar();
}

void OVLCViewController::viewDidAppear(bool animated) {
    OVTableViewController::viewDidAppear(animated);
    placeSearchButton();  // a stack shown for the first time has laid out its bar only now
    keepBelowBar();
}

void OVLCViewController::viewWillDisappear(bool animated) {
    OVTableViewController::viewWillDisappear(animated);
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(0);
    navBackgroundImage::resetNavColor(*this);
    listener_.detach();
    // The button is only hidden, not removed, so that viewWillAppear can show the same one again.
    if (searchButton_) searchButton_->setHidden(true);
}

void OVLCViewController::endRefreshing() {
    auto table = tableView();
    // Runs after every load, also one that no pull started, so it ends the header only if that is
    // really refreshing. A page without a table yields a null header and is skipped.
    if (auto header = table ? table->refreshHeader() : nullptr; header && header->isRefreshing())
        header->endRefreshing();
}

// Loads the whole list and replaces the rows. Without a network it shows a message and ends a
// running pull at once, since no request will do so. Otherwise one callback handles the reply, and
// the endingWait one clears the progress display and the header.
void OVLCViewController::headerWithRefresh() {
    if (!OVBasePost::hasNetWork()) {
        PushVC::showMBProgressHUD(*this, localizedString("请检查网络连接"));
        endRefreshing();
        return;
    }
    auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    std::weak_ptr<platform::ProgressHUD> weakHud = hud;
    std::weak_ptr<OVLCViewController> weak = weakLC();
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json::object(), OVOutdoorApiManager::shareInstance().pagesearchURL(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            auto self = weak.lock();
            if (!self || !reply) return;
            // A good reply is a list, so an object is examined for a refusal first. Three outcomes
            // follow: a refused object keeps the rows, a list replaces them, and anything else,
            // such as an accepted object, is logged and empties the table.
            if (reply->is_object() && !orvi::isAccepted(reply)) {
                // A refusal passed on (D12): the rows stay, the service's text shows, no help.
                const std::string why = orvi::errormsgOf(*reply);
                platform::logWarn(kLCTag, "the home-page list was refused; the rows stay");
                PushVC::showMBProgressHUD(*self, why.empty() ? localizedString("网络异常") : why);
                return;
            }
            std::vector<Row> rows;
            if (reply->is_array()) {
                // Items that are not objects give no record and are left out, so the table can
                // have fewer rows than the reply has items.
                for (const auto& item : *reply)
                    if (auto page = OVHomePageModel::modelWithJSON(item))
                        rows.push_back(makeListRow(std::move(*page)));
            } else {
                platform::logWarn(kLCTag, "a home-page list that is no list; no pages");
            }
            // Tested before the move below, which takes the contents out of rows.
            if (rows.empty()) self->firstShowView();
            self->dataSource = std::move(rows);
            // The table must be reloaded right after the vector changes, because its callbacks
            // index into dataSource.
            self->tableView()->reloadData();
        },
        OVBasePost::endingWait([weak, weakHud] {
            if (auto h = weakHud.lock()) h->hideAnimated(true);
            if (auto self = weak.lock()) self->endRefreshing();
        }));
}

// Asks first, and sends the request only from the alert's confirm action. The row is passed along
// by value instead of by its number, since a reload while the alert is open could give that number
// to another page.
void OVLCViewController::deletePagele(const Row& row) {
    auto* page = listRecord<OVHomePageModel>(row);
    if (!page) return;
    std::weak_ptr<OVLCViewController> weak = weakLC();
    auto alert = OVAlertView::initAlertView(
        localizedString("确定删除该主页吗?"), localizedString("确定"), localizedString("再想想"),
        [weak, row] {
            auto self = weak.lock();
            // Read again from the captured row; the pointer found before the alert belongs to the
            // caller's row, which may be gone by now.
            auto* record = listRecord<OVHomePageModel>(row);
            if (!self || !record) return;
            // Checked when the user confirms, not when the alert opens, because the connection can
            // drop in between.
            if (!OVBasePost::hasNetWork()) {
                PushVC::showMBProgressHUD(*self, localizedString("请检查网络连接"));
                self->endRefreshing();
                return;
            }
            if (record->user_id.empty()) {
                // The service would be asked to delete "" — nothing of the user's list.
                platform::logWarn(kLCTag, "a home page without user_id; no delete sent");
                PushVC::showMBProgressHUD(*self, localizedString("删除失败"));
                return;
            }
            auto hud = platform::ProgressHUD::showHUDAddedTo(self->view(), true);
            std::weak_ptr<platform::ProgressHUD> weakHud = hud;
            OVBasePost::postWithParametersHasDeviceAndToken(
                {{"page_user_id", record->user_id}},
                OVOutdoorApiManager::shareInstance().deletePagesearchURL(),
                [weak, row](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
                    auto lc = weak.lock();
                    if (!lc || !reply) return;
                    // Stricter than the list request: whatever is not accepted counts as a
                    // refusal, object or not, and the row stays.
                    if (!orvi::isAccepted(reply)) {
                        // Only an object is searched for the key; for other replies end() stands
                        // for "not found". A missing errormsg, or one that is a number, leads to
                        // the general network text.
                        auto msg = reply->is_object() ? reply->find("errormsg") : reply->end();
                        PushVC::showMBProgressHUD(*lc, msg != reply->end() && msg->is_string()
                                                           ? msg->get<std::string>()
                                                           : localizedString("网络异常"));
                        return;
                    }
                    // The list is corrected locally instead of being loaded again. The erase comes
                    // before the reload, so the table counts the remaining rows.
                    std::erase(lc->dataSource, row);
                    lc->tableView()->reloadData();
                },
                OVBasePost::endingWait([weak, weakHud] {
                    if (auto h = weakHud.lock()) h->hideAnimated(true);
                    if (auto lc = weak.lock()) lc->endRefreshing();
                }));
        },
        nullptr);
    alert->showInView(view());
}

void OVLCViewController::firstShowView() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // The stored flag limits the help to one time, so later empty lists return here.
    if (defaults.boolForKey(kFirstLC)) return;
    defaults.setBool(true, kFirstLC);
    auto window = orvi::profile::applicationWindow();
    if (!window) return;
    auto pop = OVLCPopView::create();
    // Rects can be converted to window coordinates only for views that are in a window. If either
    // button is not, the popup gets no anchors and subViewLayout uses its fixed offsets.
    if (searchButton_ && codeButton_ && searchButton_->window() && codeButton_->window()) {
        // Settles the button's layout first, as the frame of its image view is read next and could
        // still be out of date.
        codeButton_->layoutIfNeeded();
        pop->anchorTo(
            searchButton_->convertRectTo(searchButton_->bounds(), window.get()),
            codeButton_->imageView()->convertRectTo(codeButton_->imageView()->bounds(), window.get()));
    }
    // Shown only after the anchors are set, because subViewLayout chooses its branch by whether
    // they are there.
    pop->showInView(window);
}

void OVLCViewController::showSearchVC() {
    presentViewController(OVSearchViewController::create(), false);
}

void OVLCViewController::showCodeView() {
    auto window = orvi::profile::applicationWindow();
    if (!window) return;
    OVCodePopView::create()->showInView(window);
}

// ---- Table ------------------------------------------------------------------------------------------

std::shared_ptr<platform::TableViewCell> OVLCViewController::cellForRow(platform::TableView& table,
                                                                        platform::IndexPath ip) {
    // Tries a reused row, then a fresh one from the nib, and at last a plain empty cell, so that
    // the table gets a cell even when the nib cannot be loaded.
    auto cell = std::dynamic_pointer_cast<OVLCCCell>(table.dequeueReusableCell(OVLCCCell::kIdentifier));
    if (!cell) cell = OVLCCCell::create();
    if (!cell) return std::make_shared<platform::TableViewCell>();
    // The row number is signed and the vector's size is not; casting the size keeps a negative
    // number from turning into a huge one in the comparison.
    if (ip.row >= 0 && ip.row < int64_t(dataSource.size()))
        if (auto* page = listRecord<OVHomePageModel>(dataSource[size_t(ip.row)])) cell->setModel(*page);
    return cell;
}

void OVLCViewController::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    // Done before the checks, so the highlight goes away even when the tap leads nowhere.
    table.deselectRow(ip, false);
    if (ip.row < 0 || ip.row >= int64_t(dataSource.size())) return;
    auto* page = listRecord<OVHomePageModel>(dataSource[size_t(ip.row)]);
    if (!page) return;
    auto detail = std::make_shared<OVTeacherDetailH5VC>();
    // The detail page gets its model before it is pushed, so it is there by the time the page
    // loads its view.
    detail->setModel(*page);
    PushVC::pushVC(*this, detail);
}

std::vector<platform::TableViewRowAction> OVLCViewController::editActionsForRow(platform::TableView&,
                                                                                platform::IndexPath ip) {
    if (ip.row < 0 || ip.row >= int64_t(dataSource.size())) return {};
    std::weak_ptr<OVLCViewController> weak = weakLC();
    // A copy for the handler, which runs later, when this row number may belong to another page.
    Row row = dataSource[size_t(ip.row)];
    platform::TableViewRowAction action;
    action.title = localizedString("删除");
    action.backgroundColor = Extend::colorWithHexString("cd3131");
    action.handler = [weak, row](platform::TableViewRowAction&, platform::IndexPath) {
        if (auto self = weak.lock()) self->deletePagele(row);
    };
    return {action};
}

// ---- Empty page -------------------------------------------------------------------------------------

std::shared_ptr<platform::Image> OVLCViewController::imageForEmptyDataSet(platform::ScrollView&) {
    // Asks for the network state at the moment of drawing, as the text and the button below do.
    // The three must keep using the same test, or the picture and the words would contradict each
    // other.
    return platform::Image::named(OVBasePost::hasNetWork() ? "缺省界面" : "ic_error_page");
}

std::optional<platform::AttributedString> OVLCViewController::descriptionForEmptyDataSet(
    platform::ScrollView&) {
    return NavBarSearchField::emptyDescription(
        OVBasePost::hasNetWork() ? "这里空空如也，快去搜索主页吧" : "人类社会乏味的根源是网络信号不好！");
}

std::shared_ptr<platform::Image> OVLCViewController::buttonImageForEmptyDataSet(platform::ScrollView&,
                                                                                unsigned state) {
    // The reload button appears only without a network; an empty list that was really loaded
    // offers none. Control states other than normal get no picture of their own.
    if (state != platform::ControlStateNormal || OVBasePost::hasNetWork()) return nullptr;
    return platform::Image::named("重新加载");
}

std::optional<platform::Color> OVLCViewController::backgroundColorForEmptyDataSet(platform::ScrollView&) {
    return Extend::colorWithHexString("f8f8f8");
}
