/*
 * Keeps a growing list of chat rows and draws each in a reusable cell whose side, colours and name
 * line depend on who sent it. addChat trims and measures a row, stores it beside its height and
 * queues a refresh, after which the table reads both lists by the same row index. A cell fills in
 * its text at once, but a non-system row gets its side and name only when it is settled whether
 * the viewer sent it. That answer comes late, so a per-cell generation number ties it to the row
 * that asked.
 */
#include "live/tools/OVRespondView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <cfloat>

using platform::Color;
using platform::ConstraintMaker;
using platform::LayoutAttribute;

namespace {

constexpr const char* kOVRespondViewTag = "chat";

// Shown, interactive, visible and under the point.
bool takesTouchAt(const platform::View& view, platform::Point p) {
    return !view.isHidden() && view.isUserInteractionEnabled() && view.alpha() > 0.01 && view.pointInside(p);
}

const Color kSystemRed = Color::rgb255(248, 57, 45);

// Gives nothing when the row has no user, when its extension does not parse or when the id is
// empty. An empty id must not get through, or two members without ids would compare as the same
// person.
std::optional<std::string> senderId(const OVChatModel& row) {
    if (!row.user) return std::nullopt;
    auto sender = OrviUser::fromUserExtend(row.user->user_extend);
    if (!sender || sender->user_id.empty()) return std::nullopt;
    return sender->user_id;
}

}  // namespace

// ---- Cell ----------------------------------------------------------------------------------

OVRespondTableViewCell::OVRespondTableViewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    setBackgroundColor(Color::clear());
    grayView = platform::View::create();
    grayView->setBackgroundColor(Color::white());
    grayView->layer().cornerRadius = 2;
    content = std::make_shared<platform::Label>(platform::Rect{10, 20, 200, 50});
    content->setNumberOfLines(0);
    content->setTextColor(Color::white());
    content->setPreferredMaxLayoutWidth(kTextWidth);
    username = std::make_shared<platform::Label>();
    username->setFont(platform::Font::systemFont(10));
    username->setTextColor(Extend::colorWithHexString("666666"));
    // The bubble goes in first so that it lies behind the message and the name.
    contentView()->addSubview(grayView);
    contentView()->addSubview(content);
    contentView()->addSubview(username);
}

float OVRespondTableViewCell::autoCalculateWidthOrHeight(float heightBound, float widthBound, float fontSize,
                                                         const std::string& text) {
    const platform::Size size =
        platform::Font::systemFont(fontSize).boundingSize(text, {double(widthBound), double(heightBound)});
    // The height bound also selects the result: exactly FLT_MAX returns the measured height, and
    // any other bound returns the width. The comparison is for equality, so callers must pass the
    // constant itself.
    return heightBound == FLT_MAX ? float(size.height) : float(size.width);
}

std::string OVRespondTableViewCell::messageText(const OVChatModel& model) {
    // An empty message becomes one space, so measuring and drawing both work on a non-empty text.
    return model.chat.message.empty() ? std::string(" ") : model.chat.message;
}

double OVRespondTableViewCell::heightFor(const OVChatModel& model) {
    // For example, a text measured 12 points high gives a row of 50. The layout uses 30 of the
    // extra 38 around the message (3 above the name, 14 for the name, 6 between the two, 7 below),
    // which leaves the message label 20 points.
    return autoCalculateWidthOrHeight(FLT_MAX, float(kTextWidth), 10, messageText(model)) + kRowExtra;
}

void OVRespondTableViewCell::setModel(const OVChatModel& model) {
    model_ = model;
    // Cells are reused, so each call takes a new number. An answer that carries an older number
    // belongs to a row this cell has stopped showing.
    const uint64_t generation = ++generation_;
    Color textColor = Color::white();
    if (model.messageType == OVChatModel::kSystem) {
        messageType_ = OVChatModel::kSystem;
        grayView->setHidden(true);
        content->setTextAlignment(platform::TextAlignment::Center);
        content->setTextColor(kSystemRed);
        textColor = kSystemRed.withAlpha(0.8);
        username->setText("");
    } else {
        grayView->setHidden(false);
        content->setTextAlignment(platform::TextAlignment::Left);
        const platform::ViewRef ref = this->ref();
        auto* self = this;
        // Both outcomes of the lookup end here. A value is the user manager's verdict; nothing
        // means the viewer's member is unknown, and the row's sending session is compared with the
        // current one instead. The view reference is tested before the cell is touched, because
        // the cell may be destroyed while the answer is on its way.
        auto settle = [ref, self, generation](std::optional<bool> ownByUser) {
            if (!ref || self->generation_ != generation) return;  // the cell shows another row now
            bool own = false;
            if (ownByUser) {
                own = *ownByUser;
            } else {
                const std::string session = orvi::currentSessionId();
                // Without the empty check, a row that has no session id would match a viewer who
                // has no session and be drawn as the viewer's own.
                own = !session.empty() && self->model_.chat.send_session_id == session;
            }
            self->applyOwner(own);
        };
        auto users = OrviSDKManager::getUserManager();
        if (users) {
            users->getSelfUser(Receipt<User>::init(
                [settle, sender = senderId(model)](const User& own) {
                    auto ownUser = OrviUser::fromUserExtend(own.user_extend);
                    if (!ownUser) return settle(std::nullopt);
                    // When the viewer is known but the sender is not, the row counts as somebody
                    // else's; the session comparison is not tried in that case.
                    settle(sender && *sender == ownUser->user_id);
                },
                [settle](const std::string& error) {
                    platform::logInfo(kOVRespondViewTag, "own member not fetched: {}", error);
                    settle(std::nullopt);
                }));
        } else {
            // Without a user manager the fallback is still put off to a later turn, so the side is
            // decided after this method has set the text, as it is when an answer arrives.
            platform::dispatchMain([settle] { settle(std::nullopt); });
        }
    }
    platform::ParagraphStyle paragraph;
    paragraph.alignment = platform::TextAlignment::Left;
    paragraph.lineSpacing = 3;
    content->setAttributedText(platform::AttributedString(
        messageText(model),
        {.font = platform::Font::systemFont(10), .foregroundColor = textColor, .paragraphStyle = paragraph}));
    cellH_ = heightFor(model);
    // A system row needs no owner, so it can be laid out now. The other rows are laid out by
    // applyOwner, because the constraints depend on the message type it sets.
    if (model.messageType == OVChatModel::kSystem) creatLayout();
}

// Finishes a non-system row: records its side, colours the bubble, writes the name line and lays
// the cell out. The type must be set before creatLayout, which branches on it.
void OVRespondTableViewCell::applyOwner(bool own) {
    messageType_ = own ? OVChatModel::kOwn : OVChatModel::kOther;
    grayView->setBackgroundColor(own ? Color::rgb255(249, 58, 46, 0.8) : Color::rgb255(114, 173, 243, 0.8));
    username->setTextAlignment(own ? platform::TextAlignment::Right : platform::TextAlignment::Left);
    // The name starts empty and is assigned even when the row has no user, which clears the name
    // left by the row the cell showed before.
    platform::AttributedString name;
    if (model_.user) {
        const OrviUser sender = OrviUser::fromUserExtend(model_.user->user_extend).value_or(OrviUser{});
        name = platform::AttributedString(
            OVChatModel::cutToUnits(sender.user_nickname, OVChatModel::kMaxNicknameUnits));
        const char* tag = nullptr;
        const char* tagColour = nullptr;
        // Role tags appear on other people's rows only. A sender with role 1 named Li reads "Li ·
        // 主讲", while the same person's own row reads just "Li".
        if (!own && sender.role == 1) tag = "主讲", tagColour = "F65D54";
        if (!own && sender.role == 3) tag = "助教", tagColour = "0D7CCD";
        if (tag) {
            name.append(platform::AttributedString(" · "));
            name.append(
                platform::AttributedString(tag, {.font = platform::Font::systemFont(10),
                                                 .foregroundColor = Extend::colorWithHexString(tagColour)}));
        }
    }
    username->setAttributedText(name);
    creatLayout();
}

// Rebuilds all constraints from scratch, since a reused cell may change sides between rows. The
// name hangs from the top, the message from the name and the bubble from the message, so the
// bubble follows the text's size.
void OVRespondTableViewCell::creatLayout() {
    auto& box = *contentView();
    username->remakeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(box).offset(12);
        make.right().equalTo(box).offset(-12);
        make.height().equalTo(14);
        make.top().equalTo(box).offset(3);
    });
    content->remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(username, LayoutAttribute::Bottom).offset(6);
        make.bottom().equalTo(box).offset(-7);
        make.width().lessThanOrEqualTo(kTextWidth);
        if (messageType_ == OVChatModel::kSystem)
            make.centerX().equalTo(box);
        else if (messageType_ == OVChatModel::kOwn)
            make.right().equalTo(box).offset(-20);
        else
            make.left().equalTo(box).offset(20);
    });
    // The bubble reaches 6 points above the message and 5 below it. With the message 6 under the
    // name and 7 above the row's end, the bubble starts right at the name's lower edge and stops 2
    // points before the row ends.
    grayView->remakeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(content, LayoutAttribute::Top).offset(-6);
        make.bottom().equalTo(content, LayoutAttribute::Bottom).offset(5);
        if (messageType_ == OVChatModel::kSystem) {
            make.centerX().equalTo(box);
        } else if (messageType_ == OVChatModel::kOwn) {
            // The message ends 20 points from the edge and the bubble 12, which leaves 8 points of
            // padding on the outer side. The inner side gets 12 here and 10 on other people's
            // rows.
            make.right().equalTo(box).offset(-12);
            make.left().equalTo(content, LayoutAttribute::Left).offset(-12);
        } else {
            make.left().equalTo(box).offset(12);
            make.right().equalTo(content, LayoutAttribute::Right).offset(10);
        }
    });
    box.layoutIfNeeded();
}

// ---- Table ---------------------------------------------------------------------------------

std::shared_ptr<platform::View> OVRespondTableView::hitTest(platform::Point p) {
    // With touches off the point is not examined at all. An expired web view yields null, which
    // means no hit.
    if (!isTouch) return webView.lock();
    if (!takesTouchAt(*this, p)) return nullptr;
    return platform::TableView::hitTest(p);
}

// ---- Panel ---------------------------------------------------------------------------------

OVRespondView::OVRespondView(platform::Rect frame) : platform::View(frame) {
    tableView_ = std::make_shared<OVRespondTableView>();
    tableView_->setBackgroundColor(Color::clear());
    tableView_->separatorStyleNone = true;
    tableView_->showsVerticalScrollIndicator = false;
    auto notice = std::make_shared<platform::Label>(platform::Rect{0, 0, 0, 34});
    notice->setText(kNotice);
    notice->setFont(platform::Font::systemFont(10));
    notice->setTextAlignment(platform::TextAlignment::Center);
    notice->setTextColor(Extend::colorWithHexString("F8392D"));
    tableView_->setTableHeaderView(notice);
    tableView_->registerCell(OVRespondTableViewCell::kReuseIdentifier,
                             [] { return std::make_shared<OVRespondTableViewCell>(); });
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // Must come after the table is created, because the setter writes the flag into the table as
    // well.
    setIsTouch(true);

    bgView_ = platform::ImageView::create();
    bgView_->setBackgroundColor(Color::rgb255(238, 241, 246, 0.95));

    textFileBtn_ = std::make_shared<platform::Button>();
    textFileBtn_->setBackgroundColor(Extend::colorWithHexString("ffffff"));
    textFileBtn_->setClipsToBounds(true);
    textFileBtn_->layer().cornerRadius = 3;
    textFileBtn_->setTitle(kInputTitle);
    textFileBtn_->setTitleColor(Extend::colorWithHexString("999999"));
    textFileBtn_->titleLabel()->setFont(platform::Font::systemFont(12));
    textFileBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
    textFileBtn_->setContentEdgeInsets({0, 8, 0, 0});
    textFileBtn_->layer().borderWidth = 0.5;
    textFileBtn_->layer().borderColor = Color::black().withAlpha(0.15);

    // The background goes in first so that it stays behind the table and the button.
    addSubview(bgView_);
    addSubview(tableView_);
    addSubview(textFileBtn_);
    tableView_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(*this).offset(2);
        make.left().right().equalTo(*this);
        // The 42 points kept free below the table hold the gap of 7, the button's 30 and a margin
        // of 5.
        make.bottom().equalTo(*this).offset(-42);
    });
    textFileBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(*this).offset(10);
        make.right().equalTo(*this).offset(-10);
        make.top().equalTo(tableView_, LayoutAttribute::Bottom).offset(7);
        make.height().equalTo(30);
    });
    bgView_->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(*this); });
}

void OVRespondView::setIsTouch(bool on) {
    isTouch_ = on;
    tableView_->isTouch = on;
}

// The message is cut before it is measured, so the stored height belongs to the text that will be
// shown. Both lists grow together here and must stay the same length, since heightForRow looks a
// height up by the row's index.
void OVRespondView::addChat(OVChatModel row) {
    row.chat.message = OVChatModel::cutToUnits(std::move(row.chat.message), OVChatModel::kMaxMessageUnits);
    heights_.push_back(OVRespondTableViewCell::heightFor(row));
    dataSource_.push_back(std::move(row));
    // Counts the queued refreshes. Three rows added in one turn make it 3; the first two refreshes
    // lower it to 2 and 1 and return, and the third reaches 0 and reloads once for all three.
    ++pendingRefreshes_;
    platform::dispatchMain([ref = this->ref(), self = this] {
        if (ref) self->refresh();
    });
}

void OVRespondView::refresh() {
    // Rows appended in one turn each schedule a refresh; only the last one does the work, since
    // the earlier ones would show a state the last replaces at once.
    if (--pendingRefreshes_ > 0) return;
    tableView_->reloadData();
    // Scrolling follows the reload because the target index counts the new rows: with five rows it
    // is row 4, which the table learns of only by reloading.
    if (dataSource_.size() >= 2)
        tableView_->scrollToRow({0, int64_t(dataSource_.size()) - 1},
                                platform::TableViewScrollPosition::Bottom, true);
}

std::shared_ptr<platform::TableViewCell> OVRespondView::cellForRow(platform::TableView& table,
                                                                   platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVRespondTableViewCell>(
        table.dequeueReusableCell(OVRespondTableViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<OVRespondTableViewCell>();
    // Runs each time the table asks for a cell, so a row that scrolls back into view asks again
    // who sent it.
    cell->setModel(dataSource_.at(size_t(ip.row)));
    return cell;
}

double OVRespondView::heightForRow(platform::TableView&, platform::IndexPath ip) {
    return heights_.at(size_t(ip.row));
}

std::shared_ptr<platform::View> OVRespondView::hitTest(platform::Point p) {
    if (!isTouch_ || !takesTouchAt(*this, p)) return nullptr;
    return platform::View::hitTest(p);
}
