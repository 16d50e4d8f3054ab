/*
 * Builds a class-id search bar with its cancel button and underline, and a pair of image buttons,
 * and places all of them by constraints. The search view is its own bar's delegate, so the
 * keyboard's search key comes back to it and goes on to the owner's block, while the cancel button
 * goes through `cancelAction`. The bar and the cancel button are held weakly and depend on the
 * view tree to stay alive. The button pair makes its buttons on first access, and its constructor
 * forces both into being before any layout runs.
 */
#include "app/home/OVNavSearchBar.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UISearchBar+FMAdd.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "ui/extensions/ImageNames.h"

// ---- OVNavSearchBarView --------------------------------------------------------------------------

std::shared_ptr<OVNavSearchBarView> OVNavSearchBarView::create(platform::Rect frame, CancelBlock cancelBlock,
                                                               SearchBlock searchBlock) {
    return std::make_shared<OVNavSearchBarView>(frame, std::move(cancelBlock), std::move(searchBlock));
}

OVNavSearchBarView::OVNavSearchBarView(platform::Rect frame, CancelBlock cancel, SearchBlock search)
    : platform::View(frame), cancelBlock(std::move(cancel)), searchBlock(std::move(search)) {
    creatContent();
    setBackgroundColor(platform::Color::white());
}

void OVNavSearchBarView::creatContent() {
    auto bar = platform::SearchBar::create();
    bar->setReturnKeyType(platform::ReturnKeyType::Search);
    bar->setDelegate(this);
    bar->setPlaceholder("课堂ID");
    bar->setIdentifier("navSearchBar");
    // The member is weak, so the local `bar` keeps the object alive until the subview list holds
    // it.
    searchBar_ = bar;
    addSubview(bar);
    bar->setBackgroundImage(platform::Image::filled(platform::Color::clear(), {1, 1}));  // no bar ground
    bar->setBarTintColor(platform::Color::white());
    // A bar without a reachable text field goes without this styling and without the early
    // keyboard focus.
    if (auto field = bar->searchField()) {
        field->setBackgroundColor(platform::Color::white());
        field->setTintColor(Extend::colorWithHexString("c8c8c8"));
        field->setFont(platform::Font::systemFont(16));
        field->becomeFirstResponder();
    }
    FMAdd::fm_setTextColor(*bar, platform::Color::black());
    FMAdd::fm_setTextFont(*bar, platform::Font::systemFont(14));
    auto button = OVButton::initWithTarget([this](platform::Control&) { cancelAction(); });
    button->setBackgroundColor(platform::Color::clear());
    button->setTitle("取消");
    button->setTitleColor(Extend::colorWithHexString("3691e3"));
    button->titleLabel()->setFont(platform::Font::systemFont(18));
    button->setIdentifier("navSearchCancel");
    cancel_ = button;
    addSubview(button);
    underline_ = platform::View::create();
    underline_->setBackgroundColor(Extend::colorWithHexString("3691e3"));
    addSubview(underline_);

    bar->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(*this);
        make.left().equalTo(*this).offset(15);
        make.height().equalTo(44);
        // In a view 375 wide the bar runs from 15 to 309 and the cancel button from 317 to 367,
        // which leaves 8 points between them.
        make.right().equalTo(*this).offset(-66);
    });
    button->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{50, 30});
        make.centerY().equalTo(*this);
        make.right().equalTo(*this).offset(-8);
    });
    // At the same width the line runs from x 45 to 309, and from y 38 to 39 inside the 44-high
    // bar.
    underline_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(bar).offset(30);
        make.right().equalTo(bar);
        make.height().equalTo(1);
        make.bottom().equalTo(bar).offset(-5);
    });
}

// The text is emptied before the block runs, so the owner sees a cleared bar. If the bar is
// already gone, the block does not run.
void OVNavSearchBarView::cancelAction() {
    auto bar = searchBar();
    if (!bar) return;
    bar->setText("");
    if (cancelBlock) cancelBlock(*bar);
}

// An empty text is passed on too; the owner decides what to do with it.
void OVNavSearchBarView::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    if (searchBlock) searchBlock(bar.text());
}

// ---- OVSearchAddBtn --------------------------------------------------------------------------------

OVSearchAddBtn::OVSearchAddBtn(platform::Rect frame) : platform::View(frame) {
    // The accessors create the buttons. `createLayout` uses the members directly, so both calls
    // must come before it.
    addSubview(searchBtn());
    addSubview(addBtn());
    createLayout();
}

const std::shared_ptr<OVButton>& OVSearchAddBtn::searchBtn() {
    if (!searchBtn_) {
        searchBtn_ = OVButton::initWithTarget();
        searchBtn_->setImage(platform::Image::named(ImageNames::app("搜索")));
        searchBtn_->setIdentifier("searchBtn");
    }
    return searchBtn_;
}

const std::shared_ptr<OVButton>& OVSearchAddBtn::addBtn() {
    if (!addBtn_) {
        addBtn_ = OVButton::initWithTarget();
        addBtn_->setImage(platform::Image::named("创建课堂"));
        addBtn_->setIdentifier("addBtn");
    }
    return addBtn_;
}

// Constraints are remade, not added: with a fixed width, a left and a right pin together would
// contradict each other.
void OVSearchAddBtn::placeSearch(bool atTrailingEdge) {
    searchBtn_->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{kButtonSide, kButtonSide});
        make.centerY().equalTo(*this);
        if (atTrailingEdge)
            make.right().equalTo(*this);
        else
            make.left().equalTo(*this);
    });
}

void OVSearchAddBtn::createLayout() {
    placeSearch(false);
    addBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{kButtonSide, kButtonSide});
        make.centerY().equalTo(*this);
        make.right().equalTo(*this);
    });
}

// The hidden button keeps its own constraints, so showing it again only needs search moved back to
// the left.
void OVSearchAddBtn::hiddenAddBtn(bool hidden) {
    addBtn_->setHidden(hidden);
    placeSearch(hidden);
}
