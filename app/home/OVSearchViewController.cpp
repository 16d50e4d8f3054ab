/*
 * Runs a search and lists the reply in up to two table sections, one class and the home pages.
 * searchText() stores the query and posts it, takeReply() fills courseDataSource and
 * homePagesDataSource, and the table methods work out their sections from which of the two is
 * empty. The history view and the results share one area, so showing one goes with hiding the
 * other. loadView() must supply the outlets before viewDidLoad() uses them, and titleHeight_ must
 * be settled before the history view and the constraints are made. Opening a row dismisses the
 * screen.
 */
#include "app/home/OVSearchViewController.h"

#include "app/common/CountText.h"
#include "app/common/NavBarSearchField.h"
#include "app/common/OVChangeLogoManager.h"
#include "app/common/PageRoot.h"
#include "app/common/ScreenMakers.h"
#include "app/home/ClassRowTools.h"
#include "app/home/OVBaseShareViewController.h"
#include "app/home/OVLCCCell.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/home/OVTeacherHomeFooterView.h"
#include "app/home/OVTeacherHomeHeaderView.h"
#include "app/home/OVV53RoomViewController.h"
#include "app/profile/ClassGate.h"
#include "app/rooms/OVEditeCourseViewController.h"
#include "app/rooms/RecordingsRoad.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "platform/core/Log.h"
#include "platform/device/CrashReporter.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/extensions/ImageNames.h"
#include "ui/popups/OVAlertView.h"

#include <algorithm>
#include <fmt/format.h>

using platform::localizedString;

namespace {

constexpr const char* kSrchTag = "search";

// The reply's errorcode when it is an object with an integer code (D12: nothing else is 0).
std::optional<int64_t> srchReplyCode(const std::optional<platform::Json>& reply) {
    if (!reply || !reply->is_object()) return std::nullopt;
    auto it = reply->find("errorcode");
    // The code has to be a JSON integer: 0 gives 0, while "0" as text or a missing key gives
    // nullopt, which the callers treat as a failure because it is unequal to 0.
    if (it == reply->end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

std::string srchErrorMessage(const platform::Json& reply) {
    // Needs an object, which both callers have established by then. A missing or non-text errormsg
    // falls back to the general network text.
    auto it = reply.find("errormsg");
    return it != reply.end() && it->is_string() ? it->get<std::string>() : localizedString("网络异常");
}

bool srchSameClass(const OVRoomModel& a, const OVRoomModel& b) {
    // Both ids have to match. deleteRoom() uses this to find its class again in a list that may
    // have been replaced in the meantime.
    return a.room_id == b.room_id && a.course_id == b.course_id;
}

// The nib's own views: a text field and a table.
void srchRegisterNibClasses() {
    // Registered before the nib is read, so that the loader can create these two view classes by
    // name.
    platform::Nib::registerClass("TextField", [] { return platform::TextField::create(); });
    platform::Nib::registerClass("TableView", [] { return platform::TableView::create(); });
}

}  // namespace

std::shared_ptr<OVSearchViewController> OVSearchViewController::create() {
    return std::make_shared<OVSearchViewController>();
}

namespace {
// The payment's success screen (app/payments) opens the search screen through this maker.
[[maybe_unused]] const bool kSearchScreenRegistered =
    orvi::common::setSearchScreenMaker([] { return OVSearchViewController::create(); });
}  // namespace

OVSearchViewController::~OVSearchViewController() {
    // Takes back the observers that viewDidLoad() registered, so the center keeps no callbacks for
    // a screen that is gone.
    for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::weak_ptr<OVSearchViewController> OVSearchViewController::weakSelf() {
    // Works only while a shared_ptr owns the controller, so neither the constructor nor the
    // destructor may call it. Buttons, requests and cells capture this weak pointer, lock it when
    // they fire and leave the screen alone if it is gone.
    return std::static_pointer_cast<OVSearchViewController>(shared_from_this());
}

void OVSearchViewController::loadView() {
    srchRegisterNibClasses();
    auto objects = platform::Nib::loadNamed(kNibName, platform::Bundle::mainBundle());
    if (objects.empty()) {
        platform::logError(kSrchTag, "the search screen's nib cannot be read; a plain screen instead");
        platform::ViewController::loadView();
    } else {
        setView(objects.front());
    }
    // The outlets are looked up under whichever root is now set. A root without them gives null
    // pointers, which the replacements below fill, so the later methods can dereference the four
    // outlets without checks.
    auto& root = *view();
    titleView_ = platform::Nib::outlet<platform::ImageView>(root, "titleView");
    cancelBtn_ = platform::Nib::outlet<platform::Button>(root, "cancelBtn");
    searchTF_ = platform::Nib::outlet<platform::TextField>(root, "searchTF");
    tabView_ = platform::Nib::outlet<platform::TableView>(root, "tabView");
    // A nib that lacks an outlet still gives a working screen.
    if (!titleView_) {
        root.addSubview(titleView_ = platform::ImageView::create());
        // Only the height of this frame lasts: it is read as titleHeight_ below, while
        // layoutOutlets() later places the view by constraints.
        titleView_->setFrame({0, 0, 375, 64});
    }
    if (!cancelBtn_) root.addSubview(cancelBtn_ = platform::Button::create());
    if (!searchTF_) root.addSubview(searchTF_ = platform::TextField::create());
    if (!tabView_) root.addSubview(tabView_ = platform::TableView::create());
    // Kept as a number because both historyView() and layoutOutlets() need it later, and
    // viewDidLoad() may still replace it.
    titleHeight_ = titleView_->frame().size.height;
}

void OVSearchViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    courseDataSource.clear();
    homePagesDataSource.clear();
    searchTF_->setPlaceholder(localizedString("课堂ID | 主页名称"));
    cancelBtn_->setTitle(localizedString("取消"));
    // The controller owns the button through its view, so an action that held the controller
    // strongly would keep both alive after the screen is dismissed.
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    cancelBtn_->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->close();
        },
        platform::ControlEventTouchUpInside);
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    auto& center = platform::NotificationCenter::defaultCenter();
    tokens_.push_back(
        center.addObserverForName("CloseSearchVC", {}, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->close();
        }));
    // This request clears the stored list only; the tags on show change when setHistorys() runs
    // next.
    tokens_.push_back(
        center.addObserverForName("kDeleteHistory", {}, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->deleteHistory();
        }));
    // Has to come before historyView() and layoutOutlets() below, since both take the height as it
    // is at that moment.
    if (orvi::common::isNotchDevice()) titleHeight_ = kNotchTitleHeight;
    auto outside = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) self->view()->endEditing(true);
    });
    // The tap only puts the keyboard away; the touch must still reach the row, tag or button under
    // it.
    outside->setCancelsTouchesInView(false);
    // The delegate compares each touch with this field. While the field is unset it lets all
    // touches through, so it is set before the recogniser goes live.
    outsideTouches_.field = searchTF_;
    outside->setDelegate(&outsideTouches_);
    view()->addGestureRecognizer(outside);
    tableConfig();
    searchConfig();
    // The call creates historyView_, which layoutOutlets() then reads directly as a member, so the
    // two steps cannot change places.
    view()->addSubview(historyView());
    layoutOutlets();
    getHotData();
}

void OVSearchViewController::layoutOutlets() {
    // The title bar across the top; the field and the cancel button on its lower 44 points; the
    // results and the history below it.
    titleView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().right().equalTo(view());
        // The field, the cancel button, the results and the history all hang from the title's
        // bottom edge, so this one constraint decides where each of them sits.
        titleHeightConstraint_ = make.height().equalTo(titleHeight_);
    });
    cancelBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().equalTo(view()).offset(-10);
        make.bottom().equalTo(titleView_).offset(-7);
        make.size().equalTo(platform::Size{50, 30});
    });
    searchTF_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(view()).offset(15);
        make.right().equalTo(cancelBtn_, platform::LayoutAttribute::Left).offset(-10);
        make.bottom().equalTo(titleView_).offset(-7);
        make.height().equalTo(30);
    });
    // The results and the history fill the same rectangle; which one is seen is decided by
    // setHidden(), not by layout.
    for (const std::shared_ptr<platform::View>& below :
         {std::static_pointer_cast<platform::View>(tabView_),
          std::static_pointer_cast<platform::View>(historyView_)})
        below->makeConstraints([&](platform::ConstraintMaker& make) {
            make.top().equalTo(titleView_, platform::LayoutAttribute::Bottom);
            make.left().right().bottom().equalTo(view());
        });
}

void OVSearchViewController::tableConfig() {
    auto& table = *tabView_;
    table.separatorStyleNone = true;
    table.setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    table.setTableFooterView(platform::View::create());
    table.setDataSource(this);
    table.setDelegate(this);
    platform::EmptyDataSet::attach(table, this, this);
    // OVV53RoomCell::create() can give null. A plain cell then stands in for it, and cellForRow()
    // notices this by its failed cast and tries to create the real one again.
    table.registerCell(OVV53RoomCell::kIdentifier, [] {
        auto cell = OVV53RoomCell::create();
        return cell ? std::static_pointer_cast<platform::TableViewCell>(cell)
                    : std::make_shared<platform::TableViewCell>();
    });
    OVLCCCell::registerNib(table);
    table.registerHeaderFooterClass<OVTeacherHomeHeaderView>(OVTeacherHomeHeaderView::kIdentifier);
    table.registerHeaderFooterClass<OVTeacherHomeFooterView>(OVTeacherHomeFooterView::kIdentifier);
    // Stays hidden until takeReply() shows it, so that "no results" is not displayed before
    // anything was searched.
    table.setHidden(true);
}

void OVSearchViewController::searchConfig() {
    auto& field = *searchTF_;
    field.setReturnKeyType(platform::ReturnKeyType::Search);
    // An empty view 10 points wide keeps the text away from the rounded left edge.
    field.setLeftView(platform::View::create({0, 0, 10, 10}));
    field.setLeftViewMode(platform::TextFieldViewMode::Always);
    field.layer().cornerRadius = 3;
    field.setDelegate(this);
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    field.addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->textFieldDidChange();
        },
        platform::ControlEventEditingChanged);
    field.becomeFirstResponder();
}

void OVSearchViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // Paired with detach() in viewWillDisappear(), so the listener is attached only while the
    // screen is showing.
    listener_.attach();
    if (!searchTF_->isFirstResponder()) searchTF_->becomeFirstResponder();  // the keyboard at once
}

void OVSearchViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    listener_.detach();
}

// ---- Searching ----------------------------------------------------------------------------------

bool OVSearchViewController::textFieldShouldReturn(platform::TextField& field) {
    // An empty field starts no search.
    if (!field.text().empty()) searchText(field.text());
    return true;
}

void OVSearchViewController::textFieldDidChange() {
    // Typing starts no request; only an emptied field matters here. It brings the history back,
    // read anew so that queries stored since the last time are among the tags, and hides the old
    // results.
    if (!searchTF_->text().empty()) return;
    historyView()->setHidden(false);
    historyView()->setHistorys(readhistory().value_or(std::vector<std::string>{}));
    if (!searchTF_->isFirstResponder()) searchTF_->becomeFirstResponder();
    tabView_->setHidden(true);
}

void OVSearchViewController::searchText(const std::string& text) {
    if (text.empty()) return;
    // Stored before the request goes out, so a query that later fails or is refused is in the
    // history as well. The tags show it once the field is emptied.
    writeHistory(text);
    auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    std::weak_ptr<platform::ProgressHUD> weakHud = hud;
    auto hide = [weakHud] {
        if (auto h = weakHud.lock()) h->hideAnimated(true);
    };
    // The two completions share this box: the first puts the reply in, the second takes it out
    // once the outcome is known. It is on the heap because both run after searchText() has
    // returned.
    auto delivered = std::make_shared<std::optional<platform::Json>>();
    OVBasePost::postWithParametersHasDeviceAndToken(
        {{"course_chapter_alias", text}}, OVOutdoorApiManager::shareInstance().courseandpageURL(),
        [hide, delivered](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            // Posted whenever this completion runs, with a reply or with an error, and even if the
            // screen has been closed meanwhile.
            platform::NotificationCenter::defaultCenter().post("roomRefesh");
            hide();
            if (!reply && error) platform::CrashReporter::log(platform::LogLevel::Error, error->description);
            *delivered = std::move(reply);
        },
        [weak, hide, delivered](OVBasePost::Outcome outcome) {
            hide();  // the layer may keep a reply to itself; the HUD never stays
            auto self = weak.lock();
            if (!self) return;
            // Three outcomes reach takeReply(). Delivered hands over the reply; Unreadable and
            // Failed hand over nothing, which clears the old results and shows the empty page, and
            // Unreadable adds a message of its own.
            switch (outcome) {
                case OVBasePost::Outcome::Delivered:
                    self->takeReply(*delivered);
                    return;
                case OVBasePost::Outcome::Unreadable:
                    self->takeReply(std::nullopt);
                    PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
                    return;
                case OVBasePost::Outcome::Failed:
                    self->takeReply(std::nullopt);
                    return;
                case OVBasePost::Outcome::Refused:
                case OVBasePost::Outcome::Kept:
                    // A refusal is no empty result: the request layer showed why, the screen stays.
                    return;
            }
        });
}

void OVSearchViewController::takeReply(const std::optional<platform::Json>& reply) {
    // An object has to carry the integer code 0. A code of 5 stops here, and so does an object
    // without errorcode, because an optional without a value is unequal to 0. No reply at all, or
    // one that is no object, passes on and ends as an empty result.
    if (reply && reply->is_object() && srchReplyCode(reply) != 0) {
        // A refusal the request layer passes on (D12) is no empty result: its text, the screen as
        // it was.
        platform::logWarn(kSrchTag, "a search the service refused; nothing listed");
        PushVC::showMBProgressHUD(*this, srchErrorMessage(*reply));
        return;
    }
    // From here on the search counts as answered: the history gives way and the former results are
    // dropped, even if nothing new is found.
    historyView()->setHidden(true);
    tabView_->setHidden(false);
    courseDataSource.clear();
    homePagesDataSource.clear();
    if (reply && !reply->is_object()) {
        platform::logWarn(kSrchTag, "a search reply that is no object; nothing found");
        PushVC::showMBProgressHUD(*this, localizedString("网络异常"));
    } else if (reply) {
        // A missing or null course means that no class matched and is not logged. At most one
        // class is ever listed.
        if (auto course = reply->find("course"); course != reply->end() && !course->is_null()) {
            auto room = course->is_object() ? OVRoomModel::modelWithJSON(*course) : std::nullopt;
            if (room)
                courseDataSource.push_back(*room);
            else
                platform::logWarn(kSrchTag, "a search reply whose course is no class; no class listed");
        }
        if (auto pages = reply->find("home_pages"); pages != reply->end() && !pages->is_null()) {
            if (pages->is_array()) {
                // An item that cannot be read as a page is skipped on its own; the others keep
                // their order.
                for (const auto& item : *pages)
                    if (auto page = OVHomePageModel::modelWithJSON(item))
                        homePagesDataSource.push_back(*page);
            } else {
                platform::logWarn(kSrchTag, "a search reply whose home pages are no list; no pages listed");
            }
            if (!homePagesDataSource.empty())
                platform::NotificationCenter::defaultCenter().post("learningrefesh");
        }
    }
    // Comes after both lists are final, because the table's sections, rows and heights are worked
    // out from them.
    tabView_->reloadData();
}

void OVSearchViewController::close() {
    view()->endEditing(true);
    // A close request can also come by notification, when nothing presents the screen; then only
    // the keyboard goes.
    if (presentingViewController()) dismissViewController(false);
}

std::shared_ptr<platform::NavigationController>
OVSearchViewController::getRootTabbarSelectNavigationController() const {
    return RecordingsRoad::getRootTabbarSelectNavigationController();
}

// ---- History and hot searches ------------------------------------------------------------------

std::string OVSearchViewController::historyKey() {
    auto session = RootClass::rootEntity();
    // Each user has a list of their own: user 42 reads "historyTagArr42", and without a session or
    // user the key is "historyTagArr0". The key is built on each call, so a change of user
    // switches lists at once.
    const int64_t id = session && session->user ? session->user->userId : 0;
    return fmt::format("historyTagArr{}", id);
}

std::optional<std::vector<std::string>> OVSearchViewController::readhistory() const {
    return platform::UserDefaults::standardUserDefaults().stringArrayForKey(historyKey());
}

void OVSearchViewController::writeHistory(const std::string& text) {
    auto list = readhistory().value_or(std::vector<std::string>{});
    // Removing the text before inserting it keeps entries unique and the newest first: searching
    // "b" with ["a", "b"] stored gives ["b", "a"]. The comparison is exact, so "B" and "b" are two
    // entries.
    std::erase(list, text);
    list.insert(list.begin(), text);
    platform::UserDefaults::standardUserDefaults().setObject(platform::Json(list), historyKey());
}

void OVSearchViewController::deleteHistory() {
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(historyKey());
}

void OVSearchViewController::deleteAction() {
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    auto alert = OVAlertView::initAlertView(
        localizedString("确定删除全部历史记录?"), localizedString("确定"), localizedString("取消"),
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Two steps, because deleteHistory() touches only the store and setHistorys() only the
            // tags. With the first alone the old tags would stay; with the second alone they would
            // return on the next read.
            self->deleteHistory();
            self->historyView()->setHistorys({});
        },
        nullptr);
    alert->showInView(view());
}

const std::shared_ptr<OVSearchTitleHistoryView>& OVSearchViewController::historyView() {
    // Created once, on first use. It needs the screen's view and the settled titleHeight_, so
    // loadView() has to have run. The frame only gives a starting size; the constraints from
    // layoutOutlets() replace it.
    if (historyView_) return historyView_;
    historyView_ = std::make_shared<OVSearchTitleHistoryView>(
        platform::Rect{0, 0, view()->bounds().size.width, view()->bounds().size.height - titleHeight_});
    historyView_->setIdentifier("historyView");
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    historyView_->deleteBtn()->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->deleteAction();
        },
        platform::ControlEventTouchUpInside);
    historyView_->setHistorys(readhistory().value_or(std::vector<std::string>{}));
    // Tags and hot rows both report through this block, so a tapped hot name is searched and
    // stored in the history like a typed one. The text field keeps what it had.
    historyView_->historyBlock = [weak](const std::string& text) {
        if (auto self = weak.lock()) self->searchText(text);
    };
    return historyView_;
}

void OVSearchViewController::getHotData() {
    auto session = RootClass::rootEntity();
    // Without a session, token or device the keys are still sent, with empty text as their value.
    const platform::Json body = {{"user_token", session ? session->token.value_or("") : ""},
                                 {"user_device", session ? session->device.value_or("") : ""},
                                 {"index", 5}};
    auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    std::weak_ptr<platform::ProgressHUD> weakHud = hud;
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    OVBasePost::postWithParameters(
        body, OVOutdoorApiManager::shareInstance().hotRecommendURL(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            auto self = weak.lock();
            if (!self) return;
            std::vector<std::string> names;
            // Unlike a search reply, this one is the list itself, with no errorcode around it.
            if (reply && reply->is_array()) {
                for (const auto& item : *reply)
                    if (auto page = OVHomePageModel::modelWithJSON(item))
                        names.push_back(page->home_page_name);
            } else if (reply) {
                platform::logWarn(kSrchTag, "a hot list reply that is no list; the list stays empty");
            }
            // Also reached when the request gave no reply. The names are then empty, and the full
            // variant shows the hot title over a table without rows.
            self->historyView()->setHotData(std::move(names));
        },
        [weakHud](OVBasePost::Outcome) {
            // Hidden by the outcome completion, so the indicator goes away without waiting for a
            // usable reply.
            if (auto h = weakHud.lock()) h->hideAnimated(true);
        });
}

// ---- Result list --------------------------------------------------------------------------------

bool OVSearchViewController::isPageSection(int64_t section) const {
    // With both lists filled, section 0 is the class and section 1 the pages. With pages alone
    // they move up to section 0. With a class alone, or nothing, this is false for each section.
    // The other table methods ask here, so the order of the sections is decided in one place.
    if (!courseDataSource.empty() && !homePagesDataSource.empty()) return section == 1;
    return courseDataSource.empty() && !homePagesDataSource.empty();
}

int64_t OVSearchViewController::numberOfSections(platform::TableView&) {
    // With nothing found there is still one section: isPageSection(0) is false then, so it counts
    // the empty class list and has 0 rows.
    return !courseDataSource.empty() && !homePagesDataSource.empty() ? 2 : 1;
}

int64_t OVSearchViewController::numberOfRows(platform::TableView&, int64_t section) {
    return isPageSection(section) ? int64_t(homePagesDataSource.size()) : int64_t(courseDataSource.size());
}

double OVSearchViewController::heightForRow(platform::TableView&, platform::IndexPath ip) {
    return isPageSection(ip.section) ? kPageRowHeight : kClassRowHeight;
}

double OVSearchViewController::heightForHeader(platform::TableView&, int64_t section) {
    // The class section has no header view, so its height is next to nothing.
    return isPageSection(section) ? kPageHeaderHeight : 0.001;
}

double OVSearchViewController::heightForFooter(platform::TableView&, int64_t section) {
    return isPageSection(section) ? kPageFooterHeight : 0.01;
}

std::shared_ptr<platform::View> OVSearchViewController::viewForHeader(platform::TableView& table,
                                                                      int64_t section) {
    if (!isPageSection(section)) return nullptr;
    auto header = std::dynamic_pointer_cast<OVTeacherHomeHeaderView>(
        table.dequeueReusableHeaderFooterView(OVTeacherHomeHeaderView::kIdentifier));
    if (header) header->showbtn(false);
    return header;
}

std::shared_ptr<platform::View> OVSearchViewController::viewForFooter(platform::TableView& table,
                                                                      int64_t section) {
    if (!isPageSection(section)) return nullptr;
    auto footer = std::dynamic_pointer_cast<OVTeacherHomeFooterView>(
        table.dequeueReusableHeaderFooterView(OVTeacherHomeFooterView::kIdentifier));
    // The total covers both sections although it stands under the pages: one class and three pages
    // give 4. A result with a class alone shows no footer.
    if (footer)
        footer->titleLB()->setText(localizedCountFormat(
            "共找到相关信息%li条",
            static_cast<long long>(courseDataSource.size() + homePagesDataSource.size())));
    return footer;
}

std::shared_ptr<platform::TableViewCell> OVSearchViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath ip) {
    if (isPageSection(ip.section)) {
        auto cell = std::dynamic_pointer_cast<OVLCCCell>(table.dequeueReusableCell(OVLCCCell::kIdentifier));
        if (!cell) cell = OVLCCCell::create();
        if (!cell) return std::make_shared<platform::TableViewCell>();
        // The row is checked against the list as it is now; one beyond its end gives a cell with
        // no new model.
        if (ip.row >= 0 && ip.row < int64_t(homePagesDataSource.size()))
            cell->setModel(homePagesDataSource[size_t(ip.row)]);
        return cell;
    }
    auto cell =
        std::dynamic_pointer_cast<OVV53RoomCell>(table.dequeueReusableCell(OVV53RoomCell::kIdentifier));
    if (!cell) cell = OVV53RoomCell::create();
    // A plain cell is returned when the real one cannot be created, so the table gets a cell in
    // that case too.
    if (!cell) return std::make_shared<platform::TableViewCell>();
    if (ip.row >= 0 && ip.row < int64_t(courseDataSource.size()))
        cell->setModel(courseDataSource[size_t(ip.row)]);
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    // Set once per cell, since a reused cell keeps its blocks. That works because the room comes
    // in as an argument; a captured row or room would be out of date after reuse.
    if (!cell->toolBtnBlock)
        cell->toolBtnBlock = [weak](const OVRoomModel& room, OVV53RoomCell& row) {
            auto self = weak.lock();
            if (!self) return;
            // The panel opened before is hidden first, because showAlertTool() then overwrites the
            // only pointer to it.
            if (auto open = self->toolView()) open->hidden();
            self->showAlertTool(room, row);
        };
    if (!cell->recordBtnBlock)
        cell->recordBtnBlock = [weak](const OVRoomModel& room, OVV53RoomCell&) {
            if (auto self = weak.lock()) self->requestVerification(room);
        };
    return cell;
}

void OVSearchViewController::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    table.deselectRow(ip, true);
    if (isPageSection(ip.section)) {
        if (ip.row < 0 || ip.row >= int64_t(homePagesDataSource.size())) return;
        view()->endEditing(true);
        auto page = std::make_shared<OVTeacherDetailH5VC>();
        page->setModel(homePagesDataSource[size_t(ip.row)]);
        page->hidesBottomBarWhenPushed = true;
        // The page goes onto the selected tab's navigation, beneath this presented screen, and the
        // dismissal without animation then reveals it. If there is no such navigation, the screen
        // still closes.
        if (auto nav = getRootTabbarSelectNavigationController()) nav->pushViewController(page, true);
        dismissViewController(false);
        return;
    }
    if (ip.row < 0 || ip.row >= int64_t(courseDataSource.size())) return;
    auto connect = OrviSDKManager::getConnectManager();
    // A class opens only over an established connection, and one still being made counts as not
    // ready. The screen then stays, so the user can tap again. Page rows have returned above and
    // do not need it.
    if (!connect || !connect->isConnect() || connect->isConnecting()) {
        PushVC::showMBProgressHUD(*this, localizedString("正在链接媒体网络，请重新进入房间"));
        return;
    }
    // Copied out before the dismissal. The completion captures this text alone, so it works even
    // when the controller is gone by then, and it looks up the visible screen only after the
    // dismissal has ended.
    const std::string alias = courseDataSource[size_t(ip.row)].room_alias.value_or("");
    dismissViewController(true, [alias] {
        auto nav = RecordingsRoad::getRootTabbarSelectNavigationController();
        auto top = nav ? nav->topViewController() : nullptr;
        if (top) BusinessLogic::search(*top, alias, true);
    });
}

bool OVSearchViewController::OutsideTouches::gestureRecognizerShouldReceiveTouch(
    platform::GestureRecognizer&, const platform::Touch& touch) {
    // Refuses touches on the field and on its subviews, so that tapping into the text or a button
    // inside the field does not end editing. If the touched view or the field no longer exists,
    // there is nothing to protect and the tap is accepted.
    auto hit = touch.view.lock();
    auto shown = field.lock();
    return !hit || !shown || (hit != shown && !hit->isDescendantOf(shown.get()));
}

// ---- Empty page ---------------------------------------------------------------------------------

std::shared_ptr<platform::Image> OVSearchViewController::imageForEmptyDataSet(platform::ScrollView&) {
    // The network is asked when the empty page is drawn, not when the search ran. The description
    // makes the same choice, so picture and text agree.
    return platform::Image::named(OVBasePost::hasNetWork() ? ImageNames::app("缺省图暂无数据")
                                                           : "ic_error_page");
}

std::optional<platform::AttributedString> OVSearchViewController::descriptionForEmptyDataSet(
    platform::ScrollView&) {
    return NavBarSearchField::emptyDescription(
        OVBasePost::hasNetWork() ? "抱歉，暂无搜索结果！" : "人类社会乏味的根源是网络信号不好！");
}

std::optional<platform::Color> OVSearchViewController::backgroundColorForEmptyDataSet(platform::ScrollView&) {
    return Extend::colorWithHexString("f8f8f8");
}

// ---- Class tools ----------------------------------------------------------------------------------

void OVSearchViewController::showAlertTool(const OVRoomModel& room, OVV53RoomCell& cell) {
    // Kept in toolView_ so that the next tap on a row's tool button can find this panel and hide
    // it.
    toolView_ = ClassRowTools::showFor(weakSelf(), room, cell, tabView_);
}

void OVSearchViewController::showShare(const OVRoomModel& room) {
    ClassRowTools::showShare(*this, room);
}

void OVSearchViewController::editCourse(const OVRoomModel& room) {
    ClassRowTools::editCourse(shared_from_this(), room);
}

void OVSearchViewController::deleteRoom(const OVRoomModel& room, platform::IndexPath) {
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    // The room is copied into both callbacks, as the list may change while the user decides and
    // the service answers. The screen is locked anew in each, since it can be closed at either
    // stage.
    ClassRowTools::confirmDelete(*this, [weak, room] {
        auto self = weak.lock();
        if (!self) return;
        self->removeRoom(room, [weak, room](bool accepted) {
            auto screen = weak.lock();
            if (!screen || !accepted) return;
            PushVC::showMBProgressHUD(*screen, localizedString("删除成功"));
            // The class row is the only row of its section: when it goes, the section goes
            // with it (two sections become one), else the table reloads to its empty page.
            auto& rooms = screen->courseDataSource;
            // Searched by its ids when the answer arrives, because a newer search may have
            // replaced the list. If the class is no longer there, the table is left as it is.
            auto it = std::find_if(rooms.begin(), rooms.end(),
                                   [&](const OVRoomModel& r) { return srchSameClass(r, room); });
            if (it != rooms.end()) {
                // Pages present beside the class, which was just found in its list, mean two
                // sections on screen before the erase.
                const bool twoSections = !screen->homePagesDataSource.empty();
                rooms.erase(it);
                auto table = screen->tabView();
                bool consistent = false;
                if (twoSections && rooms.empty()) {
                    table->beginUpdates();
                    // Section 0 is the class section while both lists are filled. The data has to
                    // change first: after the erase numberOfSections() answers 1 and the pages
                    // become section 0, which is what the table must find at endUpdates().
                    table->deleteSections({0}, platform::TableViewRowAnimation::Fade);
                    consistent = table->endUpdates();
                }
                // Reached with false when no section was removed, or when endUpdates() did not
                // accept the change; the full reload then brings the table back in line with the
                // lists.
                if (!consistent) table->reloadData();
            }
            // Posted even if the row was no longer listed, since the deletion itself went through.
            platform::NotificationCenter::defaultCenter().post("roomRefesh");
        });
    });
}

std::optional<OVSearchViewController::DeleteCall> OVSearchViewController::deleteCall(
    const OVRoomModel& room) {
    const auto& catalog = OVOutdoorApiManager::shareInstance();
    // A chapter of a series is deleted by its own id, which the model holds as text and the
    // request sends as a number: "120" becomes 120. Text that is no whole number gives nullopt, so
    // no request is made. Other classes go by course_id.
    if (room.course_is_series != 0) {
        const auto chapter = orvi::wholeNumberOfText(room.room_id.value_or(""));
        if (!chapter) return std::nullopt;
        return DeleteCall{catalog.deleteChapter(), {{"course_chapter_id", *chapter}}};
    }
    const std::string role = room.role.value_or("");
    const platform::Json body = {{"course_id", room.course_id}};
    // The role picks the path only; the body is the same for both. Roles "2", "4" and "5" use
    // deleteJoin(), and any other value, a missing role included, uses deleteCourse().
    if (role == "2" || role == "5" || role == "4") return DeleteCall{catalog.deleteJoin(), body};
    return DeleteCall{catalog.deleteCourse(), body};
}

// Reports the result through the block: true only for a reply with the integer code 0, false for a
// bad id, a refusal or a failed request. The block may run before this method returns, as it does
// for a bad id, and must be callable, since it is not checked.
void OVSearchViewController::removeRoom(const OVRoomModel& room, std::function<void(bool)> block) {
    auto call = deleteCall(room);
    if (!call) {
        platform::logWarn(kSrchTag, "a chapter id that is no integer; nothing deleted");
        block(false);
        return;
    }
    std::weak_ptr<OVSearchViewController> weak = weakSelf();
    // Shared by both completions: once the first has reported a reply, the second must not call
    // the block again.
    auto answered = std::make_shared<bool>(false);
    OVBasePost::postWithParametersHasDeviceAndToken(
        call->body, call->path,
        [weak, block, answered](std::optional<platform::Json> reply,
                                std::optional<platform::NetError> error) {
            if (!reply) {
                if (error) platform::logDebug(kSrchTag, "什么报错 叫啊叫啊时间啊{}", error->description);
                return;  // told by the second completion
            }
            *answered = true;
            const auto code = srchReplyCode(reply);
            // A reply without an integer code does not count as success, because an empty optional
            // is unequal to 0.
            if (code == 0) {
                block(true);
                return;
            }
            // With a code, the service's own text is shown. Without one the reply may not even be
            // an object, so srchErrorMessage() is not called and the network text is used. The
            // block is told even when the screen is gone.
            if (auto self = weak.lock())
                PushVC::showMBProgressHUD(*self,
                                          code ? srchErrorMessage(*reply) : localizedString("网络异常"));
            block(false);
        },
        [weak, block, answered](OVBasePost::Outcome outcome) {
            if (*answered) return;
            // Only an unreadable answer gets a message here; the other outcomes without a reply
            // just report false.
            if (outcome == OVBasePost::Outcome::Unreadable)
                if (auto self = weak.lock()) PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
            block(false);
        });
}

void OVSearchViewController::requestVerification(const OVRoomModel& room) {
    // Passes a strong pointer to this screen and names the search results as the starting point,
    // as pushRecordVC() does for its own step.
    RecordingsRoad::requestVerification(shared_from_this(), room, RecordingsRoad::Opener::SearchResults);
}

void OVSearchViewController::pushRecordVC(const OVRoomModel& room, int64_t role) {
    RecordingsRoad::pushRecordVC(shared_from_this(), room, role, RecordingsRoad::Opener::SearchResults);
}
