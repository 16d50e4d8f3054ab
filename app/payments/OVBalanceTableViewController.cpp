/*
 * Shows payment records as a list that grows page by page. The first load, both pulls and the
 * empty page's button go through headerWithRefresh or footerWithRefresh into load, whose callbacks
 * update the rows, the refresh controls and the page number. currentPage and dataSource are the
 * shared state: currentPage moves before a request is sent, and the rows change once a usable
 * reply is there.
 */
#include "app/payments/OVBalanceTableViewController.h"

#include "app/common/NavBarSearchField.h"
#include "app/payments/OVBalanceTableViewcell.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/EmptyDataSet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Refresh.h"

using platform::localizedString;

// shared_from_this needs a shared_ptr that already owns the controller, so this cannot be called
// from the constructor.
std::weak_ptr<OVBalanceTableViewController> OVBalanceTableViewController::weakBalance() {
    return std::static_pointer_cast<OVBalanceTableViewController>(shared_from_this());
}

void OVBalanceTableViewController::viewDidLoad() {
    // Both switches are set before the base viewDidLoad runs, so they are in place for whatever it
    // sets up.
    setUseCollectView(false);
    setHasFooter(true);
    OVTableViewController::viewDidLoad();
    setTitle(localizedString("余额明细"));
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(platform::backBarButtonItem(weak));
    view()->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    auto table = tableView();
    table->registerCell(OVBalanceTableViewcell::kIdentifier,
                        [] { return std::make_shared<OVBalanceTableViewcell>(); });
    table->separatorStyleNone = true;
    table->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    table->setHidden(false);
    if (auto page = platform::EmptyDataSet::pageOf(*table)) page->button()->setIdentifier("emptyReload");
    // The first load comes last, once the cell class is registered and the table is styled.
    headerWithRefresh();
}

void OVBalanceTableViewController::viewWillAppear(bool animated) {
    OVTableViewController::viewWillAppear(animated);
    // Paired with the detach in viewWillDisappear, so the two must stay balanced.
    listener_.attach();
    if (auto table = tableView()) NavBarSearchField::keepListBelowBar(*this, *table);
}

void OVBalanceTableViewController::viewDidAppear(bool animated) {
    OVTableViewController::viewDidAppear(animated);
    // A stack shown for the first time has laid out its bar only now.
    if (auto table = tableView()) NavBarSearchField::keepListBelowBar(*this, *table);
}

void OVBalanceTableViewController::viewWillDisappear(bool animated) {
    OVTableViewController::viewWillDisappear(animated);
    listener_.detach();
}

void OVBalanceTableViewController::headerWithRefresh() {
    // The old rows stay until the new first page arrives, since load clears them on a usable
    // reply; the footer forgets an earlier end of the list at once.
    currentPage = 1;
    if (auto footer = tableView()->refreshFooter()) footer->resetNoMoreData();
    load(currentPage, true);
}

void OVBalanceTableViewController::footerWithRefresh() {
    // The number moves before the reply is known, and load's outcome callback takes it back on
    // failure: from page 3 this asks for 4, a failure returns to 3, and the next pull asks for 4
    // again.
    currentPage += 1;
    load(currentPage, false);
}

void OVBalanceTableViewController::endRefreshing(bool first) {
    auto table = tableView();
    if (!table) return;
    // One request can come through here twice, after its rows are taken and again from its outcome
    // callback; the isRefreshing checks make the second call do nothing to a control that has
    // already stopped.
    if (first) {
        if (auto header = table->refreshHeader(); header && header->isRefreshing()) header->endRefreshing();
    } else if (auto footer = table->refreshFooter(); footer && footer->isRefreshing()) {
        footer->endRefreshing();
    }
}

void OVBalanceTableViewController::settleFooter(size_t pageRows) {
    auto footer = tableView()->refreshFooter();
    if (!footer) return;
    // A full page may have a successor, a shorter one ends the list. With exactly 40 records, page
    // 2 keeps the footer open and an empty page 3 closes it.
    if (pageRows >= size_t(kPageSize))
        footer->resetNoMoreData();
    else
        footer->endRefreshingWithNoMoreData();
    footer->setHidden(dataSource.empty());
}

void OVBalanceTableViewController::load(int64_t page, bool first) {
    std::weak_ptr<OVBalanceTableViewController> weak = weakBalance();
    // Shared by the two callbacks: the reply callback sets it once a list was read, and the
    // outcome callback reads it to decide whether the page number goes back. This relies on the
    // reply callback running first.
    auto taken = std::make_shared<bool>(false);
    OVBasePost::postExactBodyHasDeviceAndToken(
        {{"pageSize", std::to_string(kPageSize)}, {"page", std::to_string(page)}},
        [](const platform::Json& merged) { return std::optional(platform::dumpJson(merged)); },
        OVOutdoorApiManager::shareInstance().payRecord(),
        [weak, first, taken](std::shared_ptr<const platform::JsonDocument> reply,
                             std::optional<platform::NetError>) {
            auto self = weak.lock();
            if (!self || !reply) return;
            auto rows = OVPayDetailModel::listOf(platform::JsonCursor(*reply));
            // Returning here leaves the flag false and the rows untouched; the outcome callback
            // still ends the refresh.
            if (!rows) {
                platform::logWarn("payments", "a history reply without a list; rows kept");
                PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
                return;
            }
            *taken = true;
            if (first) self->dataSource.clear();
            for (auto& row : *rows) self->dataSource.push_back(makeListRow(std::move(row)));
            self->endRefreshing(first);
            self->tableView()->reloadData();
            // The rows were moved from one by one, but the vector keeps its length, so size() is
            // still the page's row count.
            self->settleFooter(rows->size());
        },
        [weak, first, taken](OVBasePost::Outcome outcome) {
            auto self = weak.lock();
            if (!self) return;
            if (outcome == OVBasePost::Outcome::Unreadable) {
                platform::logWarn("payments", "a history reply that is no JSON; rows kept");
                PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
            }
            // A page that brought nothing usable is asked for again by the next pull.
            if (!*taken && !first) self->currentPage = std::max<int64_t>(1, self->currentPage - 1);
            // Reached for each outcome while the controller lives, so a failed request also stops
            // its refresh control.
            self->endRefreshing(first);
            self->progress()->stopProgressAnimating();
        });
}

std::shared_ptr<platform::TableViewCell> OVBalanceTableViewController::cellForRow(platform::TableView& table,
                                                                                  platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVBalanceTableViewcell>(
        table.dequeueReusableCell(OVBalanceTableViewcell::kIdentifier));
    if (!cell) cell = std::make_shared<OVBalanceTableViewcell>();
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    // The row is checked as a signed number before it becomes an index, and the record pointer is
    // tested before use, so a row without a matching record sets no model.
    if (ip.row >= 0 && ip.row < int64_t(dataSource.size()))
        if (auto* record = listRecord<OVPayDetailModel>(dataSource[size_t(ip.row)])) cell->setModel(*record);
    return cell;
}

std::shared_ptr<platform::Image> OVBalanceTableViewController::imageForEmptyDataSet(platform::ScrollView&) {
    return platform::Image::named(OVBasePost::hasNetWork() ? "缺省页" : "ic_error_page");
}

std::optional<platform::AttributedString> OVBalanceTableViewController::descriptionForEmptyDataSet(
    platform::ScrollView&) {
    return NavBarSearchField::emptyDescription(
        OVBasePost::hasNetWork() ? "暂无余额明细哦" : "人类社会乏味的根源是网络信号不好！");
}

std::shared_ptr<platform::Image> OVBalanceTableViewController::buttonImageForEmptyDataSet(
    platform::ScrollView&, unsigned state) {
    // The reload image is offered only without a network and for the normal state; a tap on the
    // button loads the first page again.
    if (state != platform::ControlStateNormal || OVBasePost::hasNetWork()) return nullptr;
    return platform::Image::named("重新加载");
}

std::optional<platform::Color> OVBalanceTableViewController::backgroundColorForEmptyDataSet(
    platform::ScrollView&) {
    return Extend::colorWithHexString("f8f8f8");
}
