/*
 * Turns lists of names, images or titles into a strip of buttons and tracks which one is selected.
 * Names are first resolved through imageNamed and then take the same path as ready-made images,
 * while titles have their own builder. Both paths go through addButton, which ties a button's tag
 * to its place in btnArr_. creatLayout has to run after the builder, since it constrains just the
 * buttons that exist by then.
 */
#include "ui/popups/OVBtnArrView.h"

#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"

std::shared_ptr<platform::Image> OVBtnArrView::imageNamed(const std::string& name) const {
    return Util::setImageName(name);
}

std::shared_ptr<platform::Image> OVPopToolBtnArrView::imageNamed(const std::string& name) const {
    return platform::Image::named(name);
}

std::shared_ptr<OVButton> OVBtnArrView::addButton() {
    auto b = OVButton::initWithFrame({}, platform::Color::clear(), {});
    b->addTarget(this, &OVBtnArrView::btnAction, platform::ControlEventTouchUpInside);
    // Read before the push_back below, so the size is the new button's own index: the first gets
    // 0, the third 2. A second builder call would carry on the numbering.
    b->setTag(static_cast<int64_t>(btnArr_.size()));
    addSubview(b);
    btnArr_.push_back(b);
    return b;
}

void OVBtnArrView::creatContent(const Names& first, const std::optional<Names>& second) {
    Images firstImages, secondImages;
    // A virtual call that reaches a subclass's lookup because make() runs the builder on a
    // finished object; from the base constructor it would pick the base version.
    for (auto& name : first) firstImages.push_back(imageNamed(name));
    if (second)
        for (auto& name : *second) secondImages.push_back(imageNamed(name));
    // An absent second list must stay absent and not become an empty one: with an empty list the
    // first images would be set for the selected state and the normal state would have none.
    creatContentImage(firstImages, second ? std::optional<Images>(std::move(secondImages)) : std::nullopt);
}

void OVBtnArrView::creatContentImage(const Images& first, const std::optional<Images>& second) {
    for (size_t i = 0; i < first.size(); ++i) {
        auto b = addButton();
        if (second) {
            // With first {a, b} and second {c}, button 0 shows a when selected and c otherwise;
            // button 1 shows b when selected and has no normal image.
            b->setImage(first[i], platform::ControlStateSelected);
            b->setImage(i < second->size() ? (*second)[i] : nullptr);
        } else {
            b->setImage(first[i]);
        }
    }
}

void OVBtnArrView::creatContentNames(const Names& titles, const platform::Color& normal,
                                     const platform::Color& selected) {
    for (auto& title : titles) {
        auto b = addButton();
        b->setTitleColor(normal);
        b->setTitleColor(selected, platform::ControlStateSelected);
        b->titleLabel()->setFont(platform::Font::systemFont(15));
        b->setTitle(title);
    }
}

void OVBtnArrView::creatLayout() {
    bool across = type_ == 0;
    // Distribution works between neighbours, so it is left out below two buttons; the loop after
    // it still ties a lone button to the strip's other axis.
    if (btnArr_.size() >= 2) {
        platform::distributeViews({btnArr_.begin(), btnArr_.end()},
                                  across ? platform::LayoutAxis::Horizontal : platform::LayoutAxis::Vertical,
                                  0, 0, 0);
    }
    for (auto& b : btnArr_) {
        b->makeConstraints([&](platform::ConstraintMaker& make) {
            if (across)
                make.top().height().equalTo(*this);
            else
                make.left().width().equalTo(*this);
        });
    }
}

void OVBtnArrView::btnAction(OVButton& sender) {
    // With no block set, a tap does nothing.
    if (didSelectBlock_) didSelectBlock_(sender.tag(), sender);
}

void OVBtnArrView::selectIndex(int64_t index) {
    currentIndex_ = index;
    // Every button is set, not just the new one, so the former selection is cleared. An index of
    // -1 matches none and deselects them all.
    for (size_t i = 0; i < btnArr_.size(); ++i) btnArr_[i]->setSelected(static_cast<int64_t>(i) == index);
}

std::shared_ptr<OVButton> OVBtnArrView::getBtnIndex(int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= btnArr_.size()) return nullptr;
    return btnArr_[static_cast<size_t>(index)];
}
