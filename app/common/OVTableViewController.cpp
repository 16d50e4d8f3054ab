/*
 * The base of a list screen that shows either a table or a collection view, with pull-to-refresh,
 * an empty page and a multi-select edit mode. Loading the view picks the list by a flag and leaves
 * it hidden. A long press turns on edit mode and puts a toolbar on the surrounding navigation bar;
 * the toolbar's closures select, deselect, ask about deletion or end the mode. A row's selected
 * mark and the selectItems list describe the same choice and are changed together.
 */
#include "app/common/OVTableViewController.h"

#include "foundation/net/OVBasePost.h"
#include "foundation/tools/CALayer+Transition.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

// Transition indexes (CALayer+Transition.h): "reveal", from the left / right, the default curve.
constexpr int32_t kReveal = 5;
constexpr int32_t kFromLeft = 1;
constexpr int32_t kFromRight = 3;
constexpr int32_t kDefaultCurve = 0;

platform::Color hex(const char* text) {
    return Extend::colorWithHexString(text);
}

// The controller whose view `view` is, searched from every window's root (children and
// presented controllers included).
std::shared_ptr<platform::ViewController> ownerOf(const platform::View& view,
                                                  const std::shared_ptr<platform::ViewController>& vc) {
    if (!vc) return nullptr;
    // Asks only for a view that is already loaded, so the search does not force other screens to
    // load theirs.
    if (vc->viewIfLoaded().get() == &view) return vc;
    for (const auto& child : vc->childViewControllers())
        if (auto found = ownerOf(view, child)) return found;
    // A presented controller is followed only from the one it names as its presenter, so another
    // controller reporting the same presentation does not search it again.
    if (auto presented = vc->presentedViewController();
        presented && presented->presentingViewController() == vc)
        return ownerOf(view, presented);
    return nullptr;
}

std::shared_ptr<platform::ViewController> ownerOf(const platform::View& view) {
    // The first window with a match wins; null means that no reachable controller has this as its
    // root view.
    for (const auto& window : platform::Application::shared().windows())
        if (auto found = ownerOf(view, window->rootViewController())) return found;
    return nullptr;
}

}  // namespace

OVTableViewController::~OVTableViewController() {
    // Both lists and recognizers are held weakly and may be gone already. A list that outlives the
    // controller loses the long-press recognizer here.
    if (auto table = tableView_.lock(); table)
        if (auto g = longPressGesture.lock()) table->removeGestureRecognizer(g.get());
    if (auto collection = collectionView_.lock(); collection)
        if (auto g = collectionViewLongPressGesture.lock()) collection->removeGestureRecognizer(g.get());
}

std::weak_ptr<OVTableViewController> OVTableViewController::weakSelf() {
    // Needs a controller owned by a shared pointer. Stored closures use the weak result, because a
    // strong one would form a cycle through the views that hold them.
    return std::static_pointer_cast<OVTableViewController>(shared_from_this());
}

void OVTableViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    isTableViewEditing = false;
    dataSource.clear();
    selectItems.clear();

    progress_ = ArcProgressView::initWithProgressIndicatorStyle(1);
    const platform::Point centre = view()->center();
    // Takes the centre as it is at load time: a view 667 high has it at 333.5, so the indicator
    // sits at 284.5. It is not moved again here if the view changes size.
    progress_->setCenter({centre.x, centre.y - 49});
    progress_->setStrokeColor(hex("cd3131"));

    auto weak = weakSelf();
    auto header = platform::RefreshHeader::create([weak] {
        if (auto self = weak.lock()) self->headerWithRefresh();
    });
    header->setAutomaticallyChangeAlpha(true);
    header->setLastUpdatedTimeHidden(true);
    std::shared_ptr<platform::RefreshFooter> footer;
    // Both this flag and the one choosing the list type are read only during loading here, so they
    // must be set before the view is first used.
    if (hasFooter_) {
        footer = platform::RefreshFooter::create([weak] {
            if (auto self = weak.lock()) self->footerWithRefresh();
        });
    }
    std::shared_ptr<platform::ScrollView> list;
    if (useCollectView_) {
        setCollection();
        list = collectionView();
    } else {
        setTable();
        auto table = tableView();
        header->setBackgroundColor(hex("f8f8f8"));
        if (footer) footer->setBackgroundColor(hex("f8f8f8"));
        table->separatorStyleNone = true;
        list = table;
    }
    list->setRefreshHeader(header);
    if (footer) {
        list->setRefreshFooter(footer);
        footer->setHidden(true);
    }
    // List and footer both start hidden, so nothing in the list is seen until other code shows it.
    list->setHidden(true);
}

void OVTableViewController::setTable() {
    auto table = platform::TableView::create();
    table->avoidsKeyboard = true;
    table->setDataSource(this);
    table->setDelegate(this);
    platform::EmptyDataSet::attach(*table, this, this);
    // The field is weak: the local pointer keeps the table alive up to addSubview, and from then
    // on the view owns it.
    tableView_ = table;
    view()->addSubview(table);
    // The last row stands above the tab bar: a tab bar controller already ends a tab's view at its
    // bar (and gives the whole height to a screen pushed without it), so the table reaches the
    // bottom of its view; ending it another bar's height above left a blank band over the bar.
    table->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
    table->setTableFooterView(platform::View::create());
    table->setBackgroundColor(hex("f8f8f8"));
}

void OVTableViewController::setCollection() {
    auto flow = platform::CollectionViewFlowLayout::create();
    flow->scrollDirection = platform::CollectionViewScrollDirection::Vertical;
    flow->minimumLineSpacing = 0;
    flow->minimumInteritemSpacing = 0;
    layout_ = flow;
    // Created with an empty frame; the edge constraints below give it its size, and they need it
    // to be in the view first.
    auto collection = platform::CollectionView::create({}, flow);
    collection->avoidsKeyboard = true;
    collection->setDelegate(this);
    collection->setDataSource(this);
    platform::EmptyDataSet::attach(*collection, this, this);
    collectionView_ = collection;
    view()->addSubview(collection);
    collection->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
    collection->setBackgroundColor(platform::Color::white());
}

void OVTableViewController::reloadList() {
    // Only the list made at load time exists, so the other accessor gives null and is skipped.
    // Before loading, the call does nothing.
    if (auto table = tableView()) table->reloadData();
    if (auto collection = collectionView()) collection->reloadData();
}

void OVTableViewController::refeshData() {
    // The casts give both branches one type, which the conditional operator needs.
    std::shared_ptr<platform::ScrollView> list = useCollectView_
                                                     ? std::shared_ptr<platform::ScrollView>(collectionView())
                                                     : std::shared_ptr<platform::ScrollView>(tableView());
    // Starts the header as a pull would, which leads to headerWithRefresh through the closure set
    // at load time. Without a list or header nothing happens.
    if (list && list->refreshHeader()) list->refreshHeader()->beginRefreshing();
}

// ---- The empty page -----------------------------------------------------------------------------

std::shared_ptr<platform::Image> OVTableViewController::imageForEmptyDataSet(platform::ScrollView&) {
    // Online the empty page has text alone; the picture goes with the no-connection text.
    return OVBasePost::hasNetWork() ? nullptr : platform::Image::named("ic_error_page");
}

std::optional<platform::AttributedString> OVTableViewController::descriptionForEmptyDataSet(
    platform::ScrollView&) {
    const char* text = OVBasePost::hasNetWork() ? "您还没加入房间，搜索房间试试" : "请检查网络连接";
    platform::TextAttributes attributes;
    attributes.font = platform::Font::systemFont(15);
    attributes.foregroundColor = platform::Color::rgb255(170, 171, 179);
    attributes.paragraphStyle = platform::ParagraphStyle{.alignment = platform::TextAlignment::Center,
                                                         .lineBreakMode = platform::LineBreakMode::WordWrap};
    return platform::AttributedString(platform::localizedString(text), attributes);
}

std::optional<platform::Color> OVTableViewController::backgroundColorForEmptyDataSet(platform::ScrollView&) {
    return platform::Color::rgb255(239, 239, 246);
}

// ---- Edit mode ----------------------------------------------------------------------------------

void OVTableViewController::handleLongPress(platform::GestureRecognizer& recognizer) {
    // A single press also reports later states such as its end, so only the start counts. The flag
    // keeps a second press from starting the mode again.
    if (recognizer.state() != platform::GestureState::Began || isTableViewEditing) return;
    // Set before the block and the reload, so code that runs during either already sees edit mode.
    isTableViewEditing = true;
    if (longPressBlock) longPressBlock(true);
    reloadList();
    showToolBarToSuperVCNav();
}

void OVTableViewController::showToolBarToSuperVCNav() {
    auto bar = toolBarView();
    // An existing bar is used again and only its entry animation is replayed; the closures are
    // made once per bar.
    if (!bar) {
        auto weak = weakSelf();
        const double width = platform::Screen::main().bounds().width();
        bar = OVNavToolBarView::create(
            {0, 0, width, kToolBarHeight},
            [weak] {
                // The strong pointer keeps the controller alive for the whole sequence. The flag
                // goes off before the reload, so rows are redrawn outside edit mode, and the
                // caller's block hears false last.
                auto self = weak.lock();
                if (!self) return;
                self->hiddenToolBar();
                self->isTableViewEditing = false;
                self->resetUIAndSelectItems();
                if (self->longPressBlock) self->longPressBlock(false);
            },
            [weak](OVButton& toggle) {
                auto self = weak.lock();
                if (!self) return;
                // Remembers the first toggle only while it lives; once it is gone, the next bar's
                // button can take its place.
                if (self->allBtnWeak_.expired())
                    self->allBtnWeak_ = std::static_pointer_cast<platform::Button>(toggle.shared_from_this());
                self->selectAll();
            },
            [weak](OVButton&) {
                if (auto self = weak.lock()) self->cancelSelectAll();
            },
            [weak] {
                if (auto self = weak.lock()) self->askDelete();
            });
        toolBarView_ = bar;
        if (auto screen = superViewController()) {
            // The surrounding controller may itself be the navigation controller; if not, the one
            // it belongs to is used. With neither, the bar is added to no view.
            auto nav = std::dynamic_pointer_cast<platform::NavigationController>(screen);
            if (!nav) nav = screen->navigationController();
            if (nav) nav->navigationBar()->addSubview(bar);
        }
    }
    Transition::transitionWithAnimType(bar->layer(), kReveal, kFromLeft, kDefaultCurve, kToolBarSeconds);
}

void OVTableViewController::hiddenToolBar() {
    auto bar = toolBarView();
    if (!bar) return;
    // Forgotten at once, removed when its animation ends: an edit mode started meanwhile makes
    // its own bar instead of showing this one until it disappears.
    toolBarView_.reset();
    platform::animateWithDuration(
        kToolBarSeconds,
        [&] {
            Transition::transitionWithAnimType(bar->layer(), kReveal, kFromRight, kDefaultCurve,
                                               kToolBarSeconds);
        },
        [bar](bool) { bar->removeFromSuperview(); });
}

std::shared_ptr<platform::ViewController> OVTableViewController::superViewController() {
    auto& own = viewIfLoaded();
    if (!own) return nullptr;
    // Starts above this screen's own view, which would otherwise find this controller. The nearest
    // ancestor that is some controller's root view decides, so the search does not depend on this
    // screen being added as a child controller.
    for (auto v = own->superview(); v; v = v->superview())
        if (auto vc = ownerOf(*v)) return vc;
    return nullptr;
}

void OVTableViewController::selectAll() {
    for (const auto& row : dataSource) {
        // Rows already marked are passed over, so one picked earlier is not added twice: with one
        // of three rows marked, two are appended.
        if (!row || row->isSelect()) continue;
        row->setIsSelect(true);
        reloadList();
        selectItems.push_back(row);
    }
}

void OVTableViewController::cancelSelectAll() {
    for (const auto& row : dataSource) {
        if (!row || !row->isSelect()) continue;
        row->setIsSelect(false);
        reloadList();
        // Compares pointers, so only this very row object is removed. Entries of selectItems that
        // are no longer in dataSource stay, unlike in resetUIAndSelectItems, which empties the
        // list.
        std::erase(selectItems, row);
    }
}

void OVTableViewController::resetUIAndSelectItems() {
    for (const auto& row : dataSource)
        if (row) row->setIsSelect(false);
    // Cleared as a whole, so rows that have left dataSource are dropped too. The edit flag is not
    // touched; the caller turns it off.
    selectItems.clear();
    reloadList();
}

void OVTableViewController::askDelete() {
    using platform::localizedString;
    auto sheet = ChoiceActionSheet::actionSheetWithTitle(localizedString("选中的房间将被删除,此操作不能撤销"),
                                                         {localizedString("删除")}, localizedString("取消"),
                                                         ChoiceActionSheet::kStyleRed);
    // The aliasing constructor makes a pointer to the delegate part that shares the controller's
    // ownership. A new shared pointer made from `this` alone would count separately and destroy
    // the controller a second time.
    sheet->delegate = std::shared_ptr<ChoiceActionSheetDelegate>(shared_from_this(), this);
    auto& own = view();
    platform::View* window = own->window();
    // A screen outside any window has nowhere to show the sheet, so the question is dropped.
    // Nothing is deleted in this method; it only asks.
    if (!window) return;
    sheet->showInView(window->shared_from_this());
}
