// Two small views for search in a navigation area (nothing in the app shows them yet):
//
//   OVNavSearchBarView — a search bar for a class id ("课堂ID") with a "取消" button and a blue
//   underline; the keyboard's search key runs `searchBlock` with the text as typed, cancel empties
//   the bar and then runs `cancelBlock` with it.
//   OVSearchAddBtn — the image buttons "搜索" and "创建课堂" (44 × 44); `hiddenAddBtn(true)` hides
//   the create button and moves search to the trailing edge, `false` puts both back.
//
//   auto bar = OVNavSearchBarView::create({0, 0, 375, 44}, [](platform::SearchBar&) { ... },
//                                         [](const std::string& text) { ... });
//
// Creating a nav search bar styles the text of every search bar from then on (black, system 14,
// through `UISearchBar+FMAdd`). Main thread only.
#pragma once

#include "platform/ui/SearchBar.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <string>

class OVNavSearchBarView : public platform::View, public platform::SearchBarDelegate {
public:
    using CancelBlock = std::function<void(platform::SearchBar&)>;
    using SearchBlock = std::function<void(const std::string&)>;

    static std::shared_ptr<OVNavSearchBarView> create(platform::Rect frame, CancelBlock cancelBlock,
                                                      SearchBlock searchBlock);
    OVNavSearchBarView(platform::Rect frame, CancelBlock cancelBlock, SearchBlock searchBlock);
    std::string className() const override { return "OVNavSearchBarView"; }

    std::shared_ptr<platform::SearchBar> searchBar() const { return searchBar_.lock(); }
    std::shared_ptr<OVButton> cancel() const { return cancel_.lock(); }
    const std::shared_ptr<platform::View>& underline() const { return underline_; }
    CancelBlock cancelBlock;
    SearchBlock searchBlock;

    void cancelAction();
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;

private:
    void creatContent();

    std::weak_ptr<platform::SearchBar> searchBar_;
    std::weak_ptr<OVButton> cancel_;
    std::shared_ptr<platform::View> underline_;
};

class OVSearchAddBtn : public platform::View {
public:
    static constexpr double kButtonSide = 44;
    explicit OVSearchAddBtn(platform::Rect frame = {});
    std::string className() const override { return "OVSearchAddBtn"; }

    const std::shared_ptr<OVButton>& searchBtn();
    const std::shared_ptr<OVButton>& addBtn();
    void hiddenAddBtn(bool hidden);

private:
    void createLayout();
    void placeSearch(bool atTrailingEdge);

    std::shared_ptr<OVButton> searchBtn_;
    std::shared_ptr<OVButton> addBtn_;
};
