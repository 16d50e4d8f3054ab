/*
 * Loads the chapters of one course into a table and sends taps on to the classroom, the poster
 * screen or the recordings. The request starts in viewDidLoad and reads model, so the opener must
 * set model before the view loads. The reply replaces dataSourceArr_ and reloads the table, whose
 * callbacks read from that array; an unusable reply leaves it untouched. Row buttons pass their
 * lesson along as an argument, and asynchronous handlers hold the screen weakly.
 */
#include "app/home/OVClassFestivalManagerViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVNavigationController.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/home/OVBaseShareViewController.h"
#include "app/rooms/RecordingsRoad.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/UIColor+Extend.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/extensions/ImageNames.h"

using platform::localizedString;

namespace {
constexpr const char* kChapterListTag = "chapter-list";
}  // namespace

// Built on first use, with this screen as data source and delegate, and the same table is returned
// afterwards. Code that uses tableView_ directly, such as styleBar, depends on viewDidLoad having
// called this first.
const std::shared_ptr<platform::TableView>& OVClassFestivalManagerViewController::tableView() {
    if (!tableView_) {
        tableView_ = platform::TableView::create();
        tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
        tableView_->separatorStyleNone = true;
        // The same constant is returned by heightForRow; change both together or the two heights
        // disagree.
        tableView_->rowHeight = OVV53RoomCell::kRowHeight;
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
        tableView_->registerCell(OVV53RoomCell::kIdentifier, [] {
            return std::static_pointer_cast<platform::TableViewCell>(OVV53RoomCell::create());
        });
    }
    return tableView_;
}

void OVClassFestivalManagerViewController::viewDidLoad() {
    // The presence of homePageModel picks the source of the title, not the presence of a course
    // title: opened from a home page with an untitled course, the screen gets an empty title and
    // not the general one.
    setTitle(homePageModel ? model.value_or(OVRoomModel{}).course_title.value_or("")
                           : localizedString("课节管理"));
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    auto back = platform::Button::create(platform::ButtonType::Custom, {0, 0, 44, 44});
    back->setImage(platform::Image::named("返回-白"));
    back->setIdentifier("back");
    // The −20 and 20 cancel out in width, so the picture keeps its size and merely shifts by 20
    // inside the 44-wide button.
    back->setImageEdgeInsets({0, -20, 0, 20});
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    back->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) PushVC::backLastView(*self);
        },
        platform::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));
    view()->addSubview(tableView());
    // A starting layout that fills the view. styleBar replaces it on appearing, but it stays in
    // force when there is no navigation controller.
    tableView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
    fetchDate();
}

void OVClassFestivalManagerViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Paired with the detach in viewWillDisappear, so the listener is attached only while this
    // screen is in front.
    listener_.attach();
    styleBar();
}

void OVClassFestivalManagerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    styleBar();  // a first push joins the stack only after viewWillAppear
}

void OVClassFestivalManagerViewController::styleBar() {
    auto nav = navigationController();
    // On a first push the stack may not be known yet; the call from viewDidAppear then does the
    // work.
    if (!nav) return;
    if (auto ov = std::dynamic_pointer_cast<OVNavigationController>(nav)) ov->changeStatusStyle(1);
    navBackgroundImage::setNavBackgroundImage(*this, platform::Image::named("title"));
    // The rows start below a shown navigation bar (the platform lays the screen under it).
    const double top = nav->isNavigationBarHidden()
                           ? 0
                           : platform::safeAreaInsets(*nav->view()).top + platform::NavigationBar::kHeight;
    // Remaking drops the previous constraints, which matters because this runs twice per
    // appearance and the table was first pinned to all edges. Adding instead would leave a top
    // offset of 0 beside the new one. With a shown bar and a safe inset of 20, the rows start at
    // 20 + kHeight.
    tableView_->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(view());
        make.top().equalTo(view()).offset(top);
    });
}

void OVClassFestivalManagerViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    listener_.detach();
}

void OVClassFestivalManagerViewController::fetchDate() {
    // The flag is set before the request and not cleared afterwards, so each screen object asks
    // once, whatever the result; a second call returns here.
    if (fetched_) return;
    fetched_ = true;
    const platform::Json body = {{"course_id", model.value_or(OVRoomModel{}).course_id}};
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, OVOutdoorApiManager::shareInstance().courseChapterListURL(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            auto self = std::static_pointer_cast<OVClassFestivalManagerViewController>(weak.lock());
            // A missing reply ends quietly here; the outcome handler below decides whether the
            // user is told.
            if (!self || !reply) return;
            if (!reply->is_array()) {
                platform::logWarn(kChapterListTag,
                                  "the chapter reply is not an array; the list stays as it was");
                PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
                return;
            }
            // Collected aside and then moved in, so the table's array changes in one step. Entries
            // that do not convert to a record are left out and the order of the others is kept:
            // five items with one unreadable give four rows.
            std::vector<OVRoomModel> chapters;
            for (const auto& item : *reply)
                if (auto room = OVRoomModel::modelWithJSON(item)) chapters.push_back(*room);
            self->dataSourceArr_ = std::move(chapters);
            // Must follow the swap, since the table asks numberOfRows and cellForRow again and
            // both read the new array.
            self->tableView()->reloadData();
        },
        [weak](OVBasePost::Outcome outcome) {
            auto self = weak.lock();
            // Speaks up just for a reply that could not be parsed. A reply that parsed but is no
            // array has its own message in the handler above.
            if (!self || outcome != OVBasePost::Outcome::Unreadable) return;
            platform::logWarn(kChapterListTag, "the chapter reply is not JSON; the list stays as it was");
            PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
        });
}

int64_t OVClassFestivalManagerViewController::numberOfRows(platform::TableView&, int64_t) {
    return static_cast<int64_t>(dataSourceArr_.size());
}

std::shared_ptr<platform::TableViewCell> OVClassFestivalManagerViewController::cellForRow(
    platform::TableView& table, platform::IndexPath ip) {
    auto cell =
        std::dynamic_pointer_cast<OVV53RoomCell>(table.dequeueReusableCell(OVV53RoomCell::kIdentifier));
    // The cast is null when the table has no cell to give or gives one of another class; a fresh
    // cell is made then, and a bare platform cell is the last resort, so the table gets a non-null
    // result.
    if (!cell) cell = OVV53RoomCell::create();
    if (!cell) return std::make_shared<platform::TableViewCell>();
    if (ip.row < 0 || ip.row >= static_cast<int64_t>(dataSourceArr_.size())) return cell;
    cell->setModel(dataSourceArr_[static_cast<size_t>(ip.row)]);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto self = [weak] {
        return std::static_pointer_cast<OVClassFestivalManagerViewController>(weak.lock());
    };
    // A reused cell keeps its blocks, so they are set once. That works because the lesson arrives
    // as an argument at tap time; capturing it here would tie the cell to the first row it showed.
    if (!cell->toolBtnBlock)
        cell->toolBtnBlock = [self](const OVRoomModel& room, OVV53RoomCell& row) {
            auto s = self();
            if (!s) return;
            // Closes a pop-up still open on another row before a new one appears. This happens
            // even when isChange then prevents the new one.
            if (auto open = s->toolView()) open->hidden();
            if (!OVChangeLogoManager::shareInstance().isChange()) s->showAlertTool(room, row);
        };
    if (!cell->recordBtnBlock)
        cell->recordBtnBlock = [self](const OVRoomModel& room, OVV53RoomCell&) {
            if (auto s = self()) s->requestVerification(room);
        };
    return cell;
}

void OVClassFestivalManagerViewController::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    table.deselectRow(ip, true);
    // The row is checked against the current array before it is used as an index, as a reload may
    // have changed its length.
    if (ip.row < 0 || ip.row >= static_cast<int64_t>(dataSourceArr_.size())) return;
    auto connect = OrviSDKManager::getConnectManager();
    // Both conditions count: a link that reports itself connected while still connecting is
    // treated as not ready, and the user sees the message instead.
    if (connect && connect->isConnect() && !connect->isConnecting()) {
        BusinessLogic::search(*this, dataSourceArr_[static_cast<size_t>(ip.row)].room_alias.value_or(""),
                              false);
    } else {
        PushVC::showMBProgressHUD(*this, localizedString("正在链接媒体网络，请重新进入课堂"));
    }
}

void OVClassFestivalManagerViewController::showAlertTool(const OVRoomModel& room, OVV53RoomCell& cell) {
    // The order of the pictures fixes the indexes: 0 is share and 1 is close, as the identifiers
    // and the select block below assume.
    auto tools =
        OVPopToolView::create({}, {ImageNames::app("分享53"), ImageNames::app("关闭53")}, std::nullopt);
    // Kept weakly, so this member does not prolong the pop-up's life; the local pointer holds it
    // until showInView has placed it.
    toolView_ = tools;
    // Named for the walks: the share and close tools.
    const auto& buttons = tools->arrBtn()->btnArr();
    for (size_t i = 0; i < buttons.size() && i < 2; ++i)
        buttons[i]->setIdentifier(i == 0 ? "toolShare" : "toolClose");
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Takes its own copy of the lesson, because the reference passed in need not last until the
    // user chooses. Index 1 needs no action from the screen.
    tools->setDidSelectBlock([weak, room](int64_t index) {
        auto self = std::static_pointer_cast<OVClassFestivalManagerViewController>(weak.lock());
        if (self && index == 0) self->showShare(room);
    });
    tools->showInView(cell.contentView());
}

void OVClassFestivalManagerViewController::showShare(const OVRoomModel& room) {
    auto poster = std::make_shared<OVBaseShareViewController>();
    // Has to precede the presentation: the poster screen reads its lesson while loading its view.
    poster->setModel(room);
    presentViewController(poster, true);
}

void OVClassFestivalManagerViewController::requestVerification(const OVRoomModel& room) {
    // Both recordings calls name the chapter list as opener and pass shared_from_this, so this
    // screen has to be owned by a shared_ptr when they run.
    RecordingsRoad::requestVerification(shared_from_this(), room, RecordingsRoad::Opener::ChapterList);
}

void OVClassFestivalManagerViewController::pushRecordVC(const OVRoomModel& room, int64_t role) {
    RecordingsRoad::pushRecordVC(shared_from_this(), room, role, RecordingsRoad::Opener::ChapterList);
}

std::shared_ptr<platform::NavigationController>
OVClassFestivalManagerViewController::getRootTabbarSelectNavigationController() const {
    return RecordingsRoad::getRootTabbarSelectNavigationController();
}
