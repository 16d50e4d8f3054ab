// The cells a table or a collection view shows and the ones it keeps for reuse: the visible cells
// by index path, the pool of views that left the screen by reuse key, and the look-ups both views
// answer from them (the cell of a path, the path of a cell, the visible ones in path order).
//
//   CellRecycler<TableViewCell> cells;
//   cells.show(wanted,                                   // index path → frame of what is in sight
//              [&](IndexPath ip) { return dataSource->cellForRow(…); },   // a cell for a new path
//              [&](IndexPath ip, const std::shared_ptr<TableViewCell>& cell) { insertSubview(cell, 0); });
//
// `Reusable` is the pool's element type (a collection view pools its headers and footers with
// its cells); `Cell` derives from it and has setSelected(bool), prepareForReuse() and
// reuseIdentifier(). Main thread only, as the views.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ListUpdate.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Views that left their place, by reuse key; the last one kept is handed out first.
template <class View>
class ReusePool {
public:
    void keep(const std::string& key, std::shared_ptr<View> view) { pool_[key].push_back(std::move(view)); }
    // The view kept last under `key`, taken out of the pool; nothing when there is none.
    std::shared_ptr<View> take(const std::string& key) {
        auto& views = pool_[key];
        if (views.empty()) return nullptr;
        auto view = std::move(views.back());
        views.pop_back();
        return view;
    }

private:
    std::map<std::string, std::vector<std::shared_ptr<View>>> pool_;
};

// The pool key of a reusable view of a kind ("cell", a supplementary kind) and identifier.
inline std::string reuseKey(const std::string& kind, const std::string& identifier) {
    return kind + "\n" + identifier;
}

template <class Cell, class Reusable = Cell>
class CellRecycler {
public:
    static constexpr const char* kCellKind = "cell";

    ReusePool<Reusable>& pool() { return pool_; }

    // A cell of that identifier that left the screen, unselected and prepared for reuse; nothing
    // when the pool has none.
    std::shared_ptr<Cell> dequeue(const std::string& identifier) {
        auto reusable = pool_.take(reuseKey(kCellKind, identifier));
        if (!reusable) return nullptr;
        auto cell = std::static_pointer_cast<Cell>(std::move(reusable));
        cell->setSelected(false);
        cell->prepareForReuse();
        return cell;
    }

    // Takes the cell off its superview; one with a reuse identifier goes to the pool.
    void recycle(const std::shared_ptr<Cell>& cell) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) pool_.keep(reuseKey(kCellKind, cell->reuseIdentifier()), cell);
    }
    // Recycles the visible cell of `ip`, when there is one.
    void recycle(IndexPath ip) {
        if (auto it = visible_.find(ip); it != visible_.end()) {
            recycle(it->second);
            visible_.erase(it);
        }
    }
    void recycleAll() {
        for (auto& [ip, cell] : visible_) recycle(cell);
        visible_.clear();
    }

    // Shows the paths of `wanted` at their frames: the visible cells of other paths go to the pool
    // first, so that new paths reuse them; a path without a cell gets `make(ip)` (never nothing),
    // which is kept before `appear(ip, cell)` runs; every shown cell then gets its frame.
    template <class Make, class Appear>
    void show(const std::map<IndexPath, Rect>& wanted, Make&& make, Appear&& appear) {
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            recycle(it->second);
            it = visible_.erase(it);
        }
        for (auto& [ip, rect] : wanted) {
            auto& cell = visible_[ip];
            if (!cell) {
                cell = make(ip);
                appear(ip, cell);
            }
            cell->setFrame(rect);
        }
    }

    // ---- Look-ups -------------------------------------------------------------------------
    std::shared_ptr<Cell> cellAt(IndexPath ip) const {
        auto it = visible_.find(ip);
        return it == visible_.end() ? nullptr : it->second;
    }
    std::vector<std::shared_ptr<Cell>> cells() const {
        std::vector<std::shared_ptr<Cell>> out;
        for (auto& [ip, cell] : visible_) out.push_back(cell);
        return out;
    }
    std::vector<IndexPath> indexPaths() const {
        std::vector<IndexPath> out;
        for (auto& [ip, cell] : visible_) out.push_back(ip);
        return out;
    }
    std::optional<IndexPath> indexPathOf(const Cell& cell) const {
        for (auto& [ip, shown] : visible_)
            if (shown.get() == &cell) return ip;
        return std::nullopt;
    }

private:
    std::map<IndexPath, std::shared_ptr<Cell>> visible_;
    ReusePool<Reusable> pool_;
};

}  // namespace platform
