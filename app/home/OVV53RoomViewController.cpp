/*
 * Runs the home tab's list of classes. Page requests all pass through requestPage: page 1 replaces
 * dataSource, later pages are appended, and deleteRoom removes single rows from the same list.
 * While a first page is awaited, fetching keeps the empty page from claiming that there are no
 * classes. Taps, row tools, notifications and app URLs are mostly routed to shared helpers, with
 * this screen as their context. Replies and taps arrive later, so the callbacks hold the screen
 * weakly and give up when it is gone.
 */
#include "app/home/OVV53RoomViewController.h"

#include "app/common/AppContext.h"
#include "app/common/NavBarSearchField.h"
#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVNavigationController.h"
#include "app/common/PageRoot.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/home/ClassRowTools.h"
#include "app/home/OVBaseShareViewController.h"
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/home/OVHomePageModel.h"
#include "app/home/OVSearchViewController.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/profile/ClassGate.h"
#include "app/profile/OVEditPerAndinsViewController.h"
#include "app/rooms/OVEditeCourseViewController.h"
#include "app/rooms/RecordingsRoad.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "live/tools/URLQuery.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/extensions/ImageNames.h"
#include "ui/popups/OVAlertView.h"

#include <algorithm>
#include <charconv>

using platform::localizedString;

namespace {

constexpr const char* kHomeTabTag = "home-tab";
constexpr const char* kCallAppPrefix = "orvicallapp://?";
// toolItems returns these image names as the tools themselves, so they serve as both picture and
// key.
constexpr const char* kHomeToolShare = ImageNames::app("分享53");
constexpr const char* kHomeToolEdit = ImageNames::app("编辑53");
constexpr const char* kHomeToolDelete = ImageNames::app("删除53");
constexpr const char* kHomeToolClose = ImageNames::app("关闭53");

// The reply's errorcode when it is an object with an integer code.
std::optional<int64_t> homeReplyCode(const std::optional<platform::Json>& reply) {
    // A missing reply, a reply that is no object and a code sent as text such as "0" all give
    // nothing. pageRecords reports these as a network problem, while a readable code other than 0
    // shows the service's own message.
    if (!reply || !reply->is_object()) return std::nullopt;
    auto it = reply->find("errorcode");
    if (it == reply->end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

std::string homeErrorMessage(const platform::Json& reply) {
    // An absent or non-text message falls back to the general network text, so the user sees some
    // explanation.
    auto it = reply.find("errormsg");
    return it != reply.end() && it->is_string() ? it->get<std::string>() : localizedString("网络异常");
}

// The class as the row a tool acted on: same chapter and course.
bool homeSameClass(const OVRoomModel& a, const OVRoomModel& b) {
    // Both ids must match, since chapters of one series can share a course id. Two records that
    // both lack an id count as equal in that id.
    return a.room_id == b.room_id && a.course_id == b.course_id;
}

// The footer shows only when the page just received overfills the screen.
bool homeFooterHidden(size_t rows) {
    // On a screen 667 high the limit is 559. If a row were 100 high, 5 rows (500) would hide the
    // footer and 6 rows (600) would show it. An exact fit hides it too.
    return double(rows) * OVV53RoomCell::kRowHeight <= platform::Screen::main().bounds().size.height - 108;
}

}  // namespace

OVV53RoomViewController::~OVV53RoomViewController() {
    // The notification center outlives this screen, so each token collected by registNotification
    // is handed back here. The search button is removed by hand because it is placed on the
    // navigation bar, which other screens may go on using.
    for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (searchButton_) searchButton_->removeFromSuperview();
}

std::weak_ptr<OVV53RoomViewController> OVV53RoomViewController::weakHome() {
    // This needs the screen to be owned by a shared pointer already, so it cannot be called from
    // the constructor or the destructor.
    return std::static_pointer_cast<OVV53RoomViewController>(shared_from_this());
}

std::vector<OVRoomModel> OVV53RoomViewController::rooms() const {
    return listRecords<OVRoomModel>(dataSource);
}

// ---- Loading --------------------------------------------------------------------------------------

void OVV53RoomViewController::viewDidLoad() {
    // Both settings are made first so that they are in place when the base class's viewDidLoad
    // runs.
    setUseCollectView(false);
    setHasFooter(true);
    OVTableViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::white());
    creatNavBtns();
    auto table = tableView();
    // When the row cannot be made, a plain cell takes its place, so the table still receives a
    // valid cell.
    table->registerCell(OVV53RoomCell::kIdentifier, [] {
        auto cell = OVV53RoomCell::create();
        return cell ? std::static_pointer_cast<platform::TableViewCell>(cell)
                    : std::make_shared<platform::TableViewCell>();
    });
    table->rowHeight = OVV53RoomCell::kRowHeight;
    if (auto page = platform::EmptyDataSet::pageOf(*table)) page->button()->setIdentifier("emptyReload");
    registNotification();
    table->setHidden(false);
    windowFlg();
    connectSignal();
    // A call-app URL may have been stored before the observers above were registered, so it is
    // fetched once here and does not depend on a notification.
    jumpCallApp();
    // The first load starts last, when the cell, the row height and the observers are ready, and
    // it goes through the refresh header like a pull by the user.
    if (auto header = table->refreshHeader()) header->beginRefreshing();
}

void OVV53RoomViewController::creatNavBtns() {
    auto session = RootClass::rootEntity();
    std::weak_ptr<OVV53RoomViewController> weak = weakHome();
    // The create button is decided once, when the view loads; without a session, a user or type 1
    // the right side of the bar stays empty.
    if (session && session->user && session->user->numType == 1) {
        auto create = OVButton::initWithTarget([weak](platform::Control&) {
            if (auto self = weak.lock()) self->creatRoom();
        });
        create->setFrame({0, 0, 30, 30});
        create->setImage(platform::Image::named("创建课堂"));
        // Adding 10 on the left and taking 10 from the right shifts the picture 10 to the right
        // without resizing it, while the 30 × 30 tap area stays put.
        create->setImageEdgeInsets({0, 10, 0, -10});
        create->setIdentifier("homeCreate");
        navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(create));
    }
    searchButton_ = NavBarSearchField::make(
        [weak] {
            if (auto self = weak.lock()) self->showSearchVC();
        },
        "homeSearch");
    placeSearchButton();
}

void OVV53RoomViewController::placeSearchButton() {
    NavBarSearchField::place(*this, searchButton_);
}

void OVV53RoomViewController::viewWillAppear(bool animated) {
    OVTableViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(1);
    navBackgroundImage::setNavBackgroundImage(*this, platform::Image::named("title"));
    // Attached here and detached in viewWillDisappear, so the two calls must stay paired.
    listener_.attach();
    placeSearchButton();
    if (searchButton_) searchButton_->setHidden(false);
    keepBelowBar();
}

void OVV53RoomViewController::viewDidAppear(bool animated) {
    OVTableViewController::viewDidAppear(animated);
    keepBelowBar();  // a stack shown for the first time has laid out its bar only now
    // Back from a class, the screen turns upright only once the room has gone, after viewWillAppear
    // placed the search field on the landscape bar.
    placeSearchButton();
}

void OVV53RoomViewController::keepBelowBar() {
    if (auto table = tableView()) NavBarSearchField::keepListBelowBar(*this, *table);
}

void OVV53RoomViewController::viewWillDisappear(bool animated) {
    // What viewWillAppear set is undone here: status style, bar background, listener and search
    // field. Otherwise the next screen on the same bar would inherit them.
    OVTableViewController::viewWillDisappear(animated);
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(0);
    navBackgroundImage::resetNavColor(*this);
    listener_.detach();
    if (searchButton_) searchButton_->setHidden(true);
}

void OVV53RoomViewController::registNotification() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<OVV53RoomViewController> weak = weakHome();
    auto on = [&](const char* name,
                  std::function<void(OVV53RoomViewController&, const platform::Notification&)> act) {
        // The token is kept for the destructor. The action is captured by value because the
        // parameter of this helper is gone by the time a notification arrives.
        tokens_.push_back(
            center.addObserverForName(name, {}, nullptr, [weak, act](const platform::Notification& n) {
                if (auto self = weak.lock()) act(*self, n);
            }));
    };
    on("notificatURLShemeToVC", [](OVV53RoomViewController& s, const platform::Notification& n) {
        // A notification whose object carries no text is ignored.
        if (auto url = n.object.text()) s.jumpVC(*url);
    });
    on("notificatURLShemeToVCCallApp ",
       [](OVV53RoomViewController& s, const platform::Notification&) { s.jumpCallApp(); });
    on("roomRefesh",
       [](OVV53RoomViewController& s, const platform::Notification&) { s.headerWithRefresh(); });
    on("CourseLiset ",
       [](OVV53RoomViewController& s, const platform::Notification& n) { s.courseManagerVC(n.object); });
    on("OrderVC", [](OVV53RoomViewController& s, const platform::Notification& n) { s.orderVC(n.object); });
    on("teacherDetailVC ",
       [](OVV53RoomViewController& s, const platform::Notification& n) { s.pushTeachDetail(n.object); });
}

// ---- Pages ------------------------------------------------------------------------------------------

std::optional<std::vector<OVRoomModel>> OVV53RoomViewController::pageRecords(
    const std::optional<platform::Json>& reply) {
    // Three cases give nothing and leave the rows alone: an unreadable reply, a code other than 0,
    // and data that is no list. Each shows a message first, so the caller just returns. An empty
    // list is a valid result and yields an empty vector, which clears the rows when page 1 was
    // asked for.
    const auto code = homeReplyCode(reply);
    if (!code) {
        platform::logWarn(kHomeTabTag, "a class page that is no reply object; the rows stay");
        PushVC::showMBProgressHUD(*this, localizedString("网络异常"));
        return std::nullopt;
    }
    if (*code != 0) {
        PushVC::showMBProgressHUD(*this, homeErrorMessage(*reply));
        return std::nullopt;
    }
    auto data = reply->find("data");
    if (data == reply->end() || !data->is_array()) {
        platform::logWarn(kHomeTabTag, "a class page whose data is no list; the rows stay");
        PushVC::showMBProgressHUD(*this, localizedString("网络异常"));
        return std::nullopt;
    }
    std::vector<OVRoomModel> records;
    // An item that cannot be read as a class is skipped, so one bad entry does not cost the user
    // the whole page.
    for (const auto& item : *data)
        if (auto room = OVRoomModel::modelWithJSON(item)) records.push_back(*room);
    return records;
}

void OVV53RoomViewController::afterPage(size_t received) {
    // Takes the size of the page just accepted, not the length of the list. A page with fewer than
    // kPageSize records ends the paging, while a full one leaves it open. If the classes fill
    // their pages exactly, one more request brings an empty page, which ends the paging and hides
    // the footer.
    auto footer = tableView() ? tableView()->refreshFooter() : nullptr;
    if (!footer) return;
    footer->setHidden(homeFooterHidden(received));
    if (received >= size_t(kPageSize))
        footer->resetNoMoreData();
    else
        footer->endRefreshingWithNoMoreData();
}

void OVV53RoomViewController::headerWithRefresh() {
    // Set before the request goes out, so an empty table shows neither picture nor text for "no
    // classes" while the answer is pending.
    fetching = true;
    // The indicator is added on the first load only; later loads find it in place and just start
    // it again.
    if (!progress()->superview()) view()->addSubview(progress());
    progress()->startProgressAnimating();
    // A reload starts the paging afresh, so an end reached by the earlier pages must not block the
    // footer.
    if (auto footer = tableView()->refreshFooter()) footer->resetNoMoreData();
    requestPage(1);
}

void OVV53RoomViewController::footerWithRefresh() {
    // With pages 1 and 2 accepted this asks for page 3. If that fails, currentPage stays 2 and the
    // next pull asks for page 3 again, so no page is skipped.
    requestPage(currentPage + 1);
}

void OVV53RoomViewController::requestPage(int64_t page) {
    // Page 1 replaces the rows; a later page is appended. `currentPage` follows accepted pages only.
    const bool reload = page == 1;
    const platform::Json body = {{"page", page}, {"cnt", kPageSize}};
    std::weak_ptr<OVV53RoomViewController> weak = weakHome();
    // Two callbacks share the work: the first takes the reply and updates the rows, the second
    // learns the outcome and puts the progress and refresh views to rest. The first can therefore
    // return early on a failure without leaving an indicator running.
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, OVOutdoorApiManager::shareInstance().courseList(),
        [weak, page, reload](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (!reply) {
                if (error) platform::logWarn(kHomeTabTag, "class page {} failed; the rows stay", page);
                return;
            }
            auto records = self->pageRecords(reply);
            if (!records) return;
            // The old rows are dropped only now, after the new page was accepted, so a failed
            // reload leaves the list readable. fetching falls before reloadData, because the table
            // asks for the empty page's picture and text when it reloads without rows.
            if (reload) {
                self->dataSource.clear();
                self->fetching = false;
            }
            // Only the single records are moved out; the vector keeps its length, so
            // records->size() is still right for afterPage below.
            for (auto& room : *records) self->dataSource.push_back(makeListRow(std::move(room)));
            self->currentPage = page;
            auto table = self->tableView();
            if (auto header = table->refreshHeader(); reload && header) header->endRefreshing();
            if (auto footer = table->refreshFooter(); !reload && footer) footer->endRefreshing();
            table->reloadData();
            // This comes after endRefreshing, because ending a refresh puts the footer back to its
            // idle state and would wipe out the no-more-data mark.
            self->afterPage(records->size());
        },
        [weak, reload](OVBasePost::Outcome outcome) {
            auto self = weak.lock();
            if (!self) return;
            // Only an unreadable answer is reported here.
            if (outcome == OVBasePost::Outcome::Unreadable)
                PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
            self->progress()->stopProgressAnimating();
            auto table = self->tableView();
            // The cast gives both branches one pointer type, as header and footer are different
            // classes.
            std::shared_ptr<platform::RefreshComponent> refresh =
                reload ? std::static_pointer_cast<platform::RefreshComponent>(table->refreshHeader())
                       : table->refreshFooter();
            // A control that has already stopped is left alone, so the no-more-data state set by
            // afterPage survives.
            if (refresh && refresh->isRefreshing()) refresh->endRefreshing();
            // fetching is still true only if no first page was accepted since the reload began.
            // Clearing it and reloading lets an empty table show its message instead of staying
            // blank.
            if (reload && self->fetching) {
                self->fetching = false;
                table->reloadData();  // the empty page follows what the reply left
            }
        });
}

// ---- Signalling, app URLs, pushes ---------------------------------------------------------------

void OVV53RoomViewController::connectSignal() {
    ClassGate::connectSignal(shared_from_this());
}

void OVV53RoomViewController::requestVerification(const OVRoomModel& room) {
    RecordingsRoad::requestVerification(shared_from_this(), room, RecordingsRoad::Opener::HomeTab);
}

void OVV53RoomViewController::pushRecordVC(const OVRoomModel& room, int64_t role) {
    RecordingsRoad::pushRecordVC(shared_from_this(), room, role, RecordingsRoad::Opener::HomeTab);
}

void OVV53RoomViewController::showSearchVC() {
    // The open row tools belong to a row of this list, so they are closed before another screen
    // covers it.
    closeTools();
    presentViewController(std::make_shared<OVSearchViewController>(), false);
}

void OVV53RoomViewController::jumpVC(const std::string& url) {
    BusinessLogic::intoCallBackRoom(*this, url, BusinessLogic::kAppURLPrefix);
}

std::optional<std::map<std::string, std::string>> OVV53RoomViewController::prasaCallAppURL(
    const std::string& url) {
    std::string_view rest = url;
    if (rest.starts_with(kCallAppPrefix)) rest.remove_prefix(std::char_traits<char>::length(kCallAppPrefix));
    auto query = orvi::parseQuery(rest);
    if (!query) return std::nullopt;
    return std::move(query).value();
}

void OVV53RoomViewController::jumpCallApp() {
    auto delegate = orvi::common::AppContext::shared();
    if (!delegate || !delegate->callAppUrl()) return;
    // The text is copied because the next line clears the stored value it comes from.
    const std::string url = *delegate->callAppUrl();
    delegate->setCallAppUrl(std::nullopt);  // a URL is acted on once
    auto query = prasaCallAppURL(url);
    if (!query) {
        platform::logWarn(kHomeTabTag, "a call-app URL that cannot be read");
        PushVC::showMBProgressHUD(*this, localizedString("url异常"));
        return;
    }
    auto alias = query->find("alias");
    // A readable URL without an alias gets its own message, since there is no room to search for.
    // The URL has been consumed by then, so it is not tried again.
    if (alias == query->end()) {
        PushVC::showMBProgressHUD(*this, localizedString("url没有房间号"));
        return;
    }
    BusinessLogic::search(*this, alias->second, false);
}

std::shared_ptr<platform::NavigationController>
OVV53RoomViewController::getRootTabbarSelectNavigationController() const {
    return RecordingsRoad::getRootTabbarSelectNavigationController();
}

namespace {

// A record carried by a notification, by value or by pointer.
template <class T>
const T* homeObject(const platform::NotificationObject& object) {
    // The record itself is tried first, then a shared pointer to it; an empty pointer or another
    // type gives null. The result points into the notification's object, so callers copy the
    // record into the new screen before they return.
    if (auto* value = object.as<T>()) return value;
    if (auto* pointer = object.as<std::shared_ptr<T>>()) return pointer->get();
    return nullptr;
}

void homePushOnSelectedTab(const OVV53RoomViewController& home,
                           std::shared_ptr<platform::ViewController> screen) {
    // The selected tab need not be this one, so its navigation controller is looked up at the
    // moment of the push. Without one, nothing is pushed.
    auto nav = home.getRootTabbarSelectNavigationController();
    if (!nav) return;
    // This has to be set before the push, because the navigation controller reads it while
    // pushing.
    screen->hidesBottomBarWhenPushed = true;
    nav->pushViewController(screen, true);
}

}  // namespace

void OVV53RoomViewController::courseManagerVC(const platform::NotificationObject& object) {
    auto* room = homeObject<OVRoomModel>(object);
    if (!room) return;
    auto list = std::make_shared<OVClassFestivalManagerViewController>();
    // The record is set before the push so that the screen has it when its view loads; the other
    // two handlers keep the same order.
    list->model = *room;
    homePushOnSelectedTab(*this, list);
}

void OVV53RoomViewController::orderVC(const platform::NotificationObject& object) {
    auto* room = homeObject<OVRoomModel>(object);
    if (!room) return;
    auto page = std::make_shared<OVCourseDetailsViewController>();
    page->hasPaper = false;
    page->model = *room;
    homePushOnSelectedTab(*this, page);
}

void OVV53RoomViewController::pushTeachDetail(const platform::NotificationObject& object) {
    auto* model = homeObject<OVHomePageModel>(object);
    if (!model) return;
    auto page = std::make_shared<OVTeacherDetailH5VC>();
    page->setModel(*model);
    homePushOnSelectedTab(*this, page);
}

// ---- Creation gate and review pop-up ------------------------------------------------------------

void OVV53RoomViewController::creatRoom() {
    closeTools();
    ClassGate::creatRoom(shared_from_this());
}

void OVV53RoomViewController::windowFlg() {
    std::weak_ptr<OVV53RoomViewController> weak = weakHome();
    ClassGate::ReviewOptions options;
    // The options are complete before they are handed over, and both callbacks hold the screen
    // weakly because the answer may come after it has gone.
    options.editAction = [weak] {
        if (auto self = weak.lock()) self->didEditBtnAction();
    };
    ClassGate::windowFlg(
        shared_from_this(),
        [weak](std::optional<OVAuthUserState> state) {
            // The reported state replaces the last one even when it is empty, so stateModel can
            // become unset again.
            if (auto self = weak.lock()) self->stateModel = state;
        },
        options);
}

void OVV53RoomViewController::didEditBtnAction() {
    PushVC::pushVC(*this, std::make_shared<OVEditPerAndinsViewController>());
}

// ---- Rows ---------------------------------------------------------------------------------------

void OVV53RoomViewController::closeTools() {
    // toolView_ does not own the tools, so if they are already gone this does nothing and callers
    // need not check first.
    if (auto open = toolView_.lock()) open->hidden();
}

std::shared_ptr<platform::TableViewCell> OVV53RoomViewController::cellForRow(platform::TableView& table,
                                                                             platform::IndexPath ip) {
    auto cell =
        std::dynamic_pointer_cast<OVV53RoomCell>(table.dequeueReusableCell(OVV53RoomCell::kIdentifier));
    if (!cell) cell = OVV53RoomCell::create();
    if (!cell) return std::make_shared<platform::TableViewCell>();
    // A reused cell is about to show another class, so tools opened for its former one must not
    // stay on it.
    closeTools();
    // The index is checked before dataSource is read; a row outside the list gets its cell without
    // a model being set.
    if (ip.row < 0 || ip.row >= int64_t(dataSource.size())) return cell;
    if (auto* room = listRecord<OVRoomModel>(dataSource[size_t(ip.row)])) cell->setModel(*room);
    std::weak_ptr<OVV53RoomViewController> weak = weakHome();
    // The handlers are set once and stay on a reused cell. That works because they get the class
    // as an argument on each tap and capture nothing of the row they were made for.
    if (!cell->toolBtnBlock)
        cell->toolBtnBlock = [weak](const OVRoomModel& room, OVV53RoomCell& row) {
            auto self = weak.lock();
            if (!self) return;
            self->closeTools();
            self->showAlertTool(room, row);
        };
    if (!cell->recordBtnBlock)
        cell->recordBtnBlock = [weak](const OVRoomModel& room, OVV53RoomCell&) {
            if (auto self = weak.lock()) self->requestVerification(room);
        };
    return cell;
}

void OVV53RoomViewController::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    table.deselectRow(ip, false);
    closeTools();
    auto connect = OrviSDKManager::getConnectManager();
    // A class opens only with a connection that stands and is not in the middle of connecting. In
    // other cases, a missing manager included, the user is asked to try again.
    if (connect && connect->isConnect() && !connect->isConnecting()) {
        if (dataSource.empty() || ip.row < 0 || ip.row >= int64_t(dataSource.size())) return;
        if (auto* room = listRecord<OVRoomModel>(dataSource[size_t(ip.row)]))
            BusinessLogic::search(*this, room->room_alias.value_or(""), false);
    } else {
        PushVC::showMBProgressHUD(*this, localizedString("正在链接媒体网络，请重新进入房间"));
    }
}

// ---- Row tools ------------------------------------------------------------------------------------

std::vector<std::string> OVV53RoomViewController::toolItems(const OVRoomModel& room, bool isChange) {
    int64_t role = 0;
    const std::string roleText = room.role.value_or("");
    // The role is text and is read as a number. "1" gives 1, while empty text or text without a
    // leading number leaves the 0 set above, which does not count as the owner.
    std::from_chars(roleText.data(), roleText.data() + roleText.size(), role);
    const bool owner =
        role == 1 && room.speaker_user_num.value_or("") == room.course_create_user_num.value_or("");
    std::vector<std::string> items;
    if (!isChange) items.push_back(kHomeToolShare);
    if (owner) {
        // For the owner with isChange false, status 1 or 3 gives share, edit, delete and close;
        // status 2 gives share, delete and close; status 0 gives only share and close. With
        // isChange true, share drops out of each list.
        const int64_t status = room.courseStatus();
        if (status == 1 || status == 3) items.push_back(kHomeToolEdit);
        if (status != 0) items.push_back(kHomeToolDelete);
    } else {
        // Someone who does not own the class can remove it whatever its status, but is not offered
        // editing.
        items.push_back(kHomeToolDelete);
    }
    items.push_back(kHomeToolClose);
    return items;
}

void OVV53RoomViewController::showAlertTool(const OVRoomModel& room, OVV53RoomCell& cell) {
    // The result is remembered so that closeTools can find it; the callers close the earlier tools
    // first, which keeps one set open at a time.
    toolView_ = ClassRowTools::showFor(weakHome(), room, cell, tableView());
}

void OVV53RoomViewController::showShare(const OVRoomModel& room) {
    ClassRowTools::showShare(*this, room);
}

void OVV53RoomViewController::editCourse(const OVRoomModel& room) {
    ClassRowTools::editCourse(shared_from_this(), room);
}

void OVV53RoomViewController::deleteRoom(const OVRoomModel& room, platform::IndexPath) {
    std::weak_ptr<OVV53RoomViewController> weak = weakHome();
    // The class is captured by value, since the row and its cell may have changed or gone by the
    // time the user confirms and the service replies.
    ClassRowTools::confirmDelete(*this, [weak, room] {
        auto self = weak.lock();
        if (!self) return;
        self->removeRoom(room, [weak, room](bool accepted) {
            auto home = weak.lock();
            // A refused deletion leaves the row in the list.
            if (!home || !accepted) return;
            PushVC::showMBProgressHUD(*home, localizedString("删除成功"));
            // The row is found by its class when the reply comes (a reload may have moved it).
            auto& rows = home->dataSource;
            auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& row) {
                auto* r = listRecord<OVRoomModel>(row);
                return r && homeSameClass(*r, room);
            });
            // A reload may already have dropped the class, and then there is no row to take out of
            // the table.
            if (it == rows.end()) return;
            // The index is worked out before the erase, which makes the iterator invalid. The
            // record goes before deleteRows, because the table compares its row count with
            // dataSource when the updates end.
            const int64_t index = it - rows.begin();
            rows.erase(it);
            auto table = home->tableView();
            table->beginUpdates();
            table->deleteRows({platform::IndexPath{0, index}}, platform::TableViewRowAnimation::Fade);
            table->endUpdates();
            // Here the count is that of all remaining rows, as no page was received.
            if (auto footer = table->refreshFooter()) footer->setHidden(homeFooterHidden(rows.size()));
        });
    });
}

// Chooses the request by series and role. In a series, role "1", "3" or "6" deletes the one
// chapter, and another role withdraws from the course. Outside a series, role "2", "4" or "5"
// withdraws, and another role, a missing one included, deletes the course itself. So role "1" with
// room id "42" in a series sends course_chapter_id 42, while the same role outside a series sends
// the course_id to deleteCourse.
void OVV53RoomViewController::removeRoom(const OVRoomModel& room, std::function<void(bool)> block) {
    const std::string role = room.role.value_or("");
    const auto& catalog = OVOutdoorApiManager::shareInstance();
    std::string url;
    platform::Json body;
    auto joinOf = [&] { return platform::Json{{"course_id", room.course_id}}; };
    if (room.course_is_series != 0) {
        if (role == "6" || role == "1" || role == "3") {
            // The chapter id is held as text but sent as a whole number. If it cannot be read as
            // one, no request is made and the block still hears false, so the caller is not left
            // waiting.
            const auto chapter = orvi::wholeNumberOfText(room.room_id.value_or(""));
            if (!chapter) {
                platform::logWarn(kHomeTabTag, "a chapter id that is no integer; nothing deleted");
                block(false);
                return;
            }
            url = catalog.deleteChapter();
            body = {{"course_chapter_id", *chapter}};
        } else {
            url = catalog.deleteJoin();
            body = joinOf();
        }
    } else if (role == "2" || role == "5" || role == "4") {
        url = catalog.deleteJoin();
        body = joinOf();
    } else {
        url = catalog.deleteCourse();
        body = joinOf();
    }
    ClassRowTools::postDelete(weakHome(), url, body, std::move(block));
}

// ---- Empty page -----------------------------------------------------------------------------------

std::shared_ptr<platform::Image> OVV53RoomViewController::imageForEmptyDataSet(platform::ScrollView&) {
    // The network is tested first, so being offline shows the error picture even during a load.
    // Online, a pending load shows no picture, and the "no classes" one appears only after it has
    // ended.
    if (!OVBasePost::hasNetWork()) return platform::Image::named("ic_error_page");
    return fetching ? nullptr : platform::Image::named("缺省界面");
}

std::optional<platform::AttributedString> OVV53RoomViewController::descriptionForEmptyDataSet(
    platform::ScrollView&) {
    // The text follows the same order as the picture, so the two agree; null stands for a load in
    // progress and gives no text at all.
    const char* text = !OVBasePost::hasNetWork() ? "人类社会乏味的根源是网络信号不好！"
                       : fetching                ? nullptr
                                                 : "亲，暂未加入课堂...";
    if (!text) return std::nullopt;
    platform::TextAttributes attributes;
    attributes.font = platform::Font::systemFont(15);
    attributes.foregroundColor = Extend::colorWithHexString("999999");
    attributes.paragraphStyle = platform::ParagraphStyle{.alignment = platform::TextAlignment::Center,
                                                         .lineBreakMode = platform::LineBreakMode::WordWrap};
    return platform::AttributedString(localizedString(text), attributes);
}

std::shared_ptr<platform::Image> OVV53RoomViewController::buttonImageForEmptyDataSet(platform::ScrollView&,
                                                                                     unsigned state) {
    // The reload button has a picture only while offline and only for the normal state, so an
    // empty but reachable list offers no button picture.
    if (state != platform::ControlStateNormal || OVBasePost::hasNetWork()) return nullptr;
    return platform::Image::named("重新加载");
}

std::optional<platform::Color> OVV53RoomViewController::backgroundColorForEmptyDataSet(
    platform::ScrollView&) {
    return Extend::colorWithHexString("f8f8f8");
}
