// A row (type 0) or a column (any other type) of equally sized image or text buttons built from
// parallel lists; button i has tag i. A tap reports the tag and the button and changes nothing:
// the owner calls selectIndex to show a button as selected. No button shows selected before that,
// though getCurrentIndex answers 0.
//
// Image rows take a first list and an optional second one: with both, entry i of the first is
// button i's selected image and entry i of the second its normal image (a second list shorter
// than the first leaves the missing normal images empty); with the first only, it gives the normal
// images. An empty first list builds no button. OVBtnArrView finds images by name in the live
// library's resource bundle, OVPopToolBtnArrView in the app's images.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVBtnArrView : public platform::View {
public:
    using DidSelectBlock = std::function<void(int64_t index, OVButton& button)>;
    using Images = std::vector<std::shared_ptr<platform::Image>>;
    using Names = std::vector<std::string>;

    static std::shared_ptr<OVBtnArrView> initWithSelectImage(const Names& first,
                                                             const std::optional<Names>& second,
                                                             uint64_t type, DidSelectBlock block) {
        return make<OVBtnArrView>(type, std::move(block),
                                  [&](OVBtnArrView& v) { v.creatContent(first, second); });
    }
    static std::shared_ptr<OVBtnArrView> initWithSelectImageTrue(const Images& first,
                                                                 const std::optional<Images>& second,
                                                                 uint64_t type, DidSelectBlock block) {
        return make<OVBtnArrView>(type, std::move(block),
                                  [&](OVBtnArrView& v) { v.creatContentImage(first, second); });
    }
    static std::shared_ptr<OVBtnArrView> initWithNames(const Names& titles, const platform::Color& normal,
                                                       const platform::Color& selected, uint64_t type,
                                                       DidSelectBlock block) {
        return make<OVBtnArrView>(type, std::move(block),
                                  [&](OVBtnArrView& v) { v.creatContentNames(titles, normal, selected); });
    }

    // Use the initialisers: the buttons are built after construction.
    OVBtnArrView() = default;
    std::string className() const override { return "OVBtnArrView"; }

    uint64_t type() const { return type_; }
    const std::vector<std::shared_ptr<OVButton>>& btnArr() const { return btnArr_; }
    const DidSelectBlock& didSelectBlock() const { return didSelectBlock_; }
    void setDidSelectBlock(DidSelectBlock block) { didSelectBlock_ = std::move(block); }

    // Stores the index unchecked and shows selected exactly the button at that position (none
    // when out of range).
    void selectIndex(int64_t index);
    // The button at the index, or nothing when out of range.
    std::shared_ptr<OVButton> getBtnIndex(int64_t index) const;
    int64_t getCurrentIndex() const { return currentIndex_; }

    void creatContent(const Names& first, const std::optional<Names>& second);
    void creatContentImage(const Images& first, const std::optional<Images>& second);
    void creatContentNames(const Names& titles, const platform::Color& normal,
                           const platform::Color& selected);
    void creatLayout();
    virtual void btnAction(OVButton& sender);

protected:
    template <class T, class Build>
    static std::shared_ptr<T> make(uint64_t type, DidSelectBlock block, Build&& build) {
        auto view = std::make_shared<T>();
        OVBtnArrView& row = *view;
        row.type_ = type;
        row.didSelectBlock_ = std::move(block);
        build(row);
        row.creatLayout();
        row.setBackgroundColor(platform::Color::clear());
        return view;
    }
    // How a name becomes an image.
    virtual std::shared_ptr<platform::Image> imageNamed(const std::string& name) const;

private:
    std::shared_ptr<OVButton> addButton();

    uint64_t type_ = 0;
    int64_t currentIndex_ = 0;
    std::vector<std::shared_ptr<OVButton>> btnArr_;
    DidSelectBlock didSelectBlock_;
};

// The same row for the app's own screens, with images from the app's images.
class OVPopToolBtnArrView : public OVBtnArrView {
public:
    static std::shared_ptr<OVPopToolBtnArrView> initWithSelectImage(const Names& first,
                                                                    const std::optional<Names>& second,
                                                                    uint64_t type, DidSelectBlock block) {
        return make<OVPopToolBtnArrView>(type, std::move(block),
                                         [&](OVBtnArrView& v) { v.creatContent(first, second); });
    }
    std::string className() const override { return "OVPopToolBtnArrView"; }

protected:
    std::shared_ptr<platform::Image> imageNamed(const std::string& name) const override;
};
