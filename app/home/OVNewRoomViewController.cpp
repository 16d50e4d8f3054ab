/*
 * Shows the user's created or joined classes as a calendar above a table, and leads from a row to
 * entering, sharing, editing or deleting a class. A load turns the reply into `totalArr`, derives
 * the calendar's day marks from it, and sends a filtered and ordered copy through `dayList` and
 * `showDayList` to the table; picking another day repeats only the filtering. `isMyRoom` decides
 * which list is requested and which row actions and delete addresses apply. `generation_` lets
 * only the newest load change the screen. Stored callbacks hold the controller weakly, so late
 * replies, taps and notifications do nothing once it is gone.
 */
#include "app/home/OVNewRoomViewController.h"

#include "app/common/OVNavigationController.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/home/ClassRowTools.h"
#include "app/home/OVBaseShareViewController.h"
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/home/OVSearchViewController.h"
#include "app/profile/ClassGate.h"
#include "app/profile/OVEditPerAndinsViewController.h"
#include "app/rooms/OVRoom4TableViewCell.h"
#include "app/rooms/RecordingsRoad.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "media/OrviMediaTool.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/controls/OVScanBarView.h"
#include "ui/extensions/ImageNames.h"
#include "ui/popups/OVButton.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

using platform::localizedString;

namespace {

constexpr const char* kCalTag = "calendar-list";
constexpr const char* kCalSearchImage = ImageNames::app("搜索");
constexpr const char* kCalScanImage = ImageNames::app("扫一扫");
constexpr const char* kCalTodayImage = ImageNames::app("查看今天");
constexpr const char* kCalEmptyImage = ImageNames::app("缺省界面");

// Instants here are seconds since the epoch in a double, the unit of the class times they are
// compared with.
double calNow() {
    return double(platform::Clock::shared().wallMs()) / 1000.0;
}

// The device zone's offset from UTC at an instant, in seconds.
double calZoneOffset(double date) {
    // ICU works in milliseconds and hands back the base offset and the summer-time part
    // separately. A zone eight hours ahead of UTC without summer time gives 28,800,000 ms, so
    // 28800 is returned. A failed lookup counts as UTC.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(date * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) ? double(raw + dst) / 1000.0 : 0;
}

// A code sent as text, such as "0", counts as no code at all. `listRecords` relies on this to tell
// a refusal from a reply it cannot read.
std::optional<int64_t> calReplyCode(const platform::Json& reply) {
    auto it = reply.find("errorcode");
    if (it == reply.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

std::string calErrorMessage(const platform::Json& reply) {
    auto it = reply.find("errormsg");
    return it != reply.end() && it->is_string() ? it->get<std::string>() : localizedString("网络异常");
}

// The same class as a row: same lesson and course.
bool calSameClass(const OVRoomModel& a, const OVRoomModel& b) {
    // Both parts must match. Two absent room ids compare as equal, so the course id then decides
    // alone.
    return a.room_id == b.room_id && a.course_id == b.course_id;
}

// A class record carried by a notification, by value or by pointer.
const OVRoomModel* calRoomObject(const platform::NotificationObject& object) {
    // The returned pointer is borrowed from the notification's object, so callers must copy the
    // record if they need it after the handler. A null shared pointer ends up as null here, just
    // like an object of another type.
    if (auto* value = object.as<OVRoomModel>()) return value;
    if (auto* pointer = object.as<std::shared_ptr<OVRoomModel>>()) return pointer->get();
    return nullptr;
}

// A class time that reads as whole seconds: absent or null (0), an integer, or a decimal text.
bool calTimeReadable(const platform::Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || it->is_null() || it->is_number_integer()) return true;
    if (!it->is_string()) return false;
    const auto& text = it->get_ref<const std::string&>();
    int64_t value = 0;
    // The whole text must be consumed: "1700000000" passes, while "1700000000.5", " 17", "+17", an
    // empty text and a number too large for 64 bits do not.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The `presentLive` token is still set if the controller goes away while it is showing. The switch
// is a subview of the navigation bar, not of this screen's view, so it would stay in the bar if it
// were not taken out here.
OVNewRoomViewController::~OVNewRoomViewController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : tokens_) center.removeObserver(token);
    if (presentLiveToken_) center.removeObserver(*presentLiveToken_);
    if (switchBtn) switchBtn->removeFromSuperview();
}

// Works only while a shared pointer owns the controller; called from the constructor or the
// destructor, `shared_from_this` would throw.
std::weak_ptr<OVNewRoomViewController> OVNewRoomViewController::weakSelf() {
    return std::static_pointer_cast<OVNewRoomViewController>(shared_from_this());
}

// Gives the key by which days are compared. The day marks, the day filter and the border of today
// all match on this text, so they must keep using the same format. Rounding down keeps fractions
// on the same side for instants before 1970 as well.
std::string OVNewRoomViewController::dayText(double date) {
    const auto when = OVCommonTools::Date(std::chrono::milliseconds(int64_t(std::floor(date * 1000))));
    return OVCommonTools::formatdate(when, "yyyy-MM-dd");
}

// ---- Loading ----------------------------------------------------------------------------------------

namespace {

// The screen's ground: lays the calendar, the table and the placeholder out on every pass.
class CalGround : public platform::View {
public:
    using View::View;
    // Empty until `calenderAndTableviewUI` fills it, so earlier layout passes run only the base
    // step.
    std::function<void()> onLayout;
    void layoutSubviews() override {
        View::layoutSubviews();
        if (onLayout) onLayout();
    }
};

}  // namespace

// The root view has to be a `CalGround`, because `calenderAndTableviewUI` casts to that type and
// uses the result without a check.
void OVNewRoomViewController::loadView() {
    auto ground = std::make_shared<CalGround>(platform::Screen::main().bounds());
    setView(ground);
}

void OVNewRoomViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // Must be set before the request below, which reads it to choose the address and the body.
    isMyRoom = true;
    headerWithRefresh();  // the request leaves before the views exist
    creatNavBtns();
    registNotification();
    calenderAndTableviewUI();
    connectSignal();
}

void OVNewRoomViewController::creatNavBtns() {
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    auto search = OVButton::initWithTarget([weak](platform::Control&) {
        if (auto self = weak.lock()) self->showSearchVC();
    });
    search->setFrame({0, 0, 44, 44});
    search->setImage(platform::Image::named(kCalSearchImage));
    // The opposite left and right insets shift the picture 8 points sideways without changing its
    // size.
    search->setImageEdgeInsets({0, 8, 0, -8});
    search->setIdentifier("calendarSearch");
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(search));
    auto scan =
        PushVC::addBarBtnName(*this, std::nullopt, {0, 0, 44, 44}, std::nullopt, std::string(kCalScanImage),
                              false, true, [weak](platform::ViewController&) {
                                  if (auto self = weak.lock()) self->scanBarAction();
                              });
    if (scan) scan->setIdentifier("calendarScan");
    // Index 0 is the created list and any other index the joined one. The flag is changed before
    // the reload because the reload reads it.
    switchBtn = HomeSwith3View::create(
        [weak](int64_t index) {
            auto self = weak.lock();
            if (!self) return;
            self->isMyRoom = index == 0;
            self->headerWithRefresh();
        },
        {localizedString("创建的"), localizedString("加入的")});
    switchBtn->setIdentifier("calendarSwitch");
    // The first load started before the switch existed and could not disable it, so the lock is
    // taken over from `loading_` here.
    switchBtn->setUserInteractionEnabled(!loading_);
    placeSwitch();
}

// Can be called repeatedly: it adds the switch only if the current bar does not hold it yet, and
// otherwise just repositions it. Without a navigation controller it does nothing, which is why
// `applyBar` calls it again on each appearance.
void OVNewRoomViewController::placeSwitch() {
    auto nav = navigationController();
    if (!nav || !switchBtn) return;
    auto bar = nav->navigationBar();
    if (switchBtn->superviewPtr() != bar.get()) bar->addSubview(switchBtn);
    static const char* const kNotched[] = {"iPhone X", "iPhone XR", "iPhone XS Max", "Simulator"};
    // The device name must match an entry exactly; a name that is not listed gets the offset for a
    // status strip of 20.
    const std::string device = OVDevice::getDeviceType(platform::Device::current());
    const bool notched = std::find(std::begin(kNotched), std::end(kNotched), device) != std::end(kNotched);
    switchBtn->setBounds({0, 0, kSwitchWidth, kSwitchHeight});
    const auto centre = bar->center();
    // The bar's centre is given in its parent's coordinates, while the switch is placed in the
    // bar's own. For a 44-high bar below a 20-high strip the centre is at y 42, and 42 - 20 = 22
    // is the middle of the bar. Below a 44-high strip it is 66 - 44 = 22.
    switchBtn->setCenter({centre.x, centre.y - (notched ? 44 : 20)});
}

// These observers stay until the destructor, so they act while another screen covers this one.
// `presentLive` is handled apart and only between appearing and disappearing.
void OVNewRoomViewController::registNotification() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    // The helper captures by reference and is used only inside this method. The block it registers
    // outlives the call, so that one copies the weak pointer and the action.
    auto on = [&](const char* name,
                  std::function<void(OVNewRoomViewController&, const platform::Notification&)> act) {
        tokens_.push_back(
            center.addObserverForName(name, {}, nullptr, [weak, act](const platform::Notification& n) {
                if (auto self = weak.lock()) act(*self, n);
            }));
    };
    on("notificatURLShemeToVC", [](OVNewRoomViewController& s, const platform::Notification& n) {
        if (auto url = n.object.text()) s.jumpVC(*url);
    });
    on("roomRefesh",
       [](OVNewRoomViewController& s, const platform::Notification&) { s.headerWithRefresh(); });
    // The trailing space is part of the name, and a poster has to use exactly the same text to be
    // heard.
    on("CourseLiset ",
       [](OVNewRoomViewController& s, const platform::Notification& n) { s.courseManagerVC(n.object); });
    on("OrderVC", [](OVNewRoomViewController& s, const platform::Notification& n) { s.orderVC(n.object); });
    // The joined list's own refresh reloads the shown list from scratch, as a switch does.
    on("kRefreshTheListOfEntry",
       [](OVNewRoomViewController& s, const platform::Notification&) { s.headerWithRefresh(); });
    on("kJumpRecording", [](OVNewRoomViewController& s, const platform::Notification& n) {
        if (auto* room = calRoomObject(n.object)) s.requestVerification(*room);
    });
}

// Builds the calendar, the table, the placeholder and the folding gesture, in that order. The
// layout callback is installed first, so `layoutViews` has to cope with being called before the
// calendar and the table exist.
void OVNewRoomViewController::calenderAndTableviewUI() {
    auto ground = std::dynamic_pointer_cast<CalGround>(view());
    ground->setBackgroundColor(platform::Color::rgb255(242, 242, 247));  // the grouped-table ground
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    ground->onLayout = [weak] {
        if (auto self = weak.lock()) self->layoutViews();
    };

    calendar = platform::CalendarView::create({0, 0, ground->bounds().width(), kCalendarHeight});
    calendar->setIdentifier("calendar");
    // Passed as a function and not as a fixed number, because the offset can differ between two
    // dates in a zone with summer time.
    calendar->setZoneOffset(calZoneOffset);
    calendar->setBackgroundColor(platform::Color::white());
    calendar->setScope(platform::CalendarScope::Week,
                       false);  // a month high; its first layout closes it to a week
    calendar->setDataSource(this);
    calendar->setDelegate(this);
    calendar->setAppearanceDelegate(this);
    auto& look = calendar->appearance();
    look.weekdayTextColor = platform::Color::black();
    look.titleTodayColor = platform::Color::black();
    // Today gets no fill of its own; it is marked by the red border that
    // `borderDefaultColorForDate` takes from the map filled below.
    look.todayColor = std::nullopt;
    look.selectionColor = platform::Color::red();
    look.titleSelectionColor = platform::Color::white();
    look.eventSelectionColor = platform::Color::white();
    ground->addSubview(calendar);

    borderDefaultColors = {{dayText(calNow()), platform::Color::red()}};

    tableView = platform::TableView::create();
    tableView->setIdentifier("calendarTable");
    tableView->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    tableView->separatorStyleNone = true;
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->rowHeight = kRowHeight;
    // If the class cell cannot be created, a plain cell takes its place. `cellForRow` recognises
    // that by a failed cast and leaves it empty.
    tableView->registerCell(OVRoom4TableViewCell::kIdentifier, [] {
        auto cell = OVRoom4TableViewCell::create();
        return cell ? std::static_pointer_cast<platform::TableViewCell>(cell)
                    : std::make_shared<platform::TableViewCell>();
    });
    tableView->setHidden(true);  // shown once a list load has ended
    ground->addSubview(tableView);

    imgView = platform::ImageView::create();
    imgView->setImage(platform::Image::named(kCalEmptyImage));
    imgView->setIdentifier("calendarEmptyImage");
    imgView->setHidden(true);
    ground->addSubview(imgView);
    label = platform::Label::create();
    label->setText(localizedString("亲，暂未加入课堂..."));
    label->setFont(platform::Font::systemFont(15));
    label->setTextColor(Extend::colorWithHexString("999999"));
    label->sizeToFit();
    label->setIdentifier("calendarEmptyText");
    label->setHidden(true);
    ground->addSubview(label);

    dataSourceArr.clear();
    totalArr.clear();
    // The selection made here is what `viewForHeader` later reads for the day and weekday texts.
    calendar->selectDate(calNow(), true);

    scopeGesture = platform::PanGestureRecognizer::create();
    // The gesture's action holds the calendar weakly, so it does not extend the calendar's life.
    std::weak_ptr<platform::CalendarView> weakCalendar = calendar;
    scopeGesture->addTarget([weakCalendar](platform::GestureRecognizer& g) {
        if (auto c = weakCalendar.lock()) c->handleScopeGesture(g);
    });
    // The gate is a member that points back at this screen, and it is given that pointer before it
    // becomes the delegate.
    scopeGate_.screen = this;
    scopeGesture->setDelegate(&scopeGate_);
    scopeGesture->setMinimumNumberOfTouches(1);
    scopeGesture->setMaximumNumberOfTouches(2);
    ground->addGestureRecognizer(scopeGesture);
    // A drag is offered to the calendar first, and the table scrolls only once the folding gesture
    // has failed. One drag therefore never folds the calendar and scrolls the list together;
    // `scopeGestureShouldBegin` decides which of the two it is.
    tableView->panGestureRecognizer()->requireGestureRecognizerToFail(scopeGesture);

    layoutViews();
    // Asks for the user's review state early, because `passesGate` reads the stored answer when a
    // row action is used.
    windowFlg();
}

// Stacks the calendar, the table and the placeholder from the calendar's current height. It runs
// on each layout pass of the ground and on each change of the calendar's height, so it must not
// depend on what an earlier run left behind.
void OVNewRoomViewController::layoutViews() {
    if (!calendar || !tableView) return;
    auto ground = view();
    // The platform lays the screen under its opaque bar; the calendar starts below it, as on the phone.
    double top = 0;
    // Only a visible, opaque bar pushes the content down; with a hidden or translucent bar, or
    // with no navigation controller, the calendar starts at 0.
    if (auto nav = navigationController();
        nav && !nav->isNavigationBarHidden() && !nav->navigationBar()->isTranslucent())
        top = platform::safeAreaInsets(*nav->view()).top + platform::NavigationBar::kHeight;
    // The height is kept as it is, since the calendar sets it through `boundingRectWillChange`.
    // Only the origin and the width are decided here.
    auto frame = calendar->frame();
    frame.origin = {0, top};
    frame.size.width = ground->bounds().width();
    calendar->setFrame(frame);
    const double tableTop = frame.maxY();
    // The lower limit of 0 keeps the height from turning negative when an open month leaves no
    // room for the table.
    tableView->setFrame({0, tableTop, frame.width(),
                         std::max(0.0, ground->bounds().height() - kTableBottomInset - tableTop)});
    const double width = ground->bounds().width();
    // For a width of 375 and a table top of 300 the picture sits at x 107.5 and spans y 420 to
    // 548, and the text starts at y 566.
    imgView->setFrame({(width - 160) / 2, tableTop + 120, 160, 128});
    label->sizeToFit();
    auto text = label->frame();
    label->setFrame({(width - text.width()) / 2, imgView->frame().maxY() + 18, text.width(), text.height()});
}

void OVNewRoomViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    applyBar();
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    // The check prevents a second registration if this runs again without a disappearance in
    // between; the first token would otherwise be overwritten and could no longer be removed.
    if (!presentLiveToken_)
        presentLiveToken_ = platform::NotificationCenter::defaultCenter().addObserverForName(
            "presentLive", {}, nullptr, [weak](const platform::Notification& n) {
                if (auto self = weak.lock()) self->presentLive(n.object);
            });
    listener_.attach();
}

void OVNewRoomViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    // A screen pushed on a stack joins it only after its will-appear; the bar is styled again now.
    applyBar();
}

// Runs from both will-appear and did-appear, so each step must be harmless when repeated.
void OVNewRoomViewController::applyBar() {
    placeSwitch();
    if (switchBtn) switchBtn->setHidden(false);
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(1);
    if (navigationController())
        navBackgroundImage::setNavBackgroundImage(*this, platform::Image::named("title"));
    // The calendar's top depends on the bar's visibility and translucency, so the layout is
    // computed again after the bar has been styled.
    view()->setNeedsLayout();
}

// Undoes what `applyBar` did. The bar is shared with the other screens of the stack, so a switch
// left visible would show above them too.
void OVNewRoomViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    if (switchBtn) switchBtn->setHidden(true);
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(0);
    navBackgroundImage::resetNavColor(*this);
    if (presentLiveToken_) platform::NotificationCenter::defaultCenter().removeObserver(*presentLiveToken_);
    // Clearing the token lets the next appearance register again; the destructor also reads it to
    // see whether anything is left to remove.
    presentLiveToken_.reset();
    listener_.detach();
}

// ---- Lists ----------------------------------------------------------------------------------------

void OVNewRoomViewController::headerWithRefresh() {
    // The lists and the day marks are replaced when the reply comes (a reply that cannot be read
    // keeps what is shown).
    if (isMyRoom)
        myCreatRoom();
    else
        myJoinRoom();
}

// Loads whichever list `isMyRoom` names. `done` handles the data and `finally` the state of the
// controls. Both first check that their load is still the newest one.
void OVNewRoomViewController::myCreatRoom() {
    const platform::Json body = {{"begintime", 0}, {"endtime", 0}, {"page", 0}, {"cnt", 0}};
    loading_ = true;
    // Blocks switching lists while a request is out. A refresh by notification can still start
    // another load, which is what the generation number is for.
    if (switchBtn) switchBtn->setUserInteractionEnabled(false);
    // Example: load 1 is out when a refresh starts load 2, so `generation_` is 2. When the reply
    // to load 1 arrives it compares 1 with 2 and is dropped, whichever reply comes first.
    const uint64_t generation = ++generation_;
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    auto done = [weak, generation](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
        auto self = weak.lock();
        if (!self || generation != self->generation_ || !reply) return;  // a newer load supersedes it
        // No value means the reply was refused or unreadable and a message has been shown. Leaving
        // here, before the clearing below, keeps the old list and marks.
        auto records = self->listRecords(reply);
        if (!records) return;
        // One instant serves all marks and the day list, so a class cannot change its state
        // halfway through.
        const double now = calNow();
        self->datesWithEvent.clear();
        self->redDatesWithEvent.clear();
        self->totalArr = *records;
        for (const auto& room : self->totalArr) {
            const double start = double(room.course_chapter_start_time);
            const double end = double(room.course_chapter_end_time);
            // A class needs both times to get a mark; 0 stands for a time that was not given.
            if (start == 0 || end == 0) continue;
            // For a class from 100 to 200, a clock at 99 gives a red mark, 200 or later a gray
            // one, and 150 none. The mark goes on the day the class starts.
            if (now >= end) self->datesWithEvent.push_back(dayText(start));
            if (now < start) self->redDatesWithEvent.push_back(dayText(start));
        }
        self->showDayList(self->dayList(now));
        // The calendar asks for its dots through the delegate methods, so it has to be told to ask
        // again once the marks have changed.
        if (self->calendar) self->calendar->reloadData();
    };
    // A superseded load returns early here as well, so the switch stays locked until the newest
    // load has ended.
    auto finally = [weak, generation](OVBasePost::Outcome outcome) {
        auto self = weak.lock();
        if (!self || generation != self->generation_) return;
        if (outcome == OVBasePost::Outcome::Unreadable)
            PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
        self->loading_ = false;
        // The table appears when the load has ended, whatever its outcome, so that a failure does
        // not leave it hidden.
        if (self->tableView) self->tableView->setHidden(false);
        if (self->switchBtn) self->switchBtn->setUserInteractionEnabled(true);
    };
    const auto& catalog = OVOutdoorApiManager::shareInstance();
    // The created list is asked for with zeros in all four fields, the joined list with an empty
    // object. The choice is made at the moment of sending.
    OVBasePost::postWithParametersHasDeviceAndToken(isMyRoom ? body : platform::Json::object(),
                                                    isMyRoom ? catalog.courseList() : catalog.joinList(),
                                                    done, finally);
}

void OVNewRoomViewController::myJoinRoom() {
    // One request path for both lists: the shown list picks the address and the body.
    myCreatRoom();
}

// Accepts two forms of reply: a bare list, or an object with errorcode 0 and a list under "data".
// No value tells the caller to keep what is shown, while an empty vector is a valid answer that
// clears the list.
std::optional<std::vector<OVRoomModel>> OVNewRoomViewController::listRecords(
    const std::optional<platform::Json>& reply) {
    const platform::Json* list = nullptr;
    if (reply && reply->is_array()) {
        list = &*reply;
    } else if (reply && reply->is_object()) {
        const auto code = calReplyCode(*reply);
        // Only a readable code other than 0 counts as a refusal and shows the service's own
        // message. An object without a readable code goes on to the general error below, even if
        // it carries a list.
        if (code && *code != 0) {
            PushVC::showMBProgressHUD(*this, calErrorMessage(*reply));
            return std::nullopt;
        }
        auto data = reply->find("data");
        if (code && data != reply->end() && data->is_array()) list = &*data;
    }
    if (!list) {
        platform::logWarn(kCalTag,
                          "a class list that is neither a list nor an object with one; nothing changes");
        PushVC::showMBProgressHUD(*this, localizedString("网络异常"));
        return std::nullopt;
    }
    std::vector<OVRoomModel> records;
    for (const auto& item : *list) {
        // A faulty record is dropped on its own, so the rest of the list is still shown.
        if (!item.is_object() || !calTimeReadable(item, "course_chapter_start_time") ||
            !calTimeReadable(item, "course_chapter_end_time")) {
            platform::logWarn(kCalTag, "a class record without readable times; skipped");
            continue;
        }
        if (auto room = OVRoomModel::modelWithJSON(item)) records.push_back(*room);
    }
    return records;
}

// Returns the rows for one day in a fixed order: in progress, not begun, without an end, ended.
// `day` selects only the calendar day, while the state of each class is judged by the current
// clock. Within a group the order of `totalArr` is kept.
std::vector<OVRoomModel> OVNewRoomViewController::dayList(double day) const {
    const double now = calNow();
    const std::string chosen = dayText(day);
    std::vector<OVRoomModel> inProgress, notBegun, noEnd, ended;
    for (const auto& room : totalArr) {
        const double start = double(room.course_chapter_start_time);
        const double end = double(room.course_chapter_end_time);
        // The start decides the day, so a class from 23:00 to 01:00 is listed only on the day it
        // begins.
        if (end != 0 && dayText(start) == chosen) {
            // For a class from 100 to 200, 99 is not begun, 100 and 200 are both in progress, and
            // 201 is ended.
            if (now < start)
                notBegun.push_back(room);
            else if (now > end)
                ended.push_back(room);
            else
                inProgress.push_back(room);
        }
        // A class without an end time is listed on whatever day is chosen, and its start is not
        // looked at.
        if (end == 0) noEnd.push_back(room);
    }
    std::vector<OVRoomModel> rows = std::move(inProgress);
    for (auto* group : {&notBegun, &noEnd, &ended}) rows.insert(rows.end(), group->begin(), group->end());
    return rows;
}

// Replaces the rows and reloads the table at once, so that the table does not work from a row
// count that no longer holds. The views are checked because a reply may come before they are
// built. The placeholder follows the new row count.
void OVNewRoomViewController::showDayList(std::vector<OVRoomModel> rows) {
    dataSourceArr = std::move(rows);
    if (tableView) tableView->reloadData();
    const bool empty = dataSourceArr.empty();
    if (imgView) imgView->setHidden(!empty);
    if (label) label->setHidden(!empty);
}

// The labels belong to the table's header and are null until the table has asked for one; calls
// before that have no effect.
void OVNewRoomViewController::setHeaderLabels(double date) {
    if (yearMonthDayL) {
        yearMonthDayL->setText(dayText(date));
        yearMonthDayL->sizeToFit();
    }
    if (weekL) {
        weekL->setText(weekdayStringFromDate(date));
        weekL->sizeToFit();
        if (yearMonthDayL) {
            auto f = weekL->frame();
            // The day text has been sized above, so its right edge is current. With the day at x
            // 10 and 80 wide, the weekday starts at 100.
            f.origin.x = yearMonthDayL->frame().maxX() + 10;
            weekL->setFrame(f);
        }
    }
}

// Works on the classes already loaded and sends no request.
void OVNewRoomViewController::filterDay(double day) {
    setHeaderLabels(day);
    showDayList(dayList(day));
}

// While the joined list is showing, the carried record is not used: the screen moves to the
// created list and loads it anew. Otherwise the record goes to the top of the rows, whatever its
// day and state.
void OVNewRoomViewController::insertRoom(const platform::NotificationObject& object) {
    if (!isMyRoom) {
        isMyRoom = true;
        // Brings the visible switch in line with the flag, which was changed here in code and not
        // by a tap.
        if (switchBtn) switchBtn->setIndex(0);
        headerWithRefresh();
        return;
    }
    auto* room = calRoomObject(object);
    if (!room) return;
    dataSourceArr.insert(dataSourceArr.begin(), *room);
    if (tableView) tableView->reloadData();
}

void OVNewRoomViewController::updateRoom(const platform::NotificationObject& object) {
    auto* room = calRoomObject(object);
    if (!isMyRoom || !room) return;
    // Matches by room id alone, unlike `calSameClass`, so a record whose course id has changed
    // still finds its row. Absent ids are compared as empty texts. If the class is not among the
    // rows shown, nothing changes.
    auto it = std::find_if(dataSourceArr.begin(), dataSourceArr.end(), [&](const OVRoomModel& r) {
        return r.room_id.value_or("") == room->room_id.value_or("");
    });
    if (it == dataSourceArr.end()) return;
    *it = *room;
    if (tableView) tableView->reloadData();
}

// ---- Roads out --------------------------------------------------------------------------------------

void OVNewRoomViewController::connectSignal() {
    ClassGate::connectSignal(shared_from_this());
}

void OVNewRoomViewController::windowFlg() {
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    ClassGate::ReviewOptions options;
    options.hud = true;  // no action on the refused pop-up's edit button here
    ClassGate::windowFlg(
        shared_from_this(),
        [weak](std::optional<OVAuthUserState> state) {
            // Kept for `passesGate`, which reads it when a row action is tapped, possibly long
            // after this answer.
            if (auto self = weak.lock()) self->stateModel = state;
        },
        options);
}

void OVNewRoomViewController::didEditBtnAction() {
    PushVC::pushVC(*this, std::make_shared<OVEditPerAndinsViewController>());
}

void OVNewRoomViewController::requestVerification(const OVRoomModel& room) {
    RecordingsRoad::requestVerification(shared_from_this(), room, RecordingsRoad::Opener::CalendarList);
}

void OVNewRoomViewController::searchAction(const std::string& key) {
    BusinessLogic::search(*this, key);
}

// Hands the known record over and then enters by its room id; a record without an id goes nowhere.
void OVNewRoomViewController::fetchData(const OVRoomModel& room) {
    if (!room.room_id) return;
    OVURLRoomInfoModel entry;
    // Assigns only the base part; whatever `OVURLRoomInfoModel` adds to it keeps its initial
    // value.
    static_cast<OVRoomModel&>(entry) = room;
    BusinessLogic::setTempRoomM(*this, entry);
    searchAction(*room.room_id);
}

void OVNewRoomViewController::showSearchVC() {
    presentViewController(std::make_shared<OVSearchViewController>(), true);
}

void OVNewRoomViewController::jumpVC(const std::string& url) {
    BusinessLogic::intoCallBackRoom(*this, url, BusinessLogic::kAppURLPrefix);
}

void OVNewRoomViewController::courseManagerVC(const platform::NotificationObject& object) {
    auto* room = calRoomObject(object);
    if (!room) return;
    auto list = std::make_shared<OVClassFestivalManagerViewController>();
    list->model = *room;
    PushVC::pushVC(*this, list);
}

void OVNewRoomViewController::orderVC(const platform::NotificationObject& object) {
    auto* room = calRoomObject(object);
    if (!room) return;
    auto page = std::make_shared<OVCourseDetailsViewController>();
    page->hasPaper = false;
    page->model = *room;
    PushVC::pushVC(*this, page);
}

void OVNewRoomViewController::presentLive(const platform::NotificationObject& object) {
    // Only a carried `true` leads to 0; `false`, another type or no object at all leads to 1.
    const bool* flag = object.as<bool>();
    ClassGate::creatRoom(shared_from_this(), flag && *flag ? 0 : 1);
}

// Takes the class key out of a scanned address by removing `base` wherever it occurs, not just at
// the start. With the base "ab/", "ab/12ab/3" gives "123", "x12" gives no value, and "ab/" alone
// gives an empty key. An empty base has to be refused first, because the loop below would find it
// at the same position for ever.
std::optional<std::string> OVNewRoomViewController::classKeyOf(const std::string& text,
                                                               const std::string& base) {
    if (base.empty() || !text.starts_with(base)) return std::nullopt;
    std::string key;
    for (size_t at = 0; at < text.size();) {
        const size_t found = text.find(base, at);
        if (found == std::string::npos) {
            key.append(text, at, std::string::npos);
            break;
        }
        key.append(text, at, found - at);
        at = found + base.size();
    }
    return key;
}

// Without camera permission the user is offered the way to the app's settings, and no scanner is
// created.
void OVNewRoomViewController::scanBarAction() {
    if (!OrviMediaTool::AVMediaTypeVideoPermission()) {
        PushVC::showAlertTitle(*this, localizedString("相机访问受限"),
                               localizedString("需要您允许相机权限才能扫描二维码"), localizedString("设置"),
                               localizedString("取消"),
                               [](platform::AlertAction&) { OrviMediaTool::linkAppSettings(); });
        return;
    }
    auto scanner =
        platform::QRScannerViewController::create(localizedString("取消"), {platform::MetadataType::QRCode});
    scanner->setDelegate(this);
    auto overlay = OVScanBarView::create();
    // The scanner holds the overlay and the overlay holds this block, so a strong pointer here
    // would close a circle and keep both alive.
    std::weak_ptr<platform::QRScannerViewController> weakScanner = scanner;
    overlay->backBlock = [weakScanner] {
        if (auto s = weakScanner.lock()) s->cancel();
    };
    scanner->setOverlay(overlay);
    scanner->modalPresentationStyle = platform::ModalPresentationStyle::FormSheet;
    // The animation starts once the presentation has finished, and only if the scanner still
    // exists. The overlay is captured strongly so that it is there when this runs.
    presentViewController(scanner, true, [weakScanner, overlay] {
        if (weakScanner.lock()) overlay->startAnimation();
    });
}

void OVNewRoomViewController::scannerDidCancel(platform::QRScannerViewController& scanner) {
    scanner.dismissViewController(true);
}

void OVNewRoomViewController::scannerDidScan(platform::QRScannerViewController& scanner,
                                             const std::string& text) {
    // The result is handled only after the scanner has been dismissed, so that whatever the search
    // presents comes from this screen. The text is copied into the block because the reference may
    // not last that long.
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    scanner.dismissViewController(true, [weak, text] {
        auto self = weak.lock();
        if (!self) return;
        auto key = classKeyOf(text, OVOutdoorApiManager::shareInstance().liveOnlineH5URL());
        if (!key) {
            PushVC::showMBProgressHUDInWindow(localizedString("不是有效的课堂地址"));
            return;
        }
        self->searchAction(*key);
    });
}

// ---- Table ----------------------------------------------------------------------------------------

std::shared_ptr<platform::TableViewCell> OVNewRoomViewController::cellForRow(platform::TableView& table,
                                                                             platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVRoom4TableViewCell>(
        table.dequeueReusableCell(OVRoom4TableViewCell::kIdentifier));
    if (!cell) return std::make_shared<platform::TableViewCell>();
    cell->isTitle = false;
    // The row is checked against the current list, so an outdated index gives an unfilled cell and
    // not a read outside the vector.
    if (dataSourceArr.empty() || ip.row < 0 || ip.row >= int64_t(dataSourceArr.size())) return cell;
    cell->setModel(dataSourceArr[size_t(ip.row)]);
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    // Cells are reused, and the two blocks are set only once per cell. That stays correct because
    // they capture no row: the cell passes the room in when it is tapped.
    if (!cell->cameraDidAction)
        cell->cameraDidAction = [weak](const OVRoomModel& room) {
            if (auto self = weak.lock()) self->requestVerification(room);
        };
    if (!cell->shareBlock)
        cell->shareBlock = [weak](const OVRoomModel& room) {
            auto self = weak.lock();
            if (!self) return;
            auto share = std::make_shared<OVBaseShareViewController>();
            share->setModel(room);
            self->presentViewController(share, true);
        };
    return cell;
}

// A class can be entered only when the media connection is up and not in the middle of connecting.
// In any other state, including no manager at all, the user is asked to try again.
void OVNewRoomViewController::didSelectRow(platform::TableView&, platform::IndexPath ip) {
    auto connect = OrviSDKManager::getConnectManager();
    if (connect && connect->isConnect() && !connect->isConnecting()) {
        if (dataSourceArr.empty() || ip.row < 0 || ip.row >= int64_t(dataSourceArr.size())) return;
        // Entry goes by the room's alias and not by its id, and an absent alias is passed as an
        // empty text.
        BusinessLogic::search(*this, dataSourceArr[size_t(ip.row)].room_alias.value_or(""), false);
    } else {
        PushVC::showMBProgressHUD(*this, localizedString("正在链接媒体网络，请重新进入房间"));
    }
}

// A joined class can always be swiped. A created one cannot while it is in progress: from 100 to
// 200, the clock values 100 to 200 refuse, while 99 and 201 allow. A class without an end time is
// allowed at any moment.
bool OVNewRoomViewController::canEditRow(platform::TableView&, platform::IndexPath ip) {
    if (dataSourceArr.empty() || ip.row < 0 || ip.row >= int64_t(dataSourceArr.size())) return false;
    if (!isMyRoom) return true;
    const auto& room = dataSourceArr[size_t(ip.row)];
    const double now = calNow();
    return room.course_chapter_end_time == 0 || now > double(room.course_chapter_end_time) ||
           now < double(room.course_chapter_start_time);
}

// Stops only rooms of type "2", and those only while the user's review state is 0. A refusal shows
// the certification prompt itself, so callers simply do nothing on `false`.
bool OVNewRoomViewController::passesGate(const OVRoomModel& room) {
    if (room.room_type.value_or("") != "2" || OVAuthUserState::stateOf(stateModel) != 0) return true;
    ClassGate::certificationPrompt(shared_from_this());
    return false;
}

std::vector<platform::TableViewRowAction> OVNewRoomViewController::editActionsForRow(platform::TableView&,
                                                                                     platform::IndexPath ip) {
    if (dataSourceArr.empty() || ip.row < 0 || ip.row >= int64_t(dataSourceArr.size())) return {};
    // Copied on purpose: the handlers may run after a reload has replaced the vector, when a
    // reference into it would no longer be valid.
    const OVRoomModel room = dataSourceArr[size_t(ip.row)];
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    platform::TableViewRowAction remove;
    remove.title = localizedString("删除");
    remove.backgroundColor = Extend::colorWithHexString("cd3131");
    remove.handler = [weak, room](platform::TableViewRowAction&, platform::IndexPath at) {
        auto self = weak.lock();
        if (self && self->passesGate(room)) self->deleteRoom(room, at);
    };
    std::vector<platform::TableViewRowAction> actions{remove};
    // Stricter than `canEditRow`: a class that has ended can still be deleted but no longer
    // edited. Editing is also limited to the created list.
    const bool editable =
        room.course_chapter_end_time == 0 || calNow() < double(room.course_chapter_start_time);
    if (isMyRoom && editable) {
        platform::TableViewRowAction edit;
        edit.title = localizedString("编辑");
        edit.backgroundColor = Extend::colorWithHexString("c8c8c8");
        edit.handler = [weak, room](platform::TableViewRowAction&, platform::IndexPath) {
            auto self = weak.lock();
            if (self && self->passesGate(room)) self->editCourse(room);
        };
        actions.push_back(edit);
    }
    return actions;
}

void OVNewRoomViewController::editCourse(const OVRoomModel& room) {
    ClassRowTools::editCourse(shared_from_this(), room);
}

// Asks first, then sends the delete, and touches the list only after the service has accepted. The
// controller is locked anew at each stage, because it may go away while the question or the
// request is pending. The index path is left unnamed since rows can move in that time.
void OVNewRoomViewController::deleteRoom(const OVRoomModel& room, platform::IndexPath) {
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    ClassRowTools::confirmDelete(*this, [weak, room] {
        auto self = weak.lock();
        if (!self) return;
        self->removeRoom(room, [weak, room](bool accepted) {
            auto screen = weak.lock();
            if (!screen) return;
            if (!accepted) {
                platform::logInfo(kCalTag, "什么报错 叫啊叫啊时间啊{}", room.room_id.value_or(""));
                return;
            }
            PushVC::showMBProgressHUD(*screen, localizedString("删除成功"));
            // The row is found by its class now (the day list may have been rebuilt meanwhile).
            auto& rows = screen->dataSourceArr;
            auto it = std::find_if(rows.begin(), rows.end(),
                                   [&](const OVRoomModel& r) { return calSameClass(r, room); });
            if (it != rows.end()) {
                // The index has to be taken before the erase, which invalidates the iterator.
                const int64_t index = it - rows.begin();
                // The data goes before the table is told: when the updates end, the table's row
                // count has to agree with the vector.
                rows.erase(it);
                screen->tableView->beginUpdates();
                screen->tableView->deleteRows({platform::IndexPath{0, index}},
                                              platform::TableViewRowAnimation::Fade);
                screen->tableView->endUpdates();
            }
            // Type 3 is announced under one name and all other types under the other. The
            // notification goes out even if the row was no longer in the list, since the class
            // itself is deleted.
            const bool live = orvi::integerValueOfText(room.room_type.value_or("")) == 3;
            platform::NotificationCenter::defaultCenter().post(
                live ? "deleteLiveRoom" : "deleteInteractiveRoom", platform::NotificationObject::value(room));
        });
    });
}

// Chooses the address and the body. A class of a series in the created list loses just the one
// chapter, named by its room id; another created class is deleted as a course; in the joined list
// the course id goes to the address for joined classes.
void OVNewRoomViewController::removeRoom(const OVRoomModel& room, std::function<void(bool)> block) {
    const auto& catalog = OVOutdoorApiManager::shareInstance();
    std::string url;
    platform::Json body;
    if (room.course_is_series != 0 && isMyRoom) {
        const std::string id = room.room_id.value_or("");
        int64_t chapter = 0;
        // The chapter id is sent as a number, so the whole text has to parse: "12" is sent, while
        // "12a", an empty text or an overflowing number is refused. In that case `block` gets
        // `false` before this method returns.
        auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), chapter);
        if (id.empty() || ec != std::errc() || end != id.data() + id.size()) {
            platform::logWarn(kCalTag, "a chapter id that is no decimal integer; nothing deleted");
            block(false);
            return;
        }
        url = catalog.deleteChapter();
        body = {{"course_chapter_id", chapter}};
    } else {
        url = isMyRoom ? catalog.deleteCourse() : catalog.deleteJoin();
        body = {{"course_id", room.course_id}};
    }
    ClassRowTools::postDelete(weakSelf(), url, body, std::move(block));
}

// Each call builds a new header and points the button and label members at the new views, so later
// calls of `setHeaderLabels` act on the latest header.
std::shared_ptr<platform::View> OVNewRoomViewController::viewForHeader(platform::TableView&, int64_t) {
    const double width = view()->bounds().width();
    auto header = std::make_shared<platform::View>(platform::Rect{0, 0, width, kHeaderHeight});
    header->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    todayBtn = platform::Button::create();
    todayBtn->setIdentifier("calendarToday");
    todayBtn->setTitle(localizedString("查看今天"));
    todayBtn->setBackgroundImage(platform::Image::named(kCalTodayImage));
    todayBtn->setTitleColor(platform::Color::white());
    todayBtn->titleLabel()->setFont(platform::Font::systemFont(12));
    std::weak_ptr<OVNewRoomViewController> weak = weakSelf();
    todayBtn->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->backTodayBtn();
        },
        platform::ControlEventTouchUpInside);
    // At a width of 375 the button starts at x 277 and ends at 365, 10 points from the edge.
    todayBtn->setFrame({width - 10 - 88, 3, 88, 40});
    header->addSubview(todayBtn);
    // A rebuilt header shows the selected day, and today if nothing has been selected yet.
    const double selected = calendar && calendar->selectedDate() ? *calendar->selectedDate() : calNow();
    // Both labels start without a size at the same point; `setHeaderLabels` then sizes them and
    // moves the weekday to the right of the day.
    for (auto* field : {&yearMonthDayL, &weekL}) {
        *field = platform::Label::create();
        (*field)->setTextColor(Extend::colorWithHexString("333333"));
        (*field)->setFont(platform::Font::systemFont(15));
        (*field)->setFrame({10, 12, 0, 0});
        header->addSubview(*field);
    }
    yearMonthDayL->setIdentifier("calendarDay");
    weekL->setIdentifier("calendarWeekday");
    setHeaderLabels(selected);
    return header;
}

void OVNewRoomViewController::backTodayBtn() {
    if (!calendar) return;
    calendar->selectDate(calendar->today(), true);
    // The rows are filtered here directly, without waiting for `didSelectDate`. The selection is
    // read back without a check because it was made on the line above.
    filterDay(*calendar->selectedDate());
}

std::string OVNewRoomViewController::weekdayStringFromDate(double date) {
    // ICU counts the days from 1 for Sunday to 7 for Saturday, so entry 0 is a filler that keeps
    // the weekday number usable as the index.
    static const char* const kNames[8] = {"",       "星期日", "星期一", "星期二",
                                          "星期三", "星期四", "星期五", "星期六"};
    // The calendar below takes ownership of the zone it is given, so nothing has to be freed here.
    UErrorCode status = U_ZERO_ERROR;
    // The device's zone, as the date beside it.
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), status);
    calendar.setTime(date * 1000.0, status);
    const int32_t weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    // ICU calls do nothing once the status holds a failure, so this single check covers all the
    // steps above.
    if (U_FAILURE(status) || weekday < 1 || weekday > 7) return "";
    return localizedString(kNames[weekday]);
}

// ---- Calendar ---------------------------------------------------------------------------------------

int64_t OVNewRoomViewController::numberOfEventsForDate(platform::CalendarView&, double date) {
    const std::string text = dayText(date);
    const auto has = [&](const std::vector<std::string>& days) {
        return std::find(days.begin(), days.end(), text) != days.end();
    };
    // One dot at most, however many classes fall on the day; its colour comes from
    // `eventDefaultColorsForDate`.
    return has(datesWithEvent) || has(redDatesWithEvent) ? 1 : 0;
}

std::optional<std::vector<platform::Color>> OVNewRoomViewController::eventDefaultColorsForDate(
    platform::CalendarView&, double date) {
    const std::string text = dayText(date);
    // The order sets the priority: a day with both an ended and a coming class is shown gray.
    if (std::find(datesWithEvent.begin(), datesWithEvent.end(), text) != datesWithEvent.end())
        return std::vector<platform::Color>{platform::Color::gray()};
    if (std::find(redDatesWithEvent.begin(), redDatesWithEvent.end(), text) != redDatesWithEvent.end())
        return std::vector<platform::Color>{platform::Color::red()};
    return std::nullopt;
}

std::optional<platform::Color> OVNewRoomViewController::borderDefaultColorForDate(platform::CalendarView&,
                                                                                  double date) {
    auto it = borderDefaultColors.find(dayText(date));
    if (it == borderDefaultColors.end()) return std::nullopt;
    return it->second;
}

void OVNewRoomViewController::didSelectDate(platform::CalendarView&, double date) {
    filterDay(date);
}

// The calendar announces its new size as it folds or opens. Only the size is taken over;
// `layoutViews` then sets the origin and moves the table and the placeholder below the new edge.
void OVNewRoomViewController::boundingRectWillChange(platform::CalendarView& cal, platform::Rect bounds,
                                                     bool) {
    auto frame = cal.frame();
    frame.size = bounds.size;
    cal.setFrame(frame);
    layoutViews();
}

void OVNewRoomViewController::currentPageDidChange(platform::CalendarView& cal) {
    // Paging changes just the header's texts; the selected day and the rows stay until a day is
    // picked.
    setHeaderLabels(cal.currentPage());
}

// Decides whether a drag folds the calendar or is left to the table, whose own pan waits for this
// gesture to fail.
bool OVNewRoomViewController::scopeGestureShouldBegin() {
    if (!tableView || !calendar || !scopeGesture) return false;
    // At the top means scrolled to the start or pulled beyond it. With a top inset of 10, an
    // offset of -10 or -25 counts and 0 does not.
    const bool atTop = tableView->contentOffset().y <= -tableView->contentInset().top;
    if (!atTop) return false;
    const double velocity = scopeGesture->velocityInView(view().get()).y;
    // A downward drag has a positive velocity. It opens a week into a month, and an upward drag
    // closes the month again; the opposite directions and a velocity of 0 are refused.
    return calendar->scope() == platform::CalendarScope::Week ? velocity > 0 : velocity < 0;
}
