/*
 * Lists the recordings of one room and lets the user play, share, delete or rename them.
 * viewDidLoad builds the table and calls videoData, whose reply replaces dataArr_ and reloads the
 * table; the row methods then read dataArr_ by index. Deleting and renaming go to the service
 * first and end in another videoData, so the service's list has the last word. Because a reload
 * can move rows while a pop-up is open, the actions copy the id, record or link they need before
 * they show it.
 */
#include "app/rooms/OVRecordingManagerViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVNavigationController.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/rooms/OVModifyVideoNamePopview.h"
#include "app/rooms/OVPlayerViewController.h"
#include "app/rooms/OVRecordingManagerViewCell.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/device/WeChat.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/popups/OVAlertView.h"
#include "ui/popups/OVButton.h"

#include <charconv>
#include <chrono>
#include <fmt/format.h>

namespace {

constexpr const char* kRecListTag = "recordings";
using platform::localizedString;

// Hides one spinner of the list, leaving every message on the view as it is.
void recHide(const std::weak_ptr<platform::ProgressHUD>& spinner) {
    // The lock fails once the spinner is gone, so hiding it a second time does nothing.
    if (auto shown = spinner.lock()) shown->hideAnimated(true);
}

}  // namespace

std::weak_ptr<OVRecordingManagerViewController> OVRecordingManagerViewController::weakList() {
    // shared_from_this needs the screen to be owned by a shared_ptr already, so this must not be
    // called from a constructor.
    return std::static_pointer_cast<OVRecordingManagerViewController>(shared_from_this());
}

const std::shared_ptr<platform::TableView>& OVRecordingManagerViewController::tableView() {
    // Created on first use, so any method may ask for the table, whichever of them runs first.
    if (!tableView_) {
        tableView_ = platform::TableView::create({}, platform::TableViewStyle::Plain);
        tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
        tableView_->separatorStyleNone = true;
    }
    return tableView_;
}

// ---- Loading ------------------------------------------------------------------------------------

void OVRecordingManagerViewController::viewDidLoad() {
    setTitle(localizedString("录制管理"));
    auto back = OVButton::initWithTarget([weak = weakList()](platform::Control&) {
        if (auto self = weak.lock()) PushVC::backLastView(*self);
    });
    back->setFrame({0, 0, 44, 44});
    back->setImage(platform::Image::named("返回"));
    // Opposite insets left and right move the picture 20 points to the left without shrinking it;
    // the button itself stays 44 wide.
    back->setImageEdgeInsets({0, -20, 0, 20});
    back->setIdentifier("recBack");
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));
    if (!OVChangeLogoManager::shareInstance().isChange()) {
        auto share = OVButton::initWithTarget([weak = weakList()](platform::Control&) {
            if (auto self = weak.lock()) self->shareRecordingClass();
        });
        share->setFrame({0, 0, 44, 44});
        share->setImage(platform::Image::named("分享-导航"));
        share->setImageEdgeInsets({0, 8, 0, -8});
        share->setIdentifier("recShareList");
        navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(share));
    }
    auto table = tableView();
    view()->addSubview(table);
    // Fills the whole view for now; keepBelowBar replaces these constraints when the screen
    // appears.
    table->makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(view()); });
    table->setDataSource(this);
    table->setDelegate(this);
    platform::EmptyDataSet::attach(*table, this, this);
    // cellForRow dequeues by this identifier and casts the result to this cell type without a
    // check, so the registration must match both.
    table->registerCell(OVRecordingManagerViewCell::kIdentifier,
                        [] { return std::make_shared<OVRecordingManagerViewCell>(); });
    dataArr_.clear();
    videoData();
}

void OVRecordingManagerViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Attached on appearing and detached in viewWillDisappear, so the listener works only while
    // the screen is showing; keep the two calls paired.
    listener_.attach();
    // The cast gives null under another kind of navigation controller, or under none, and the
    // status style is then left alone.
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(0);
    navBackgroundImage::resetNavColor(*this);
    keepBelowBar();
}

void OVRecordingManagerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    keepBelowBar();  // a stack shown for the first time has laid out its bar only now
}

void OVRecordingManagerViewController::keepBelowBar() {
    auto nav = navigationController();
    if (!nav) return;
    // The platform lays the screen under its opaque bar; the rows start below it, as on the phone.
    const double top = nav->isNavigationBarHidden() || nav->navigationBar()->isTranslucent()
                           ? 0
                           : platform::safeAreaInsets(*nav->view()).top + platform::NavigationBar::kHeight;
    // Remade rather than added to, because this runs more than once per appearance and the old top
    // edge must not remain beside the new one.
    tableView()->remakeConstraints([&](platform::ConstraintMaker& m) {
        m.left().right().bottom().equalTo(view());
        m.top().equalTo(view()).offset(top);
    });
}

void OVRecordingManagerViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    listener_.detach();
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(1);
}

platform::Json OVRecordingManagerViewController::videoSelectBody() const {
    // A missing room, room id or login id is sent as an empty string, so the body has the same
    // four keys in every case.
    return platform::Json{{"role", 1},
                          {"course_id", room && room->room_id ? *room->room_id : ""},
                          {"tag", "media"},
                          {"login_id", loginid.value_or("")}};
}

void OVRecordingManagerViewController::videoData() {
    // Held weakly, so the callbacks do not keep the spinner alive once the view has dropped it.
    std::weak_ptr<platform::ProgressHUD> spinner = platform::ProgressHUD::showHUDAddedTo(view(), true);
    auto self = std::static_pointer_cast<OVRecordingManagerViewController>(shared_from_this());
    OVBasePost::postWithParameters(
        videoSelectBody(), OVOutdoorApiManager::shareInstance().videoSelect(),
        [self](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (!reply) return;  // the rows stay; the request layer or the wait's end said why
            if (!reply->is_array()) {
                platform::logWarn(kRecListTag, "recordings reply is not a list; the rows stay");
                // An object may carry the service's own message, which is shown if it is not
                // empty; any other reply that is not an array gets the general network text.
                if (reply->is_object() && !orvi::errormsgOf(*reply).empty()) {
                    PushVC::showMBProgressHUD(*self, orvi::errormsgOf(*reply));
                } else {
                    PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
                }
                return;
            }
            // Collected in a new vector and moved in at the end, so the old rows stay whole until
            // the new ones are ready. Elements that do not map to a record are dropped and the
            // later ones move up: if the second of three fails, the third becomes row 1.
            std::vector<OVVideoSelectModel> rows;
            for (const auto& element : *reply)
                if (auto record = orvi::modelWithJSON<OVVideoSelectModel>(element)) rows.push_back(*record);
            self->dataArr_ = std::move(rows);
            self->tableView()->reloadData();
        },
        OVBasePost::endingWait([spinner] { recHide(spinner); }));
}

// ---- Rows ---------------------------------------------------------------------------------------

std::string OVRecordingManagerViewController::titleForRow(size_t index) const {
    // A recording with no name, or an empty one, is titled by its position, counted from 0: row 2
    // of the room "Algebra" reads "Algebra-2". Such a title changes when an earlier row goes away.
    if (index < dataArr_.size() && dataArr_[index]._name && !dataArr_[index]._name->empty())
        return *dataArr_[index]._name;
    return fmt::format("{}-{}", room ? room->room_name.value_or("") : "", index);
}

std::string OVRecordingManagerViewController::timeText(const std::optional<std::string>& startRecord) {
    // Stays 0 when there is no start time, so the row then shows the start of 1970 in the
    // formatter's zone.
    double seconds = 0;
    if (startRecord) {
        const char* begin = startRecord->data();
        // Reads the leading number and ignores what follows it. Text without a number at its
        // start, and values that are not finite or exceed 1e13 in size, fall back to 0.
        auto [end, ec] = std::from_chars(begin, begin + startRecord->size(), seconds);
        if (ec != std::errc() || !std::isfinite(seconds) || std::fabs(seconds) > 1e13) seconds = 0;
    }
    const auto date =
        std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<int64_t>(seconds)));
    return OVCommonTools::formatdate(date, "yyyy-MM-dd HH:mm");
}

std::shared_ptr<platform::TableViewCell> OVRecordingManagerViewController::cellForRow(
    platform::TableView& table, platform::IndexPath ip) {
    auto cell = std::static_pointer_cast<OVRecordingManagerViewCell>(
        table.dequeueReusableCell(OVRecordingManagerViewCell::kIdentifier));
    const auto index = static_cast<size_t>(ip.row);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->titleL()->setText(titleForRow(index));
    cell->timeL()->setText(index < dataArr_.size() ? timeText(dataArr_[index].start_record) : "");
    // Set anew each time because cells are reused; an old block would still carry another row's
    // index. The index may be out of date by the time of the tap, so shareRecording checks it
    // again.
    cell->shareBtnActionBlock = [weak = weakList(), index] {
        if (auto self = weak.lock()) self->shareRecording(index);
    };
    return cell;
}

std::string OVRecordingManagerViewController::playerURL(const std::string& recordM3u8) {
    // The URL-query set: unreserved characters, the sub-delimiters, ":", "@", "/" and "?".
    static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@/?";
    std::string out;
    // Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "é" gives
    // "%C3%A9" and a space "%20". The bytes are unsigned because isalnum does not accept negative
    // values.
    for (unsigned char c : recordM3u8) {
        if (std::isalnum(c) || kAllowed.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            // "%" is not in the allowed set, so text that is already escaped is escaped once more:
            // "%20" becomes "%2520".
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

void OVRecordingManagerViewController::didSelectRow(platform::TableView&, platform::IndexPath ip) {
    const auto index = static_cast<size_t>(ip.row);
    // The index is tested first, since the later conditions read the record at that index.
    if (index >= dataArr_.size() || !dataArr_[index].record_m3u8 || dataArr_[index].record_m3u8->empty()) {
        platform::logInfo(kRecListTag, "recording without an address; nothing to play");
        return;
    }
    auto player = std::make_shared<OVPlayerViewController>();
    // The address is set before the player is presented, so the player has it from the start.
    player->videoURL = playerURL(*dataArr_[index].record_m3u8);
    presentViewController(player, true);
}

// ---- Empty page ---------------------------------------------------------------------------------

std::shared_ptr<platform::Image> OVRecordingManagerViewController::imageForEmptyDataSet(
    platform::ScrollView&) {
    // The description below makes the same network test, so keep the two in step: picture and text
    // must speak of the same case.
    return platform::Image::named(OVBasePost::hasNetWork() ? "录制视频-缺省" : "ic_error_page");
}

std::optional<platform::AttributedString> OVRecordingManagerViewController::descriptionForEmptyDataSet(
    platform::ScrollView&) {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::systemFont(15);
    attributes.foregroundColor = Extend::colorWithHexString("999999");
    attributes.paragraphStyle = platform::ParagraphStyle{.alignment = platform::TextAlignment::Center,
                                                         .lineBreakMode = platform::LineBreakMode::WordWrap};
    return platform::AttributedString(
        localizedString(OVBasePost::hasNetWork() ? "亲，没有录制视频哦..."
                                                 : "人类社会乏味的根源是网络信号不好！"),
        attributes);
}

std::optional<platform::Color> OVRecordingManagerViewController::backgroundColorForEmptyDataSet(
    platform::ScrollView&) {
    return Extend::colorWithHexString("f8f8f8");
}

// ---- Tools --------------------------------------------------------------------------------------

bool OVRecordingManagerViewController::canEdit() const {
    // Two empty optionals compare equal, so the speaker's number must be present first; otherwise
    // a room with neither number would count as the creator's own.
    return userRole == 1 && room && room->speaker_user_num &&
           room->speaker_user_num == room->course_create_user_num;
}

std::vector<platform::TableViewRowAction> OVRecordingManagerViewController::editActionsForRow(
    platform::TableView&, platform::IndexPath) {
    // Repeats the test behind canEditRow, so no actions are handed out even if the table asks
    // without it.
    if (!canEdit()) return {};
    auto weak = weakList();
    platform::TableViewRowAction remove;
    remove.title = localizedString("删除");
    remove.backgroundColor = Extend::colorWithHexString("cd3131");
    // The row comes from the handler's own index path at the time of the tap, not from the row for
    // which the action was made.
    remove.handler = [weak](platform::TableViewRowAction&, platform::IndexPath ip) {
        if (auto self = weak.lock()) self->deleteRecording(static_cast<size_t>(ip.row));
    };
    platform::TableViewRowAction edit;
    edit.title = localizedString("编辑");
    edit.backgroundColor = Extend::colorWithHexString("c8c8c8");
    edit.handler = [weak](platform::TableViewRowAction&, platform::IndexPath ip) {
        if (auto self = weak.lock()) self->renameRecording(static_cast<size_t>(ip.row));
    };
    return {remove, edit};
}

std::shared_ptr<platform::View> OVRecordingManagerViewController::windowView() {
    // A view that is not in a window has none to offer, so the key window takes the pop-up
    // instead. The result can still be null, which is why the callers test it.
    if (auto* w = view()->window()) return w->shared_from_this();
    return platform::Window::keyWindow();
}

void OVRecordingManagerViewController::deleteRecording(size_t index) {
    if (index >= dataArr_.size()) return;
    // A copy, because the list may be reloaded while the question is open and the index could then
    // mean another recording.
    const auto record = dataArr_[index];
    auto weak = weakList();
    auto alert = OVAlertView::initAlertView(
        localizedString("录制删除后不可恢复,\n 你确定要删除此录制吗?"), localizedString("确定"),
        localizedString("取消"),
        [weak, record] {
            // The user may confirm after the screen has gone; in that case nothing is sent.
            auto self = weak.lock();
            if (!self) return;
            std::weak_ptr<platform::ProgressHUD> spinner =
                platform::ProgressHUD::showHUDAddedTo(self->view(), true);
            OVBasePost::postWithParametersHasDeviceAndToken(
                platform::Json{{"_id", record._id.value_or("")}, {"tag", "media"}},
                OVOutdoorApiManager::shareInstance().deleteVideo(),
                [weak, record, spinner](std::optional<platform::Json> reply,
                                        std::optional<platform::NetError>) {
                    auto self = weak.lock();
                    if (!self) return;
                    // Hidden before the outcome is looked at, so the spinner goes on success and
                    // on refusal alike.
                    recHide(spinner);
                    if (!reply) return;  // the request layer or the wait's end said why
                    if (!orvi::isAccepted(reply)) {
                        auto text = reply->is_object() ? orvi::errormsgOf(*reply) : std::string();
                        PushVC::showMBProgressHUD(*self, text.empty() ? localizedString("网络异常") : text);
                        return;
                    }
                    PushVC::showTextHUD(*self, localizedString("删除成功"));
                    auto& rows = self->dataArr_;
                    for (auto it = rows.begin(); it != rows.end(); ++it) {
                        // Found again by id, since the rows may have moved while the request was
                        // under way. The loop must stop after erase, which invalidates the
                        // iterator.
                        if (it->_id == record._id) {
                            rows.erase(it);
                            break;
                        }
                    }
                    // The row disappears at once from the local list; the request that follows
                    // brings the service's own state. If that request fails, the shortened list
                    // stays.
                    self->tableView()->reloadData();
                    self->videoData();
                },
                OVBasePost::endingWait([spinner] { recHide(spinner); }));
        },
        nullptr);
    if (auto window = windowView()) alert->showInView(window);
}

void OVRecordingManagerViewController::renameRecording(size_t index) {
    if (index >= dataArr_.size()) return;
    // Only the id is kept, so a reload while the pop-up is open cannot turn the new name to
    // another recording.
    const auto id = dataArr_[index]._id.value_or("");
    auto weak = weakList();
    auto pop = OVModifyVideoNamePopview::initWithDidBlock([weak, id](const std::string& name) {
        if (!weak.lock()) return;
        // The id travels under "id" here but under "_id" when deleting; the two requests do not
        // share a body.
        OVBasePost::postWithParametersHasDeviceAndToken(
            platform::Json{{"_name", name}, {"id", id}}, OVOutdoorApiManager::shareInstance().editVideo(),
            [weak](std::optional<platform::Json>, std::optional<platform::NetError>) {
                // The reply itself is not read: the list is fetched again whatever it says, so the
                // title shown comes from the service and not from the typed name.
                if (auto self = weak.lock()) self->videoData();
            });
    });
    if (auto window = windowView()) pop->showInView(window);
}

std::string OVRecordingManagerViewController::shareLink(const OVVideoSelectModel& record,
                                                        bool wholeList) const {
    // The record's id follows the base address directly: id "7" in room "12" gives the base, then
    // "7?v=5.0&room_id=12". A missing id leaves its place empty.
    auto link = fmt::format("{}{}?v=5.0&room_id={}", OVOutdoorApiManager::shareInstance().shareRecordURL(),
                            record._id.value_or(""), room ? room->room_id.value_or("") : "");
    if (wholeList) link += "&share_whether=1";
    return link;
}

void OVRecordingManagerViewController::sendVideoMessage(int scene, const std::string& title,
                                                        const std::string& link, bool thumbnail) {
    platform::SendMessageToWXReq request;
    // Marks the request as a media message, so that WeChat takes the title, description and video
    // object rather than plain text.
    request.bText = false;
    request.scene = scene;
    request.message.title = title;
    request.message.description = room ? room->content.value_or("") : "";
    if (thumbnail) request.message.setThumbImage(platform::Image::named("AppIcon"));
    request.message.mediaObject = platform::WXVideoObject{link, {}};
    // A false result means only that the request was not handed over; it is logged, and the user
    // sees no message.
    if (!platform::WXApi::sendReq(request)) platform::logInfo(kRecListTag, "WeChat did not take the share");
}

std::shared_ptr<OVRecordingShareView> OVRecordingManagerViewController::newShareSheet(
    std::function<void(int scene)> send) {
    auto sheet = std::make_shared<OVRecordingShareView>();
    // Each button gets its own copy of send, and the scene is the only difference: a chat here,
    // the Moments in the next line.
    sheet->weChatBtnActionBlock = [send] { send(platform::WXSceneSession); };
    sheet->circleBtnActionBlock = [send] { send(platform::WXSceneTimeline); };
    // Keeps the latest sheet reachable through shareView(); the next share replaces it. It is set
    // even if there is no window to show the sheet in.
    shareView_ = sheet;
    if (auto window = windowView()) sheet->showInView(window);
    return sheet;
}

void OVRecordingManagerViewController::shareRecordingClass() {
    // Must come before back() below, which is undefined on an empty vector.
    if (dataArr_.empty()) {
        PushVC::showTextHUD(*this, localizedString("暂无录制可分享"));
        return;
    }
    // The list has no id of its own, so its link is built on the last recording, and
    // "share_whether" marks it as the whole list.
    const auto link = shareLink(dataArr_.back(), true);
    const auto title = room ? room->room_name.value_or("") : "";
    // Link and title are captured by value, so a reload while the sheet is open does not change
    // what is sent.
    newShareSheet([weak = weakList(), link, title](int scene) {
        if (auto self = weak.lock()) self->sendVideoMessage(scene, title, link, false);
    });
}

void OVRecordingManagerViewController::shareRecording(size_t index) {
    if (index >= dataArr_.size()) return;
    const auto link = shareLink(dataArr_[index], false);
    // Built from the room name and index even when the row has its own _name, so the shared title
    // can differ from the one in the list.
    const auto title = fmt::format("{}-{}", room ? room->room_name.value_or("") : "", index);
    newShareSheet([weak = weakList(), link, title](int scene) {
        if (auto self = weak.lock()) self->sendVideoMessage(scene, title, link, true);
    });
}
