// The chat panel: the notice row and input button, appends that reload later and follow the
// newest row, row heights, system rows, touches let through; and, against a loopback room with the
// real user manager, own and other rows with their colours, tags and bubbles.
#include "live/tools/OVRespondView.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Render.h"
#include "sdk/v3/manager/OrviUser.h"
#include "testing/loopback/RoomLogin.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using platform::Color;

namespace {

// Builds a row that starts as kOther. The sender's user is set only when userExtend is given, so
// rows without it carry no nickname or role. The same session id goes into the chat and the user.
OVChatModel chatRow(const std::string& message, const std::string& sessionId = "s-x",
                    std::optional<std::string> userExtend = std::nullopt) {
    OVChatModel row;
    row.messageType = OVChatModel::kOther;
    row.iconName = "avatar";
    row.chat.message = message;
    row.chat.send_session_id = sessionId;
    if (userExtend) row.user = User{sessionId, "room-1", *userExtend, ""};
    return row;
}

// Null when the table has no cell for that row or the cell has another class, so check the result
// before using it.
std::shared_ptr<OVRespondTableViewCell> cellAt(OVRespondView& panel, int64_t row) {
    return std::dynamic_pointer_cast<OVRespondTableViewCell>(panel.tableView()->cellForRow({0, row}));
}

class ChatPanel : public orvi::PopupTest {
protected:
    std::shared_ptr<OVRespondView> panel = OVRespondView::create({{0, 100}, {300, 400}});
    void SetUp() override {
        PopupTest::SetUp();
        window->addSubview(panel);
        window->layoutIfNeeded();
    }
    // Appending only queues a reload. The first drain runs it, the clock then moves for anything
    // timed, and the second drain and the layout bring the cells up to date.
    void settle() {
        platform::RunLoop::main().drain();
        advance(1);
        platform::RunLoop::main().drain();
        window->layoutIfNeeded();
    }
};

TEST_F(ChatPanel, EmptyPanelShowsNoticeAndInputButton) {
    auto notice = std::dynamic_pointer_cast<platform::Label>(panel->tableView()->tableHeaderView());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "系统消息：请文明上网，杜绝低俗色情广告");
    EXPECT_EQ(notice->textColor(), Color::rgb255(0xF8, 0x39, 0x2D));
    EXPECT_DOUBLE_EQ(notice->frame().size.height, 34);
    EXPECT_EQ(panel->textFileBtn()->currentTitle(), "说点什么吧...");
    // The table ends at 2 + 356 = 358, and the button takes 365 to 395 of the panel's height of
    // 400. Across, 10 + 280 + 10 makes up its width of 300.
    EXPECT_EQ(panel->tableView()->frame(), (platform::Rect{0, 2, 300, 356}));
    EXPECT_EQ(panel->textFileBtn()->frame(), (platform::Rect{10, 365, 280, 30}));
    EXPECT_EQ(panel->bgView()->backgroundColor(), Color::rgb255(238, 241, 246, 0.95));
    // The notice is the table's header and not a row, so an empty panel counts none.
    EXPECT_EQ(panel->tableView()->totalRows(), 0);
    platform::saveSnapshot(*panel, "chat-panel-empty");
}

TEST_F(ChatPanel, AppendsReloadLaterAndFollowTheNewestRow) {
    panel->addChat(chatRow("first"));
    EXPECT_EQ(panel->dataSource().size(), 1u);
    EXPECT_EQ(panel->tableView()->totalRows(), 0);  // the reload comes in a later turn
    settle();
    EXPECT_EQ(panel->tableView()->totalRows(), 1);
    // One row fits into the table, so following the newest row must not scroll here.
    EXPECT_DOUBLE_EQ(panel->tableView()->contentOffset().y, 0);
    for (int i = 0; i < 12; ++i) panel->addChat(chatRow("row " + std::to_string(i)));
    settle();
    auto& table = *panel->tableView();
    ASSERT_EQ(table.totalRows(), 13);
    const platform::Rect last = table.rectForRow({0, 12});
    // The lower edge of the visible part has to meet the lower edge of the last row. The thirteen
    // rows are taller than the 356 points of the table, so the offset must have moved for this to
    // hold.
    EXPECT_NEAR(table.contentOffset().y + table.bounds().size.height, last.maxY(), 1e-6);
}

TEST_F(ChatPanel, RowHeightsAndSystemRows) {
    const double line = platform::Font::systemFont(10).lineHeight();
    struct Case {
        std::string message;
        int lines;
    };
    // An empty message still takes the height of one line. A count of 0 marks the case without a
    // fixed number of lines, for which only more than two is required.
    const Case cases[] = {{"", 1}, {"hello", 1}, {std::string(300, 'x'), 0}};
    for (const auto& c : cases) {
        // The height is one text line for each wrapped line plus a fixed 38, and it is computed
        // from the model alone, without a cell.
        const double h = OVRespondTableViewCell::heightFor(chatRow(c.message));
        if (c.lines)
            EXPECT_DOUBLE_EQ(h, line * c.lines + 38) << c.message;
        else
            EXPECT_GT(h, line * 2 + 38);
    }
    // A long message wraps at 190; a system row is red, centred, without bubble and name, even in a
    // cell that showed a named message before.
    panel->addChat(
        chatRow(std::string(300, 'x'), "s-x", R"({"user_id":"7","role":1,"user_nickname":"Tea"})"));
    settle();
    auto cell = cellAt(*panel, 0);
    ASSERT_TRUE(cell);
    EXPECT_LE(cell->content->frame().size.width, 190);
    EXPECT_EQ(cell->username->attributedText().string(), "Tea · 主讲");
    // Reuses the cell that has just shown a name and a bubble, so anything the system style fails
    // to reset would still be there for the checks below.
    cell->setModel(OVChatModel::systemMessage("全体禁言已开启"));
    settle();
    EXPECT_EQ(cell->messageType(), OVChatModel::kSystem);
    EXPECT_TRUE(cell->grayView->isHidden());
    EXPECT_EQ(cell->username->attributedText().string(), "");
    EXPECT_EQ(cell->content->textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(cell->content->attributedText().attributesAt(0).foregroundColor,
              Color::rgb255(248, 57, 45, 0.8));
    // Half a point of play allows for a label width that was rounded up.
    EXPECT_NEAR(cell->content->frame().midX(), cell->contentView()->bounds().midX(), 0.5);
}

// Resident memory of this process in bytes.
std::size_t residentBytes() {
    // The first two numbers in statm are the total and the resident size, both counted in pages,
    // hence the multiplication by the page size.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A received chat is cut to the input bar's 300 UTF-16 units (whole characters) and the nickname
// to 32 before the row is measured or laid out: a 90,000-character chat costs a member next to
// nothing.
TEST_F(ChatPanel, ReceivedTextIsCutBeforeItIsLaidOut) {
    const std::string longName(1000, 'N');
    // Read before the rows are added, so the difference covers storing, measuring and laying them
    // out.
    const auto before = residentBytes();
    panel->addChat(
        chatRow(std::string(90000, 'x'), "s-x",
                platform::Json{{"user_id", "7"}, {"role", 2}, {"user_nickname", longName}}.dump()));
    // The emoji would take units 300 and 301, so it is dropped. The text must then end after the
    // 299 "y", without a "z" moving up into the free unit.
    panel->addChat(chatRow(std::string(299, 'y') + "\U0001F600" + std::string(5000, 'z')));
    settle();
    // (The sanitizers keep freed blocks in quarantine or shadow every page: no measure there.)
    if (!orvi::loopback::kAddressSanitizer && !orvi::loopback::kThreadSanitizer) {
        // The limit is 5 MiB, for both long chats together.
        EXPECT_LT(residentBytes() - std::min(before, residentBytes()), 5u << 20);
    }
    auto first = cellAt(*panel, 0), second = cellAt(*panel, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->content->attributedText().string(), std::string(300, 'x'));
    // Role 2 adds no tag, so the cut nickname is the whole label.
    EXPECT_EQ(first->username->attributedText().string(), std::string(32, 'N'));
    EXPECT_EQ(second->content->attributedText().string(), std::string(299, 'y')) << "a pair is not split";
    // With a limit of 301 the same text fits exactly, 299 + 2, and the emoji stays.
    EXPECT_EQ(OVChatModel::cutToUnits(std::string(299, 'y') + "\U0001F600", 301),
              std::string(299, 'y') + "\U0001F600");
}

TEST_F(ChatPanel, WithoutTouchTheViewBelowAndTheWebViewGetTaps) {
    auto web = std::make_shared<OVWKWebView>(platform::Rect{0, 0, 10, 10});
    panel->tableView()->webView = web;
    // In window coordinates; the panel starts at y 100, so this is 50 points below its top and
    // inside the table.
    const platform::Point onTable{150, 150};
    EXPECT_TRUE(window->hitTest(onTable)->isDescendantOf(panel.get()));
    panel->setIsTouch(false);
    EXPECT_EQ(window->hitTest(onTable), window);
    // The web view is returned although its own frame is only 10 by 10 and the point is 20, 20:
    // the table passes the touch on without asking whether it hits.
    EXPECT_EQ(panel->tableView()->hitTest({20, 20}), web);
    // The test held the last owning pointer. The table refers to the web view without keeping it
    // alive, so the hit test must now give null.
    web.reset();
    EXPECT_EQ(panel->tableView()->hitTest({20, 20}), nullptr);
}

// Against a loopback room: the own user comes from the real user manager.
class ChatRows : public orvi::test::RoomTest {
protected:
    // This fixture derives from the room test and not from the popup test, so it makes its own
    // window.
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<OVRespondView> panel = OVRespondView::create({{0, 0}, {375, 600}});
    // Rows are added before this call. The wait ends when the queued reload has brought the table
    // level with the data source. A failed ASSERT in here leaves only this helper, not the test
    // that called it.
    void show() {
        window->makeKeyAndVisible();
        window->addSubview(panel);
        ASSERT_TRUE(orvi::test::runUntil([&] {
            window->layoutIfNeeded();
            return panel->tableView()->totalRows() == int64_t(panel->dataSource().size());
        }));
    }
    // Waits until every shown row has its own-or-other look.
    void waitForStyles() {
        // A white bubble means that the answer about the own user has not come yet. System rows
        // are skipped because they never get an own or other colour, and waiting for them would
        // not end.
        ASSERT_TRUE(orvi::test::runUntil([&] {
            for (const auto& c : panel->tableView()->visibleCells()) {
                auto cell = std::dynamic_pointer_cast<OVRespondTableViewCell>(c);
                if (cell->model().messageType != OVChatModel::kSystem &&
                    cell->grayView->backgroundColor() == Color::white())
                    return false;
            }
            return true;
        }));
        // The answer changes alignment and bubble position, so the frames are laid out again
        // before a test reads them.
        window->layoutIfNeeded();
    }
};

TEST_P(ChatRows, OwnAndOtherRows) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(1, "me"));
    using orvi::test::userExtend;
    panel->addChat(chatRow("mine", ownSessionId(), userExtend(1, "me", "Me")));
    // Another session but the same user id as the login, so it must count as own: a message sent
    // from the user's second device.
    panel->addChat(chatRow("other device", "s-phone", userExtend(1, "me", "Me")));
    panel->addChat(chatRow("hi", "s-t", userExtend(1, "t2", "Tea")));
    panel->addChat(chatRow("hi", "s-a", userExtend(3, "a1", "Ast")));
    panel->addChat(chatRow("hi", "s-s", userExtend(2, "s1", "Stu")));
    panel->addChat(OVChatModel::systemMessage("系统"));
    show();
    waitForStyles();
    const Color ownBubble = Color::rgb255(249, 58, 46, 0.8), otherBubble = Color::rgb255(114, 173, 243, 0.8);
    struct Case {
        int64_t type;
        const char* name;
        const char* tagColour;
    };
    // Type 0 is own, 1 is other and 2 is system. The own rows show "Me" without a tag although
    // their role is 1, and the student's row has no tag either.
    const Case cases[] = {{0, "Me", nullptr},          {0, "Me", nullptr},  {1, "Tea · 主讲", "F65D54"},
                          {1, "Ast · 助教", "0D7CCD"}, {1, "Stu", nullptr}, {2, "", nullptr}};
    const double textWidth = platform::Font::systemFont(10).widthOf("hi");
    for (int64_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto cell = cellAt(*panel, i);
        ASSERT_TRUE(cell);
        const auto& c = cases[i];
        EXPECT_EQ(cell->messageType(), c.type);
        const auto name = cell->username->attributedText();
        EXPECT_EQ(name.string(), c.name);
        if (c.tagColour) {
            // The tag stands at the end of the label, so the last character carries its colour,
            // while the first belongs to the nickname.
            auto tag = name.attributesAt(name.length() - 1);
            EXPECT_EQ(tag.foregroundColor, platform::Color::fromHex(c.tagColour));
            EXPECT_EQ(name.attributesAt(0).foregroundColor, std::nullopt);  // the label's 666666
        }
        // All six rows are one line high, system row included.
        EXPECT_DOUBLE_EQ(panel->tableView()->rectForRow({0, i}).size.height, 50);
        const auto bubble = cell->grayView->frame(), text = cell->content->frame();
        if (c.type == 0) {
            EXPECT_EQ(cell->grayView->backgroundColor(), ownBubble);
            EXPECT_EQ(cell->username->textAlignment(), platform::TextAlignment::Right);
            // Own bubbles end 12 before the right edge, at 363; those of others start 12 from the
            // left edge.
            EXPECT_DOUBLE_EQ(bubble.maxX(), 375 - 12);
            EXPECT_DOUBLE_EQ(bubble.size.width, text.size.width + 20);
        } else if (c.type == 1) {
            EXPECT_EQ(cell->grayView->backgroundColor(), otherBubble);
            EXPECT_EQ(cell->username->textAlignment(), platform::TextAlignment::Left);
            EXPECT_DOUBLE_EQ(bubble.minX(), 12);
            EXPECT_DOUBLE_EQ(text.size.width, std::ceil(textWidth));  // labels round up
            EXPECT_DOUBLE_EQ(bubble.size.width, text.size.width + 18);
        }
    }
    // As drawn: the own row "other device" has 12 points of bubble before its text and 8 after;
    // the role tag follows the name at the width the name is measured.
    orvi::ViewSnapshot shot(*panel, "chat-panel-rows");
    auto own = cellAt(*panel, 1);
    // The frame is converted to panel coordinates, the space of the snapshot, so that it can be
    // compared with the drawn ink.
    const platform::Rect bubble = own->grayView->convertRectTo(own->grayView->bounds(), panel.get());
    const platform::Rect ink = shot.inkBounds(*own->content);
    // With nothing drawn, the distances below would mean nothing, so the test stops here.
    ASSERT_FALSE(ink.isEmpty());
    // Together with the 8 on the other side this makes up the 20 by which an own bubble is wider
    // than its text. Glyphs do not fill their box exactly, hence the play of 1.5.
    EXPECT_NEAR(ink.minX() - bubble.minX(), 12, 1.5);
    EXPECT_NEAR(bubble.maxX() - ink.maxX(), 8, 1.5);
    auto tagged = cellAt(*panel, 2);
    const platform::Rect name = shot.inkBounds(*tagged->username);
    EXPECT_NEAR(name.width(), platform::Font::systemFont(10).widthOf("Tea · 主讲"), 1.5);
}

TEST_P(ChatRows, SessionDecidesWhenTheOwnUserIsUnavailable) {
    ASSERT_TRUE(connect());  // connected, not in a room: the own user cannot be fetched
    using orvi::test::userExtend;
    // The user id "x" differs from the one below on purpose: the session alone has to make this
    // row an own one.
    panel->addChat(chatRow("same session", ownSessionId(), userExtend(2, "x", "X")));
    panel->addChat(chatRow("same account", "s-other", userExtend(2, "me", "Me")));
    show();
    waitForStyles();
    EXPECT_EQ(cellAt(*panel, 0)->messageType(), OVChatModel::kOwn);
    // The user id cannot be matched while the own user is unknown, so the same account in another
    // session counts as other.
    EXPECT_EQ(cellAt(*panel, 1)->messageType(), OVChatModel::kOther);
}

TEST_P(ChatRows, ALateAnswerDoesNotRestyleTheNextRow) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(2, "me"));
    using orvi::test::userExtend;
    // Used without a table, so the test decides exactly when the cell changes its model.
    OVRespondTableViewCell cell;
    cell.setModel(chatRow("other", "s-t", userExtend(1, "t2", "Tea")));
    // The model is replaced before the request started by the first one can be answered, as
    // happens when a table reuses a cell while scrolling.
    cell.setModel(OVChatModel::systemMessage("系统"));
    // Answers come in order: once a later cell has its answer, the first cell's came too.
    OVRespondTableViewCell barrier;
    barrier.setModel(chatRow("mine", ownSessionId(), userExtend(2, "me", "Me")));
    // The barrier's bubble leaving white shows that its answer has arrived.
    ASSERT_TRUE(orvi::test::runUntil([&] { return barrier.grayView->backgroundColor() != Color::white(); }));
    EXPECT_EQ(barrier.messageType(), OVChatModel::kOwn);
    EXPECT_EQ(cell.messageType(), OVChatModel::kSystem);
    // A late answer that was applied would have put the name "Tea" back into the system row.
    EXPECT_EQ(cell.username->attributedText().string(), "");
}

// TEST_P cases run only when instantiated; these run over TCP alone, with "Tcp" as the suffix of
// their names.
INSTANTIATE_TEST_SUITE_P(Tcp, ChatRows, ::testing::Values(orvi::loopback::SignalTransport::Tcp),
                         [](const auto&) { return "Tcp"; });

}  // namespace
