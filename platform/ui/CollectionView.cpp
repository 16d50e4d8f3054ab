/*
 * Shows sections of items in a scrolling view, with cells for the items in sight. A full load runs
 * in a fixed order: loadCounts asks the data source for counts, loadMetrics gathers sizes and
 * spacings, computeGeometry turns them into frames in content coordinates, and placeCells matches
 * cells to the bounds. Each step reads what the earlier ones stored in sections_. Scrolling
 * repeats just the last step. Inserts and deletes gather in pending_, are checked against the old
 * counts and end in a full reload. Selection is kept as index paths apart from the cells, so it
 * outlives their reuse.
 */
#include "platform/ui/CollectionView.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace platform {

namespace {
constexpr const char* kCollectionViewTag = "ui";
}  // namespace

// ---- Cells ---------------------------------------------------------------------------------

CollectionViewCell::CollectionViewCell(Rect frame) : CollectionReusableView(frame) {
    contentView_ = View::create(bounds());
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
    // The old view must leave the cell here: once the member is overwritten, showBackground can no
    // longer reach it to remove it.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    showBackground();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    showBackground();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    showBackground();
}

// Works out which background belongs in the cell from selected_ and the two members, so the
// setters can run in any order. A selected cell without a selected background keeps its plain one;
// with neither set, nothing is shown.
void CollectionViewCell::showBackground() {
    // The selected background replaces the plain one while selected; both stay behind the content.
    auto shown = selected_ && selectedBackgroundView_ ? selectedBackgroundView_ : backgroundView_;
    for (auto& v : {backgroundView_, selectedBackgroundView_})
        if (v && v != shown && v->superviewPtr() == this) v->removeFromSuperview();
    // Index 0 puts the background under contentView_, which the constructor already added. A
    // background that is already in place is left alone.
    if (shown && shown->superviewPtr() != this) insertSubview(shown, 0);
    setNeedsLayout();
}

void CollectionViewCell::layoutSubviews() {
    Rect b{{0, 0}, bounds().size};
    // Both backgrounds are sized, including the one not shown at the moment, so a change of
    // selection finds it at the cell's size.
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
}

// ---- The collection view -------------------------------------------------------------------

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : CollectionViewFlowLayout::create()) {
    setBackgroundColor(Color::white());
}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    // A null layout is replaced here as in the constructor, so layout_ is non-null and the other
    // methods dereference it without a check.
    layout_ = layout ? std::move(layout) : CollectionViewFlowLayout::create();
    invalidateLayout();
}

// Reads the sizes and spacings again but keeps the counts, the selection and the header and footer
// views. Before the first load there is nothing to redo, since that load reads the current
// settings anyway.
void CollectionView::invalidateLayout() {
    if (!loaded_) return;
    loadMetrics();
    computeGeometry();
    placeCells();
}

void CollectionView::setDataSource(CollectionViewDataSource* d) {
    dataSource_ = d;
    // The weak pointer watches a token owned by the data source, which dies with it. The raw
    // pointer is not cleared at that moment, so it must be read through dataSource(), which
    // answers null once the token has expired.
    dataSourceLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
    // The new source is not asked here: clearing loaded_ makes the next layoutSubviews run
    // reloadData. Until then sections_ still describes the old source.
    loaded_ = false;
    setNeedsLayout();
}

CollectionViewDataSource* CollectionView::dataSource() const {
    return dataSourceLife_.expired() ? nullptr : dataSource_;
}

// The same object is handed to the base class for scrolling and kept here with its own life token
// for selection and layout answers. As it may answer with other sizes, a loaded view reloads,
// which also clears the selection.
void CollectionView::setDelegate(CollectionViewDelegate* d) {
    ScrollView::setDelegate(d);
    collectionDelegate_ = d;
    collectionDelegateLife_ = d ? std::weak_ptr<char>(d->collectionLife_) : std::weak_ptr<char>();
    if (loaded_) reloadData();
}

CollectionViewDelegate* CollectionView::collectionDelegate() const {
    return collectionDelegateLife_.expired() ? nullptr : collectionDelegate_;
}

void CollectionView::setEmptyView(std::shared_ptr<View> v) {
    ScrollView::setEmptyView(std::move(v));
    // placeCells ends by updating the empty view, so a new one appears or stays hidden at once,
    // without waiting for a layout.
    placeCells();
}

// ---- Reuse ---------------------------------------------------------------------------------

void CollectionView::registerCell(const std::string& identifier,
                                  std::function<std::shared_ptr<CollectionViewCell>()> factory) {
    // Registering an identifier again replaces its factory; cells already made are not touched.
    cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryView(
    const std::string& kind, const std::string& identifier,
    std::function<std::shared_ptr<CollectionReusableView>()> factory) {
    // The key must be built as in dequeueReusableSupplementaryView and discardSupplementaries, or
    // pooled views and factories would not be found again.
    viewFactories_[reuseKey(kind, identifier)] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        IndexPath ip) {
    if (auto cell = cells_.dequeue(identifier)) return cell;
    std::shared_ptr<CollectionViewCell> cell;
    if (auto it = cellFactories_.find(identifier); it != cellFactories_.end() && it->second)
        cell = it->second();
    // Reached when no factory is registered, when the registered one is empty, or when it returned
    // null. The caller gets a usable cell in each case.
    if (!cell) {
        logError(kCollectionViewTag,
                 "CollectionView: no cell registered as \"{}\" (item {} of section {}); using a plain cell",
                 identifier, ip.item(), ip.section);
        cell = std::make_shared<CollectionViewCell>();
    }
    // Stamped on the fallback cell too, so whatever made the cell, it carries the identifier it
    // was asked for.
    cell->reuseIdentifier_ = identifier;
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& identifier, IndexPath ip) {
    const std::string key = reuseKey(kind, identifier);
    // Headers and footers share the cells' pool but are taken from it directly, so prepareForReuse
    // is called by hand here.
    if (auto v = cells_.pool().take(key)) {
        v->prepareForReuse();
        return v;
    }
    std::shared_ptr<CollectionReusableView> v;
    if (auto it = viewFactories_.find(key); it != viewFactories_.end() && it->second) v = it->second();
    if (!v) {
        logError(kCollectionViewTag,
                 "CollectionView: no {} view registered as \"{}\" (section {}); using a plain view", kind,
                 identifier, ip.section);
        v = std::make_shared<CollectionReusableView>();
    }
    v->reuseIdentifier_ = identifier;
    return v;
}

// ---- Counts and geometry -------------------------------------------------------------------

int64_t CollectionView::numberOfItems(int64_t section) const {
    return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].items : 0;
}

int64_t CollectionView::totalItems() const {
    int64_t n = 0;
    for (auto& s : sections_) n += s.items;
    return n;
}

// Checks against the counts of the last load, not against what the data source would say now.
// Negative sections and rows are refused before the casts to size_t, which would turn them into
// huge indices.
bool CollectionView::valid(IndexPath ip) const {
    return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 &&
           ip.row < sections_[size_t(ip.section)].items;
}

Rect CollectionView::frameForItem(IndexPath ip) const {
    return valid(ip) ? sections_[size_t(ip.section)].frames[size_t(ip.row)] : Rect{};
}

Rect CollectionView::frameForSupplementaryElement(const std::string& kind, int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    auto& s = sections_[size_t(section)];
    if (kind == kCollectionElementKindSectionHeader) return s.header;
    if (kind == kCollectionElementKindSectionFooter) return s.footer;
    return {};
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind,
                                                                          int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return nullptr;
    auto& s = sections_[size_t(section)];
    if (kind == kCollectionElementKindSectionHeader) return s.headerView;
    if (kind == kCollectionElementKindSectionFooter) return s.footerView;
    return nullptr;
}

// Takes the headers and footers out of the view and pools them for the next load. It must run
// before sections_ is cleared, because the sections hold the pointers it walks.
void CollectionView::discardSupplementaries() {
    for (auto& s : sections_)
        for (auto* v : {&s.headerView, &s.footerView}) {
            if (!*v) continue;
            (*v)->removeFromSuperview();
            // The loop walks the addresses of the two members, so comparing the address tells
            // header from footer.
            std::string kind = v == &s.headerView ? kCollectionElementKindSectionHeader
                                                  : kCollectionElementKindSectionFooter;
            // A view without an identifier did not come from the dequeue method and could not be
            // asked for again, so it is dropped instead of pooled.
            if (!(*v)->reuseIdentifier().empty())
                cells_.pool().keep(reuseKey(kind, (*v)->reuseIdentifier()), *v);
            v->reset();
        }
}

std::shared_ptr<CollectionReusableView> CollectionView::makeSupplementary(const std::string& kind,
                                                                          int64_t section, Size size) {
    bool vertical = layout_->scrollDirection == CollectionViewScrollDirection::Vertical;
    // The length along the scroll direction decides: scrolling vertically, a size of {0, 40} gets
    // a view, while {100, 0} gets none and the data source is not asked.
    if ((vertical ? size.height : size.width) <= 0) return nullptr;
    auto* ds = dataSource();
    auto v = ds ? ds->viewForSupplementaryElement(*this, kind, {section, 0}) : nullptr;
    if (v) addSubview(v);
    return v;
}

void CollectionView::loadCounts() {
    discardSupplementaries();
    sections_.clear();
    // Set before the data source check, so a view without a source counts as loaded with no
    // sections and does not reload at each layout.
    loaded_ = true;
    auto* ds = dataSource();
    if (!ds) return;
    // Negative answers are taken as 0, which keeps the resize calls valid.
    int64_t n = std::max<int64_t>(0, ds->numberOfSections(*this));
    sections_.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i)
        sections_[size_t(i)].items = std::max<int64_t>(0, ds->numberOfItems(*this, i));
    // Must come after all counts are stored, as it asks for one size per item, and before the
    // views are made, as makeSupplementary needs the header and footer sizes.
    loadMetrics();
    for (int64_t i = 0; i < n; ++i) {
        auto& s = sections_[size_t(i)];
        s.headerView = makeSupplementary(kCollectionElementKindSectionHeader, i, s.headerSize);
        s.footerView = makeSupplementary(kCollectionElementKindSectionFooter, i, s.footerSize);
    }
}

// Stores the delegate's answer for each section and item, or the layout's value where the delegate
// is absent or returns nothing. The sizes of all items are asked for, not just those in sight, so
// 1000 items mean 1000 sizeForItem calls per load.
void CollectionView::loadMetrics() {
    auto& L = *layout_;
    auto* d = collectionDelegate();
    // Turns negative lengths into 0, so {-5, 40} becomes {0, 40}. Insets and spacings are stored
    // as given.
    auto positive = [](Size s) { return Size{std::max(0.0, s.width), std::max(0.0, s.height)}; };
    for (int64_t i = 0; i < numberOfSections(); ++i) {
        auto& s = sections_[size_t(i)];
        s.inset = (d ? d->insetForSection(*this, L, i) : std::nullopt).value_or(L.sectionInset);
        s.lineSpacing =
            (d ? d->minimumLineSpacingForSection(*this, L, i) : std::nullopt).value_or(L.minimumLineSpacing);
        s.interitemSpacing = (d ? d->minimumInteritemSpacingForSection(*this, L, i) : std::nullopt)
                                 .value_or(L.minimumInteritemSpacing);
        s.headerSize = positive(
            (d ? d->referenceSizeForHeader(*this, L, i) : std::nullopt).value_or(L.headerReferenceSize));
        s.footerSize = positive(
            (d ? d->referenceSizeForFooter(*this, L, i) : std::nullopt).value_or(L.footerReferenceSize));
        s.sizes.resize(size_t(s.items));
        for (int64_t r = 0; r < s.items; ++r)
            s.sizes[size_t(r)] =
                positive((d ? d->sizeForItem(*this, L, {i, r}) : std::nullopt).value_or(L.itemSize));
    }
}

// Places everything from the stored metrics, without asking the delegate. One pass serves both
// directions: "along" runs within a line, "advance" runs the way the view scrolls, and only the
// helpers below know which is x and which is y.
void CollectionView::computeGeometry() {
    const bool vertical = layout_->scrollDirection == CollectionViewScrollDirection::Vertical;
    const Size view = bounds().size;
    const double lineLength = vertical ? view.width : view.height;
    // Positions along a line and in the direction lines advance, turned into a rectangle.
    auto rect = [vertical](double along, double advance, double alongLen, double advanceLen) {
        // For example, rect(10, 35, 90, 60) is x 10, y 35, 90 wide and 60 high when vertical, and
        // x 35, y 10, 60 wide and 90 high when horizontal.
        return vertical ? Rect{along, advance, alongLen, advanceLen}
                        : Rect{advance, along, advanceLen, alongLen};
    };
    auto alongOf = [vertical](Size s) { return vertical ? s.width : s.height; };
    auto acrossOf = [vertical](Size s) { return vertical ? s.height : s.width; };

    double advance = 0;
    for (auto& s : sections_) {
        const double start = advance;
        const double lead = vertical ? s.inset.left : s.inset.top;
        const double trail = vertical ? s.inset.right : s.inset.bottom;
        // The length left for items between the insets: a view 320 wide with insets of 10 on both
        // sides has room for 300. Insets larger than the view give 0, and each line still takes an
        // item.
        const double room = std::max(0.0, lineLength - lead - trail);
        const double headerLen = acrossOf(s.headerSize), footerLen = acrossOf(s.footerSize);
        s.header = headerLen > 0 ? rect(0, advance, lineLength, headerLen) : Rect{};
        advance += headerLen;
        s.frames.assign(size_t(s.items), Rect{});
        if (s.items > 0) {
            advance += vertical ? s.inset.top : s.inset.left;
            size_t i = 0;
            const size_t n = s.sizes.size();
            while (i < n) {
                // The items that fit on this line (at least one).
                size_t j = i;
                double used = 0, thickness = 0, sum = 0;
                while (j < n) {
                    // With room 300, spacing 10 and items 90 wide, the need grows 90, 190, 290,
                    // and the fourth item would need 390, so the line holds three. The first item
                    // is accepted without a test, so the outer loop moves on even when an item is
                    // wider than the room.
                    double need =
                        j == i ? alongOf(s.sizes[j]) : used + s.interitemSpacing + alongOf(s.sizes[j]);
                    // The small tolerance keeps items together when their sizes add up to exactly
                    // the room but rounding lands a hair above it.
                    if (j > i && need > room + 1e-9) break;
                    used = need;
                    sum += alongOf(s.sizes[j]);
                    thickness = std::max(thickness, acrossOf(s.sizes[j]));
                    ++j;
                }
                // Line spacing goes between lines, so the first line of a section gets none.
                if (i > 0) advance += s.lineSpacing;
                const size_t count = j - i;
                // Shares out the space the items leave. Three items of 90 in a room of 300 get
                // gaps of (300 - 270) / 2 = 15 and start at 10, 115 and 220, the last ending at
                // 310. A last line with two such items is spread as well, with a gap of 120.
                const double gap = count > 1 ? (room - sum) / double(count - 1) : 0;
                // A lone item is centred: 100 wide in a room of 300 after an inset of 10, it
                // starts at 110. One wider than the room starts at the inset and runs past the far
                // side.
                double pos = count > 1 ? lead : lead + std::max(0.0, (room - sum) / 2);
                for (size_t k = i; k < j; ++k) {
                    Size z = s.sizes[k];
                    s.frames[k] = rect(pos, advance + (thickness - acrossOf(z)) / 2, alongOf(z), acrossOf(z));
                    pos += alongOf(z) + gap;
                }
                advance += thickness;
                i = j;
            }
            advance += vertical ? s.inset.bottom : s.inset.right;
        }
        s.footer = footerLen > 0 ? rect(0, advance, lineLength, footerLen) : Rect{};
        advance += footerLen;
        // Spans the full line length from the header's start to the footer's end, so placeCells
        // and indexPathForItemAtPoint can skip a whole section with one test.
        s.extent = rect(0, start, lineLength, advance - start);
    }
    setContentSize(vertical ? Size{view.width, advance} : Size{advance, view.height});
    // layoutSubviews compares these two with the current values to tell whether the frames still
    // fit.
    geometrySize_ = view;
    geometryDirection_ = layout_->scrollDirection;
}

// Collects the items whose frames meet the bounds and hands them to the recycler. Frames must be
// up to date, so computeGeometry has to run first after any change of counts or metrics.
void CollectionView::placeCells() {
    const Rect visibleRect = bounds();
    auto* ds = dataSource();
    std::map<IndexPath, Rect> wanted;
    for (int64_t si = 0; si < numberOfSections(); ++si) {
        auto& s = sections_[size_t(si)];
        if (s.headerView) s.headerView->setFrame(s.header);
        if (s.footerView) s.footerView->setFrame(s.footer);
        // Without a data source no item is wanted, which is why the cell-making function below can
        // use ds without a check.
        if (!ds || !s.extent.intersects(visibleRect)) continue;
        for (int64_t r = 0; r < s.items; ++r) {
            const Rect& f = s.frames[size_t(r)];
            // An item with an empty frame gets no cell, though it still counts in totalItems.
            if (!f.isEmpty() && f.intersects(visibleRect)) wanted[{si, r}] = f;
        }
    }
    cells_.show(
        wanted,
        [&](IndexPath ip) {
            auto cell = ds->cellForItem(*this, ip);
            if (cell) return cell;
            logError(kCollectionViewTag,
                     "CollectionView: the data source gave no cell for item {} of section {}", ip.item(),
                     ip.section);
            return std::make_shared<CollectionViewCell>();
        },
        [&](IndexPath ip, const std::shared_ptr<CollectionViewCell>& cell) {
            // A reused cell may still show the state of its former item, so selection is set from
            // selected_ before the cell is inserted and the delegate hears of it.
            cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
            // Index 0 keeps cells behind the headers and footers, which makeSupplementary added
            // with addSubview.
            insertSubview(cell, 0);
            if (auto* d = collectionDelegate()) d->willDisplayCell(*this, *cell, ip);
        });
    // Goes by the number of items, not of cells, so scrolling to a spot without items does not
    // bring up the empty view.
    updateEmptyView(totalItems() == 0);
}

void CollectionView::layoutSubviews() {
    if (!loaded_) {
        reloadData();
        return;
    }
    // A scroll only moves the bounds: the frames stay, the cells in sight change.
    if (bounds().size != geometrySize_ || layout_->scrollDirection != geometryDirection_) computeGeometry();
    placeCells();
}

// ---- Reloads and updates -------------------------------------------------------------------

void CollectionView::reloadData() {
    // The old cells belong to index paths of the old counts, so they go before new counts are
    // loaded. The selection is cleared for the same reason: its paths may now mean other items.
    cells_.recycleAll();
    selected_.clear();
    loadCounts();
    computeGeometry();
    placeCells();
}

// Replaces the cells of the given items while keeping counts, selection and headers. The whole
// list is checked first, so one bad path leaves all cells as they were.
void CollectionView::reloadItems(const std::vector<IndexPath>& items) {
    for (auto& ip : items)
        if (!valid(ip)) {
            logError(kCollectionViewTag, "CollectionView: cannot reload item {} of section {}: no such item",
                     ip.item(), ip.section);
            return;
        }
    // Once recycled, an item has no cell, so placeCells asks the data source for a fresh one if
    // the item is in sight.
    for (auto& ip : items) cells_.recycle(ip);
    loadMetrics();
    computeGeometry();
    placeCells();
}

// The section numbers are not used, and the selection is cleared as with any full reload.
void CollectionView::reloadSections(const std::vector<int64_t>&) {
    // Counts may change with a section reload: reload everything, keeping the offset.
    reloadData();
}

// Outside a batch the update is applied at once, so the data source must already hold the new
// items when this is called. Inside a batch, true just means queued; the verdict comes from
// performBatchUpdates. The three methods below work the same way.
bool CollectionView::insertItems(const std::vector<IndexPath>& items) {
    pending_.insertRows.insert(pending_.insertRows.end(), items.begin(), items.end());
    return batchDepth_ > 0 || applyPending();
}

bool CollectionView::deleteItems(const std::vector<IndexPath>& items) {
    pending_.deleteRows.insert(pending_.deleteRows.end(), items.begin(), items.end());
    return batchDepth_ > 0 || applyPending();
}

bool CollectionView::insertSections(const std::vector<int64_t>& sections) {
    pending_.insertSections.insert(pending_.insertSections.end(), sections.begin(), sections.end());
    return batchDepth_ > 0 || applyPending();
}

bool CollectionView::deleteSections(const std::vector<int64_t>& sections) {
    pending_.deleteSections.insert(pending_.deleteSections.end(), sections.begin(), sections.end());
    return batchDepth_ > 0 || applyPending();
}

bool CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         const std::function<void(bool)>& completion) {
    ++batchDepth_;
    if (updates) updates();
    bool ok = true;
    // Only the outermost call applies the changes. A nested one leaves its changes in pending_ and
    // reports true to its completion before they have been checked.
    if (--batchDepth_ == 0) ok = applyPending();
    if (completion) completion(ok);
    return ok;
}

bool CollectionView::applyPending() {
    // Emptying pending_ first keeps a refused update from being counted again with the next one.
    ListUpdate u = std::exchange(pending_, {});
    // Must run before reloadData, which overwrites the old counts in sections_. If a section had 3
    // items and one insert was announced, the data source should now report 4.
    std::string why = check(u);
    if (!why.empty())
        logError(kCollectionViewTag, "CollectionView: invalid update refused, reloading instead: {}", why);
    // Valid or not, the view ends up showing what the data source now says; the check decides the
    // log line and the return value.
    reloadData();
    return why.empty();
}

std::string CollectionView::check(const ListUpdate& u) {
    auto* ds = dataSource();
    if (!ds) return "no data source";
    // This also covers a data source that was just replaced, when sections_ still holds the counts
    // of the former one.
    if (!loaded_) return {};  // nothing shown yet: the next load asks afresh
    std::vector<int64_t> oldItems;
    for (auto& s : sections_) oldItems.push_back(s.items);
    return checkListUpdate(
        u, oldItems, std::max<int64_t>(0, ds->numberOfSections(*this)),
        [&](int64_t n) { return ds->numberOfItems(*this, n); }, "item");
}

// ---- Selection, scrolling, lookups ---------------------------------------------------------

void CollectionView::selectItem(IndexPath ip, bool animated, CollectionViewScrollPosition position) {
    if (!valid(ip)) return;
    if (!allowsMultipleSelection)
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != ip) deselectItem(other, animated);
    // Each path is kept at most once, so selecting an item twice leaves one entry.
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
    // An item out of sight has no cell to update; placeCells marks it when its cell is made.
    if (auto c = cellForItem(ip)) c->setSelected(true);
    if (position != CollectionViewScrollPosition::None) scrollToItem(ip, position, animated);
}

void CollectionView::deselectItem(IndexPath ip, bool) {
    std::erase(selected_, ip);
    if (auto c = cellForItem(ip)) c->setSelected(false);
}

void CollectionView::scrollToItem(IndexPath ip, CollectionViewScrollPosition position, bool animated) {
    if (!valid(ip)) {
        logError(kCollectionViewTag, "CollectionView: cannot scroll to item {} of section {}: no such item",
                 ip.item(), ip.section);
        return;
    }
    Rect f = frameForItem(ip);
    Size view = bounds().size;
    // Vertical positions use the height above the keyboard. With a view 600 high and an inset of
    // 200, an item from y 1000 to 1100 scrolls to 700 for Bottom and to 850 for
    // CenteredVertically.
    double visibleH = view.height - keyboardInset();
    Point p = contentOffset();
    switch (position) {
        case CollectionViewScrollPosition::Top:
            p.y = f.y();
            break;
        case CollectionViewScrollPosition::CenteredVertically:
            p.y = f.midY() - visibleH / 2;
            break;
        case CollectionViewScrollPosition::Bottom:
            p.y = f.maxY() - visibleH;
            break;
        case CollectionViewScrollPosition::Left:
            p.x = f.x();
            break;
        case CollectionViewScrollPosition::CenteredHorizontally:
            p.x = f.midX() - view.width / 2;
            break;
        case CollectionViewScrollPosition::Right:
            p.x = f.maxX() - view.width;
            break;
        case CollectionViewScrollPosition::None:
            scrollRectToVisible(f, animated);
            placeCells();
            return;
    }
    Point min = minContentOffset(), max = maxContentOffset();
    // The axis the position does not name keeps its offset. Clamping stops items near either end
    // from scrolling past the content, so they may not land exactly where asked.
    setContentOffset({std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)}, animated);
    placeCells();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath ip) const {
    return cells_.cellAt(ip);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    return cells_.cells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    return cells_.indexPaths();
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    return cells_.indexPathOf(cell);
}

// Takes a point in content coordinates and searches the frames, not the cells, so items out of
// sight are found too. Spacing, insets, headers and footers give nothing.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    for (int64_t si = 0; si < numberOfSections(); ++si) {
        auto& s = sections_[size_t(si)];
        if (!s.extent.contains(p)) continue;
        for (int64_t r = 0; r < s.items; ++r)
            if (s.frames[size_t(r)].contains(p)) return IndexPath{si, r};
    }
    return std::nullopt;
}

bool CollectionView::tapItem(IndexPath ip) {
    if (!valid(ip) || !allowsSelection) return false;
    // Asked before a tap that would deselect as well, so a refusal blocks both. The delegate is
    // fetched anew for each call, since a callback may replace or destroy it.
    if (auto* d = collectionDelegate(); d && !d->shouldSelectItem(*this, ip)) return false;
    bool selected = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    if (allowsMultipleSelection && selected) {
        deselectItem(ip, false);
        if (auto* d = collectionDelegate()) d->didDeselectItem(*this, ip);
        return true;
    }
    // The others are deselected here rather than left to selectItem, which makes no delegate
    // calls. With item 1 selected, a tap on item 3 reports didDeselectItem for 1, then
    // didSelectItem for 3. Tapping the selected item again keeps it selected and reports
    // didSelectItem once more.
    if (!allowsMultipleSelection)
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != ip) {
                deselectItem(other, false);
                if (auto* d = collectionDelegate()) d->didDeselectItem(*this, other);
            }
    selectItem(ip, false);
    if (auto* d = collectionDelegate()) d->didSelectItem(*this, ip);
    return true;
}

}  // namespace platform
