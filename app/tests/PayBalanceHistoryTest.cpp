// The balance history: paging by 20, the footer, the empty pages, a failed page asked again,
// replies that are no list, and the row texts and cell.
#include "app/payments/OVBalanceTableViewController.h"
#include "app/payments/OVBalanceTableViewcell.h"
#include "app/tests/PayTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/EmptyDataSet.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Puts ledger rows into the loopback service, shows the history screen and drives its footer. The
// tests wait for the request and then for its effect on the list, since replies arrive
// asynchronously.
class PayHistoryTest : public PayTest {
protected:
    using Api = loopback::ApiService;
    void addRows(int n) {
        std::vector<Api::LedgerRow> rows;
        // The rows lie a minute apart, so the last one added is the newest, and types 1 and 3
        // alternate to give rows of both signs.
        for (int i = 0; i < n; ++i)
            rows.push_back({"充值18元", i % 2 ? 3 : 1, 1767225600000 + i * 60000, "12.6"});
        api.addLedgerRows(api.account().userId, rows);
    }
    std::shared_ptr<OVBalanceTableViewController> open() {
        list = push<OVBalanceTableViewController>();
        EXPECT_TRUE(waitFor(Api::kPayRecordPath, 1));
        EXPECT_TRUE(settled());
        return list;
    }
    bool settled() {
        return loopback::runUntil([&] {
            auto t = list->tableView();
            return !t->refreshHeader()->isRefreshing() && !t->refreshFooter()->isRefreshing() &&
                   count(Api::kPayRecordPath) == answered();
        });
    }
    size_t answered() { return requestsSeen_; }
    // Pulls up and waits for the page's reply.
    void pullUp() {
        // The count is taken before the pull, so the wait cannot be satisfied by an earlier
        // request.
        const size_t before = count(Api::kPayRecordPath);
        list->tableView()->refreshFooter()->beginRefreshing();
        ASSERT_TRUE(waitFor(Api::kPayRecordPath, before + 1));
        // The request arriving is not enough: the footer stops refreshing only once the reply has
        // been handled. The short pause after it lets the table catch up.
        ASSERT_TRUE(loopback::runUntil([&] { return !list->tableView()->refreshFooter()->isRefreshing(); }));
        loopback::settle(0.05);
    }
    platform::RefreshState footerState() { return list->tableView()->refreshFooter()->state(); }
    bool footerHidden() { return list->tableView()->refreshFooter()->isHidden(); }

    std::shared_ptr<OVBalanceTableViewController> list;
    size_t requestsSeen_ = 0;
};

// 45 rows make pages of 20, 20 and 5. A full page leaves the footer ready for another pull, and
// the short one ends the paging.
TEST_F(PayHistoryTest, PagesOfTwentyUntilAShortOne) {
    addRows(45);
    list = push<OVBalanceTableViewController>();
    ASSERT_TRUE(loopback::runUntil([&] { return list->dataSource.size() == 20; }));
    EXPECT_EQ(list->title(), "余额明细");
    // The whole body is compared, so an extra field would fail too. Page and page size travel as
    // texts, not numbers.
    EXPECT_EQ(bodies(Api::kPayRecordPath).at(0), (platform::Json{{"user_device", "device-profile"},
                                                                 {"user_token", "tok-loopback-1"},
                                                                 {"pageSize", "20"},
                                                                 {"page", "1"}}));
    EXPECT_EQ(footerState(), platform::RefreshState::Idle);
    EXPECT_FALSE(footerHidden());
    pullUp();
    EXPECT_EQ(list->dataSource.size(), 40u);
    pullUp();
    EXPECT_EQ(list->dataSource.size(), 45u);
    EXPECT_EQ(footerState(), platform::RefreshState::NoMoreData);
    EXPECT_FALSE(footerHidden());
    EXPECT_EQ(bodies(Api::kPayRecordPath).at(2)["page"], "3");
    auto table = list->tableView();
    EXPECT_DOUBLE_EQ(list->heightForRow(*table, {0, 0}), 70);
    // Newest first: the last row added is the first shown.
    EXPECT_EQ(list->records().front().order_pay_time, 1767225600000 + 44 * 60000);
    // The pulls may have left the table scrolled down. The negative top inset is the offset at
    // which the first row sits just below the bar, where the snapshot needs it.
    table->setContentOffset({0, table->contentInset().top * -1});
    window->layoutIfNeeded();
    ViewSnapshot shot(*window, "pay-history-rows");
    auto cell = std::dynamic_pointer_cast<OVBalanceTableViewcell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->selectionStyle, platform::TableViewCellSelectionStyle::None);
    EXPECT_TRUE(shot.showsContent(*cell->titleLB()));
    EXPECT_TRUE(shot.showsContent(*cell->moneyLB()));
    EXPECT_TRUE(shot.showsContent(*cell->timeLB()));
}

TEST_F(PayHistoryTest, FooterByTheSizeOfTheLastPage) {
    struct Case {
        int rows;
        size_t shown;
        bool pullAgain;
        platform::RefreshState footer;
        bool hidden;
    };
    // A full page of 20 cannot tell whether more rows exist, so only the empty page after it ends
    // the paging. With 7 rows the first page already does. With none the footer is hidden as well,
    // leaving the place to the empty page.
    const Case cases[] = {{20, 20, true, platform::RefreshState::NoMoreData, false},
                          {7, 7, false, platform::RefreshState::NoMoreData, false},
                          {0, 0, false, platform::RefreshState::NoMoreData, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // Removing the last round's screen lets each case start with a new list at page 1.
        nav->popToRootViewController(false);
        const size_t before = count(Api::kPayRecordPath);
        api.setPayRecordBody(std::nullopt);
        {
            // Builds the reply by hand, with a comma before each row but the first. For 0 rows the
            // array is simply empty.
            std::string data;
            for (int i = 0; i < c.rows; ++i)
                data +=
                    std::string(i ? "," : "") +
                    R"({"order_subject":"充值18元","order_type_id":1,"order_pay_time":0,"order_total_fee":12.6})";
            api.setPayRecordBody(R"({"errorcode":0,"data":[)" + data + "]}");
        }
        list = push<OVBalanceTableViewController>();
        ASSERT_TRUE(waitFor(Api::kPayRecordPath, before + 1));
        ASSERT_TRUE(loopback::runUntil([&] { return list->dataSource.size() == c.shown; }));
        // With 0 rows the size matches even before the reply is handled, so the pause is what
        // gives the footer time to change.
        loopback::settle(0.05);
        if (c.pullAgain) {
            // The fixed body is sent whatever page is asked for. Left in place, it would deliver
            // the same 20 rows again as page 2.
            api.setPayRecordBody(R"({"errorcode":0,"data":[]})");
            pullUp();
        }
        EXPECT_EQ(list->dataSource.size(), c.shown);
        EXPECT_EQ(footerState(), c.footer);
        EXPECT_EQ(footerHidden(), c.hidden);
    }
}

TEST_F(PayHistoryTest, EmptyPagesWithAndWithoutNetwork) {
    list = push<OVBalanceTableViewController>();
    ASSERT_TRUE(waitFor(Api::kPayRecordPath, 1));
    loopback::settle(0.1);
    window->layoutIfNeeded();
    auto page = platform::EmptyDataSet::pageOf(*list->tableView());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->detailLabel()->text(), "暂无余额明细哦");
    EXPECT_EQ(page->backgroundColor(), Extend::colorWithHexString("f8f8f8"));
    EXPECT_TRUE(page->button()->isHidden());
    {
        ViewSnapshot shot(*window, "pay-history-empty");
        EXPECT_TRUE(shot.showsContent(*page->imageView()));
        EXPECT_TRUE(shot.showsContent(*page->detailLabel()));
    }
    platform::Reachability::shared().inject(platform::ReachabilityFlags::none());
    // Losing the network does not by itself redraw the page in this test; the reload makes the
    // table choose its empty text and button again.
    list->tableView()->reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(page->detailLabel()->text(), "人类社会乏味的根源是网络信号不好！");
    EXPECT_FALSE(page->button()->isHidden());
    {
        ViewSnapshot shot(*window, "pay-history-no-network");
        EXPECT_TRUE(shot.showsContent(*page->imageView()));
        EXPECT_TRUE(shot.showsContent(*page->button()));
    }
    platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
    // The network is back and the service has rows before the tap, so the button's request can
    // fill the list.
    addRows(3);
    platform::touch::tap(*page->button());  // "重新加载"
    ASSERT_TRUE(loopback::runUntil([&] { return list->dataSource.size() == 3; }));
}

TEST_F(PayHistoryTest, AFailedPageIsAskedForAgain) {
    addRows(30);
    list = push<OVBalanceTableViewController>();
    ASSERT_TRUE(loopback::runUntil([&] { return list->dataSource.size() == 20; }));
    // A non-zero code makes the service refuse the page; the call with 0 further down lifts the
    // refusal.
    api.refusePayRecord(3, "参数错误");
    pullUp();
    EXPECT_EQ(list->dataSource.size(), 20u);
    api.refusePayRecord(0);
    pullUp();
    EXPECT_EQ(list->dataSource.size(), 30u);
    auto sent = bodies(Api::kPayRecordPath);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1]["page"], "2");
    // The page number moves on only after a page has arrived. Counting at the request would ask
    // for page 3 here and lose rows 21 to 30.
    EXPECT_EQ(sent[2]["page"], "2");  // not 3: the failed page is not skipped
}

TEST_F(PayHistoryTest, RepliesThatAreNoListKeepTheRows) {
    addRows(5);
    list = push<OVBalanceTableViewController>();
    ASSERT_TRUE(loopback::runUntil([&] { return list->dataSource.size() == 5; }));
    // One body is not JSON, the other two are JSON whose data is an object or a text. All must end
    // in the same message.
    for (const char* body :
         {"<html>", R"({"errorcode":0,"data":{"a":1}})", R"({"errorcode":0,"data":"x"})"}) {
        SCOPED_TRACE(body);
        // The wait below takes any message as the answer, so the one from the previous body has to
        // go first.
        hideHUDs();
        api.setPayRecordBody(std::string(body));
        const size_t before = count(Api::kPayRecordPath);
        // This asks for the first page again. The five rows must stay, so the list may be replaced
        // only once a usable reply is there.
        list->headerWithRefresh();
        ASSERT_TRUE(waitFor(Api::kPayRecordPath, before + 1));
        ASSERT_TRUE(loopback::runUntil([&] { return !hudTexts().empty(); }));
        EXPECT_EQ(hudTexts().back(), "网络异常");
        EXPECT_EQ(list->dataSource.size(), 5u);
    }
}

TEST(PayDetailModelTest, RowTextsAndBadFields) {
    platform::JsonParseOptions options;
    auto doc = platform::parseJsonDocument(
        R"([{"order_subject":"充值18元，赠2元","order_type_id":3,"order_pay_time":119999,"order_total_fee":12.60},
            {"order_subject":"充值","order_type_id":"1","order_pay_time":"119999","order_total_fee":"12.6"},
            {"order_subject":"x","order_type_id":7,"order_pay_time":-5,"order_total_fee":"12abc"},
            {"order_subject":"x","order_type_id":1,"order_pay_time":1.5,"order_total_fee":[1]},
            5])",
        options);
    ASSERT_TRUE(doc);
    platform::JsonCursor root(doc.value());
    std::vector<OVPayDetailModel> rows;
    // fromJson gives nothing for an element that is not an object, so five elements make four
    // rows.
    for (const auto& item : doc.value().root)
        if (auto m = OVPayDetailModel::fromJson(root.child(item))) rows.push_back(*m);
    ASSERT_EQ(rows.size(), 4u);  // the number is no row
    // The currency word is replaced at both places in the text, not just the first.
    EXPECT_EQ(rows[0].subjectText(), "充值18欧维豆，赠2欧维豆");
    // The amount keeps the digits of the reply: going through a floating-point number would lose
    // the final 0 of 12.60. Type 3 gives the minus; 1, as number or text, and 7 give the plus.
    EXPECT_EQ(rows[0].moneyText(), "-12.60");  // its own digits
    EXPECT_EQ(rows[1].moneyText(), "+12.6");
    EXPECT_EQ(rows[2].moneyText(), "+");  // not a number: shown empty
    // An array as the amount leaves the field empty and does not reject the row.
    EXPECT_EQ(rows[3].order_total_fee, "");
    EXPECT_FALSE(rows[1].order_pay_time);  // a text
    EXPECT_FALSE(rows[2].order_pay_time);  // negative
    EXPECT_FALSE(rows[3].order_pay_time);  // a fraction
    EXPECT_EQ(rows[1].timeText(), "");

    // 1 minute 59.999 seconds after the epoch is the minute 00:01 UTC, in the device's zone.
    const std::pair<const char*, const char*> zones[] = {
        {"UTC0", "1970-01-01 00:01"}, {"CST-8", "1970-01-01 08:01"}, {"EST5", "1969-12-31 19:01"}};
    // In these zone strings the sign is inverted: CST-8 is eight hours ahead of UTC and EST5 five
    // behind, which falls on the day before. The same row is formatted three times, so the zone is
    // applied when the text is made, not when the row is parsed.
    for (auto [zone, shown] : zones) {
        setenv("TZ", zone, 1);
        // tzset makes the C library read the changed variable before the time is formatted.
        tzset();
        EXPECT_EQ(rows[0].timeText(), shown) << zone;
    }
    // The variable belongs to the whole process, so it is removed and read again to keep the last
    // zone from reaching later tests.
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace orvi::test
