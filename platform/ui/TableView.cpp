/*
 * Lays out sections of rows from a data source and shows cells for the rows inside the bounds.
 * loadCounts asks for counts, header and footer views and heights, computeGeometry turns heights
 * into positions, and placeCells finds the visible rows and gives them cells. reloadData runs all
 * three, while a later layout runs the last two on the stored counts, so changed data needs a
 * reload or an update call. Insertions and deletions gather in pending_, are checked against the
 * new counts and end in a full reload. A tap goes through tapRow, which consults the delegate
 * before it changes the selection.
 */
#include "platform/ui/TableView.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace platform {

namespace {
constexpr const char* kTableViewTag = "ui";
}

// ---- Cells ---------------------------------------------------------------------------------

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = View::create(bounds());
    addSubview(contentView_);
    imageView_ = ImageView::create();
    textLabel_ = Label::create();
    textLabel_->setFont(Font::systemFont(17));
    detailTextLabel_ = Label::create();
    detailTextLabel_->setFont(Font::systemFont(style == TableViewCellStyle::Subtitle ? 12 : 17));
    detailTextLabel_->setTextColor(Color::gray());
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    // The detail label exists in every style, so callers can set it without a null check, but the
    // Default style does not show it.
    if (style != TableViewCellStyle::Default) contentView_->addSubview(detailTextLabel_);
}

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 28}), reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = View::create(bounds());
    addSubview(contentView_);
}

void TableViewHeaderFooterView::layoutSubviews() {
    contentView_->setFrame({{0, 0}, bounds().size});
    View::layoutSubviews();
}

void TableViewCell::layoutSubviews() {
    Size s = bounds().size;
    double accessory = (accessoryType != TableViewCellAccessoryType::None || accessoryView) ? 34 : 0;
    contentView_->setFrame({0, 0, std::max(0.0, s.width - accessory), s.height});
    if (accessoryView) {
        Size a = accessoryView->bounds().size;
        // The accessory is attached here, at layout, if it is not yet a subview of the cell.
        if (accessoryView->superviewPtr() != this) addSubview(accessoryView);
        // In a 320 × 44 cell, a 20 × 20 accessory lands at x = 285, y = 12, leaving 15 points to
        // its right.
        accessoryView->setFrame({s.width - a.width - 15, (s.height - a.height) / 2, a.width, a.height});
    }
    double x = 15;
    if (imageView_->image()) {
        imageView_->setFrame({x, (s.height - 30) / 2, 30, 30});
        x += 45;
    }
    // With an image the text starts at 15 + 45 = 60, so a 320 wide cell without an accessory
    // leaves 245. The max keeps narrow cells from getting a negative width.
    double w = std::max(0.0, contentView_->bounds().size.width - x - 15);
    if (style_ == TableViewCellStyle::Subtitle) {
        textLabel_->setFrame({x, s.height / 2 - 20, w, 22});
        detailTextLabel_->setFrame({x, s.height / 2 + 2, w, 16});
    } else if (style_ == TableViewCellStyle::Value1 || style_ == TableViewCellStyle::Value2) {
        textLabel_->setFrame({x, 0, w / 2, s.height});
        detailTextLabel_->setFrame({x + w / 2, 0, w / 2, s.height});
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
    } else {
        textLabel_->setFrame({x, 0, w, s.height});
    }
}

// ---- The table -----------------------------------------------------------------------------

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    alwaysBounceVertical = true;
    if (style == TableViewStyle::Grouped)
        setBackgroundColor(Color::fromHex("F2F2F7"));
    else
        setBackgroundColor(Color::white());
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* d) {
    dataSource_ = d;
    // The weak pointer watches a token owned by the data source. Once that is destroyed the token
    // expires, and dataSource() returns null instead of a dangling pointer; the delegate is
    // watched the same way.
    dataSourceLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
    // Nothing is asked of the data source yet; the next layout sees the flag and loads.
    loaded_ = false;
    setNeedsLayout();
}

TableViewDataSource* TableView::dataSource() const {
    return dataSourceLife_.expired() ? nullptr : dataSource_;
}

void TableView::setDelegate(TableViewDelegate* d) {
    ScrollView::setDelegate(d);
    tableDelegate_ = d;
    tableDelegateLife_ = d ? std::weak_ptr<char>(d->tableLife_) : std::weak_ptr<char>();
    // Heights and section views come from the delegate, so a loaded table must ask again. Before
    // the first load there is nothing to refresh.
    if (loaded_) reloadData();
}

TableViewDelegate* TableView::tableDelegate() const {
    return tableDelegateLife_.expired() ? nullptr : tableDelegate_;
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (headerView_) headerView_->removeFromSuperview();
    headerView_ = std::move(v);
    if (headerView_) addSubview(headerView_);
    // The header's height shifts all sections, so positions are recomputed before cells are
    // placed.
    computeGeometry();
    placeCells();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footerView_) footerView_->removeFromSuperview();
    footerView_ = std::move(v);
    if (footerView_) addSubview(footerView_);
    computeGeometry();
    placeCells();
}

void TableView::setEmptyView(std::shared_ptr<View> v) {
    ScrollView::setEmptyView(std::move(v));
    // placeCells ends by updating the empty view, which is why it runs here.
    placeCells();
}

void TableView::registerCell(const std::string& identifier,
                             std::function<std::shared_ptr<TableViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

void TableView::registerHeaderFooter(
    const std::string& identifier,
    std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string&)> factory) {
    headerFooterFactories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(
    const std::string& identifier) {
    if (auto view = headerFooterPool_.take(identifier)) {
        // Called for views from the pool; one fresh from its factory skips it. An identifier with
        // neither a pooled view nor a factory yields null.
        view->prepareForReuse();
        return view;
    }
    if (auto it = headerFooterFactories_.find(identifier); it != headerFooterFactories_.end() && it->second)
        return it->second(identifier);
    return nullptr;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    // A waiting cell is preferred to a new one, and the factory runs when there is none.
    if (auto cell = cells_.dequeue(identifier)) return cell;
    if (auto it = factories_.find(identifier); it != factories_.end() && it->second) return it->second();
    return nullptr;
}

int64_t TableView::numberOfRows(int64_t section) const {
    // The answer comes from the last load, not from the data source, which may already have moved
    // on.
    return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].rows : 0;
}

int64_t TableView::totalRows() const {
    int64_t n = 0;
    for (auto& s : sections_) n += s.rows;
    return n;
}

bool TableView::valid(IndexPath ip) const {
    return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 &&
           ip.row < sections_[size_t(ip.section)].rows;
}

Rect TableView::rectForRow(IndexPath ip) const {
    if (!valid(ip)) return {};
    auto& s = sections_[size_t(ip.section)];
    double top = s.rowTops[size_t(ip.row)];
    // rowTops holds one entry more than there are rows, so the entry after the last row exists and
    // marks its bottom.
    return {0, top, bounds().size.width, s.rowTops[size_t(ip.row) + 1] - top};
}

Rect TableView::rectForHeader(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    auto& s = sections_[size_t(section)];
    return {0, s.top, bounds().size.width, s.headerHeight};
}

Rect TableView::rectForFooter(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    auto& s = sections_[size_t(section)];
    // The last entry of rowTops is the bottom of the last row or, in a section without rows, of
    // the header.
    return {0, s.rowTops.back(), bounds().size.width, s.footerHeight};
}

std::shared_ptr<View> TableView::headerView(int64_t section) const {
    return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].header : nullptr;
}

std::shared_ptr<View> TableView::footerView(int64_t section) const {
    return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].footer : nullptr;
}

std::shared_ptr<View> TableView::makeTitleView(const std::optional<std::string>& title) const {
    // No title means no view, whereas an empty title still makes a label and so gets the default
    // height.
    if (!title) return nullptr;
    auto l = Label::create();
    l->setText(*title);
    l->setFont(Font::systemFont(14));
    l->setTextColor(Color::gray());
    return l;
}

void TableView::loadCounts() {
    for (auto& s : sections_)
        for (const auto& v : {s.header, s.footer}) {
            if (!v) continue;
            v->removeFromSuperview();
            auto reusable = std::dynamic_pointer_cast<TableViewHeaderFooterView>(v);
            // Views whose identifier has no registered factory are let go rather than pooled.
            // Plain title labels fail the cast above and are dropped too.
            if (reusable && headerFooterFactories_.count(reusable->reuseIdentifier()))
                headerFooterPool_.keep(reusable->reuseIdentifier(), reusable);
        }
    sections_.clear();
    // Set before the data source is looked up, so a table without one counts as loaded and empty,
    // and layout does not reload it every time.
    loaded_ = true;
    auto* ds = dataSource();
    if (!ds) return;
    // A negative count is taken as zero, here and for rows.
    int64_t n = std::max<int64_t>(0, ds->numberOfSections(*this));
    auto* d = tableDelegate();
    for (int64_t i = 0; i < n; ++i) {
        Section s;
        s.rows = std::max<int64_t>(0, ds->numberOfRows(*this, i));
        s.header = d ? d->viewForHeader(*this, i) : nullptr;
        // The title is asked for only when the delegate gave no view.
        if (!s.header) s.header = makeTitleView(ds->titleForHeader(*this, i));
        s.footer = d ? d->viewForFooter(*this, i) : nullptr;
        if (!s.footer) s.footer = makeTitleView(ds->titleForFooter(*this, i));
        double none = style_ == TableViewStyle::Grouped ? 18 : 0;
        double hh = d ? d->heightForHeader(*this, i) : -1;
        // A negative height means "use the default", while 0 is a real height that collapses the
        // header. Without a view, a grouped table leaves a gap of 18 and a plain one none.
        s.headerHeight = hh >= 0 ? hh : (s.header ? sectionHeaderHeight : none);
        double fh = d ? d->heightForFooter(*this, i) : -1;
        s.footerHeight = fh >= 0 ? fh : (s.footer ? sectionFooterHeight : none);
        s.heights.resize(size_t(s.rows));
        // The delegate is asked for the height of every row at load time, so heightForRow should
        // be cheap in long tables.
        for (int64_t r = 0; r < s.rows; ++r) {
            double h = d ? d->heightForRow(*this, {i, r}) : -1;
            s.heights[size_t(r)] = h >= 0 ? h : rowHeight;
        }
        if (s.header) addSubview(s.header);
        if (s.footer) addSubview(s.footer);
        sections_.push_back(std::move(s));
    }
}

void TableView::computeGeometry() {
    double y = headerView_ ? headerView_->bounds().size.height : 0;
    double w = bounds().size.width;
    if (headerView_) headerView_->setFrame({0, 0, w, headerView_->bounds().size.height});
    for (auto& s : sections_) {
        s.top = y;
        y += s.headerHeight;
        // Clears the earlier positions and stores the first row's top, even for a section without
        // rows, so front() and back() are valid everywhere else. After a 50 high table header, a
        // section header of 28 and rows of 44 and 60 give {78, 122, 182}, and with no footer the
        // next section starts at 182.
        s.rowTops.assign(1, y);
        for (double h : s.heights) s.rowTops.push_back(y += h);
        y += s.footerHeight;
    }
    if (footerView_) {
        footerView_->setFrame({0, y, w, footerView_->bounds().size.height});
        y += footerView_->bounds().size.height;
    }
    setContentSize({w, y});
}

void TableView::placeCells() {
    const double top = contentOffset().y, bottom = top + bounds().size.height;
    const double w = bounds().size.width;
    auto* ds = dataSource();
    // The rows inside the bounds, with their rectangles.
    std::map<IndexPath, Rect> wanted;
    for (int64_t si = 0; si < numberOfSections(); ++si) {
        auto& s = sections_[size_t(si)];
        if (s.header) s.header->setFrame(rectForHeader(si));
        if (s.footer) s.footer->setFrame(rectForFooter(si));
        // Sections whose rows lie wholly above or below the bounds are skipped, but their header
        // and footer were positioned just before.
        if (!ds || s.rowTops.back() <= top || s.rowTops.front() >= bottom) continue;
        // With tops {78, 122, 182} and an offset of 130, upper_bound finds 182 at index 2, and one
        // less is row 1, which contains 130. An offset above the first row gives -1, which the
        // loop raises to 0.
        auto first = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), top) - s.rowTops.begin() - 1;
        for (int64_t r = std::max<int64_t>(0, first); r < s.rows && s.rowTops[size_t(r)] < bottom; ++r) {
            double h = s.rowTops[size_t(r) + 1] - s.rowTops[size_t(r)];
            // Rows of zero height get no cell.
            if (h > 0) wanted[{si, r}] = {0, s.rowTops[size_t(r)], w, h};
        }
    }
    cells_.show(
        wanted,
        [&](IndexPath ip) {
            auto cell = ds->cellForRow(*this, ip);
            if (cell) return cell;
            // A blank cell stands in for the missing one, so the code that follows has no null to
            // handle.
            logError(kTableViewTag, "TableView: the data source gave no cell for row {} of section {}",
                     ip.row, ip.section);
            return TableViewCell::create();
        },
        [&](IndexPath ip, const std::shared_ptr<TableViewCell>& cell) {
            // Selection belongs to the row, not the cell: a reused cell may still carry the look
            // of the row it showed before.
            cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
            // Index 0 puts cells behind the section headers and footers.
            insertSubview(cell, 0);
            if (auto* d = tableDelegate()) d->willDisplayCell(*this, *cell, ip);
        });
    updateEmptyView(totalRows() == 0);
}

void TableView::layoutSubviews() {
    if (!loaded_) {
        reloadData();
        return;
    }
    // The bounds may have changed since the last pass, and every rectangle depends on the width.
    computeGeometry();
    placeCells();
}

void TableView::reloadData() {
    // Cells are filed under index paths, which may mean other rows once the counts are read again.
    // The selection is cleared for the same reason.
    cells_.recycleAll();
    selected_.clear();
    loadCounts();
    computeGeometry();
    placeCells();
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    // All paths are checked before anything is touched, so one bad path leaves the table as it
    // was.
    for (auto& ip : rows)
        if (!valid(ip)) {
            logError(kTableViewTag, "TableView: cannot reload row {} of section {}: no such row", ip.row,
                     ip.section);
            return;
        }
    // With its cell recycled, a row that is still visible gets a new one from the data source in
    // placeCells. Row counts are not asked again here.
    for (auto& ip : rows) cells_.recycle(ip);
    if (auto* d = tableDelegate())
        for (auto& ip : rows) {
            double h = d->heightForRow(*this, ip);
            sections_[size_t(ip.section)].heights[size_t(ip.row)] = h >= 0 ? h : rowHeight;
        }
    computeGeometry();
    placeCells();
}

void TableView::reloadSections(const std::vector<int64_t>&, TableViewRowAnimation) {
    // Counts may change with a section reload: reload everything, keeping the offset.
    reloadData();
}

bool TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    pending_.insertRows.insert(pending_.insertRows.end(), rows.begin(), rows.end());
    // Inside beginUpdates the change is just queued and the result is true; whether it was
    // accepted is known from the outermost endUpdates. Outside a batch it is applied at once.
    return updateDepth_ > 0 || endUpdatesNow();
}

bool TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    pending_.deleteRows.insert(pending_.deleteRows.end(), rows.begin(), rows.end());
    return updateDepth_ > 0 || endUpdatesNow();
}

bool TableView::insertSections(const std::vector<int64_t>& sections, TableViewRowAnimation) {
    pending_.insertSections.insert(pending_.insertSections.end(), sections.begin(), sections.end());
    return updateDepth_ > 0 || endUpdatesNow();
}

bool TableView::deleteSections(const std::vector<int64_t>& sections, TableViewRowAnimation) {
    pending_.deleteSections.insert(pending_.deleteSections.end(), sections.begin(), sections.end());
    return updateDepth_ > 0 || endUpdatesNow();
}

void TableView::beginUpdates() {
    ++updateDepth_;
}

bool TableView::endUpdates() {
    // An endUpdates without a matching begin does nothing and reports success.
    if (updateDepth_ == 0) return true;
    // With nested batches, the queue is applied when the outermost one ends.
    if (--updateDepth_ > 0) return true;
    return endUpdatesNow();
}

bool TableView::endUpdatesNow() {
    // The queue is emptied first, so changes requested by callbacks during the reload start a list
    // of their own.
    ListUpdate u = std::exchange(pending_, {});
    // Must come before reloadData, because it needs the old row counts that the reload overwrites.
    std::string why = check(u);
    if (!why.empty())
        logError(kTableViewTag, "TableView: invalid update refused, reloading instead: {}", why);
    // Runs for a refused update too, so the table matches the data source either way; the result
    // tells the caller which it was.
    reloadData();
    return why.empty();
}

std::string TableView::check(const ListUpdate& u) {
    auto* ds = dataSource();
    if (!ds) return "no data source";
    if (!loaded_) return {};  // nothing shown yet: the next load asks afresh
    std::vector<int64_t> oldRows;
    for (auto& s : sections_) oldRows.push_back(s.rows);
    return checkListUpdate(
        u, oldRows, std::max<int64_t>(0, ds->numberOfSections(*this)),
        [&](int64_t n) { return ds->numberOfRows(*this, n); }, "row");
}

void TableView::selectRow(IndexPath ip, bool animated, TableViewScrollPosition position) {
    if (!valid(ip)) return;
    // The loop walks a copy because deselectRow erases from selected_. No delegate is told on this
    // path; tapRow does that for the user's taps.
    if (!allowsMultipleSelection)
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != ip) deselectRow(other, animated);
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
    if (auto c = cellForRow(ip)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRow(ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
    std::erase(selected_, ip);
    if (auto c = cellForRow(ip)) c->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // The lowest index path among the selected rows, not the one selected last.
    return *std::min_element(selected_.begin(), selected_.end());
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
    if (!valid(ip)) {
        logError(kTableViewTag, "TableView: cannot scroll to row {} of section {}: no such row", ip.row,
                 ip.section);
        return;
    }
    Rect r = rectForRow(ip);
    // The part covered by the keyboard does not count as visible, so Middle and Bottom aim at the
    // area above it.
    double h = bounds().size.height - keyboardInset();
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top:
            y = r.origin.y;
            break;
        case TableViewScrollPosition::Middle:
            y = r.origin.y + r.size.height / 2 - h / 2;
            break;
        case TableViewScrollPosition::Bottom:
            // A row at 500 with height 44 in a visible height of 600 gives -56, which the clamp
            // below raises to the smallest offset allowed. For Middle the same row gives 500 + 22
            // - 300 = 222.
            y = r.origin.y + r.size.height - h;
            break;
        case TableViewScrollPosition::None:
            scrollRectToVisible(r, animated);
            placeCells();
            return;
    }
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
    // Places the cells right away, so callers need not wait for a layout pass.
    placeCells();
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) const {
    return cells_.cellAt(ip);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    return cells_.cells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    return cells_.indexPaths();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    return cells_.indexPathOf(cell);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int64_t si = 0; si < numberOfSections(); ++si) {
        auto& s = sections_[size_t(si)];
        // A point on a header or footer matches no section and yields no row; x is not looked at.
        // A section without rows has equal front and back, so it cannot match.
        if (p.y < s.rowTops.front() || p.y >= s.rowTops.back()) continue;
        // Among equal tops this picks the last, which passes over rows of zero height.
        auto r = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), p.y) - s.rowTops.begin() - 1;
        return IndexPath{si, r};
    }
    return std::nullopt;
}

void TableView::touchesBegan(const TouchList& touches) {
    touchRow_.reset();
    // A touch with several fingers leaves touchRow_ empty and so cannot select a row.
    if (touches.size() == 1) {
        touchStart_ = touches[0].locationIn(this);
        touchRow_ = indexPathForRowAtPoint(touchStart_);
    }
    ScrollView::touchesBegan(touches);
}

void TableView::touchesEnded(const TouchList& touches) {
    auto row = touchRow_;
    // Cleared before tapRow runs the delegate's code, so no old row is left behind for the next
    // touch.
    touchRow_.reset();
    if (row && touches.size() == 1) {
        const Point end = touches[0].locationIn(this);
        const double dx = end.x - touchStart_.x, dy = end.y - touchStart_.y;
        // A tap must end less than 10 points from its start and on the same row. Moving by (6, 7)
        // gives 85 and counts; (8, 6) gives exactly 100 and does not.
        if (dx * dx + dy * dy < 100 && indexPathForRowAtPoint(end) == row) tapRow(*row);
    }
    ScrollView::touchesEnded(touches);
}

void TableView::touchesCancelled(const TouchList& touches) {
    touchRow_.reset();
    ScrollView::touchesCancelled(touches);
}

bool TableView::tapRow(IndexPath ip) {
    if (!valid(ip) || !allowsSelection) return false;
    auto* d = tableDelegate();
    // The delegate may pass the row through, name another one or refuse with nullopt. Its answer
    // is validated because it need not be an existing row.
    std::optional<IndexPath> target = d ? d->willSelectRow(*this, ip) : ip;
    if (!target || !valid(*target)) return false;
    // In single selection the other rows are deselected first, so the delegate hears of those
    // before the new one. The delegate is fetched anew for each call, as a callback may have
    // removed or destroyed it.
    if (!allowsMultipleSelection)
        for (auto& other : std::vector<IndexPath>(selected_))
            if (other != *target) {
                deselectRow(other, false);
                if (auto* dd = tableDelegate()) dd->didDeselectRow(*this, other);
            }
    // With multiple selection, tapping a selected row deselects it. In single selection such a tap
    // falls through, and didSelectRow is sent again.
    if (allowsMultipleSelection &&
        std::find(selected_.begin(), selected_.end(), *target) != selected_.end()) {
        deselectRow(*target, false);
        if (auto* dd = tableDelegate()) dd->didDeselectRow(*this, *target);
        return true;
    }
    selectRow(*target, false);
    if (auto* dd = tableDelegate()) dd->didSelectRow(*this, *target);
    return true;
}

std::vector<std::string> TableView::swipeActionTitles(IndexPath ip) {
    std::vector<std::string> out;
    auto* ds = dataSource();
    auto* d = tableDelegate();
    if (!valid(ip) || !ds || !d || !ds->canEditRow(*this, ip)) return out;
    // A configuration with at least one action takes precedence; a missing or empty one falls back
    // to the row's edit actions.
    if (auto config = d->trailingSwipeActions(*this, ip); config && !config->actions.empty()) {
        for (auto& a : config->actions) out.push_back(a->title);
        return out;
    }
    for (auto& a : d->editActionsForRow(*this, ip)) out.push_back(a.title);
    return out;
}

bool TableView::tapSwipeAction(IndexPath ip, size_t index) {
    auto* ds = dataSource();
    auto* d = tableDelegate();
    if (!valid(ip) || !ds || !d || !ds->canEditRow(*this, ip)) return false;
    // The choice between the two sources follows the same order as in swipeActionTitles, so an
    // index into those titles picks the matching action here.
    if (auto config = d->trailingSwipeActions(*this, ip); config && !config->actions.empty()) {
        if (index >= config->actions.size()) return false;
        auto action = config->actions[index];
        if (action->handler) {
            std::shared_ptr<View> source = cellForRow(ip);
            // A row outside the bounds may have no cell, in which case the table itself serves as
            // the source view.
            if (!source) source = shared_from_this();
            action->handler(*action, *source, [](bool) {});
        }
        // True means that the action exists, even if it has no handler to run.
        return true;
    }
    auto actions = d->editActionsForRow(*this, ip);
    if (index >= actions.size()) return false;
    if (actions[index].handler) actions[index].handler(actions[index], ip);
    return true;
}

}  // namespace platform
