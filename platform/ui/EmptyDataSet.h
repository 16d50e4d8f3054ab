// The empty page of a table or collection view: what the list shows over its visible area while
// it has no rows. A source answers the page's picture, title, description, button title,
// background colour, a custom view (which replaces the rest), the vertical offset of the page's
// content and the spacing between its parts; a delegate answers whether the page shows at all,
// whether it takes touches and whether the list scrolls while it shows. Both are asked again at
// every reload of the list, so the page follows what changed since (the network, a search).
//
//   class Courses : public platform::EmptyDataSetSource, public platform::EmptyDataSetDelegate { … };
//   platform::EmptyDataSet::attach(*table, this, this);   // before the first reloadData
//   table->reloadData();                                  // no rows: the page shows
//
// The parts stack from the top: picture, title, description, button (a title, a picture, or
// both; a tap tells the delegate), `spaceHeight` apart, as
// wide as the page less a margin of a sixteenth of its width on each side (texts wrap), the
// stack centred vertically and moved down by the vertical offset. The page follows the list's
// bounds. Source and delegate are not owned; a destroyed one counts as not answering (the
// defaults below).
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <optional>

namespace platform {

class EmptyDataSetSource {
public:
    virtual ~EmptyDataSetSource() = default;
    virtual std::shared_ptr<Image> imageForEmptyDataSet(ScrollView&) { return nullptr; }
    virtual std::optional<AttributedString> titleForEmptyDataSet(ScrollView&) { return std::nullopt; }
    virtual std::optional<AttributedString> descriptionForEmptyDataSet(ScrollView&) { return std::nullopt; }
    virtual std::optional<AttributedString> buttonTitleForEmptyDataSet(ScrollView&) { return std::nullopt; }
    // The button's picture for a control state (Normal, Highlighted); with a picture and no
    // title the button shows the picture at its own size.
    virtual std::shared_ptr<Image> buttonImageForEmptyDataSet(ScrollView&, unsigned /*ControlState*/) {
        return nullptr;
    }
    // Clear when not answered.
    virtual std::optional<Color> backgroundColorForEmptyDataSet(ScrollView&) { return std::nullopt; }
    virtual std::shared_ptr<View> customViewForEmptyDataSet(ScrollView&) { return nullptr; }
    virtual double verticalOffsetForEmptyDataSet(ScrollView&) { return 0; }
    virtual double spaceHeightForEmptyDataSet(ScrollView&) { return 11; }

private:
    friend class EmptyDataSetView;
    std::shared_ptr<char> emptyLife_ = std::make_shared<char>();
};

class EmptyDataSetDelegate {
public:
    virtual ~EmptyDataSetDelegate() = default;
    virtual bool emptyDataSetShouldDisplay(ScrollView&) { return true; }
    virtual bool emptyDataSetShouldAllowTouch(ScrollView&) { return true; }
    // While the page shows the list scrolls only with YES; it scrolls again once the page hides.
    virtual bool emptyDataSetShouldAllowScroll(ScrollView&) { return false; }
    virtual void emptyDataSetDidTapButton(ScrollView&, Button&) {}

private:
    friend class EmptyDataSetView;
    std::shared_ptr<char> emptyLife_ = std::make_shared<char>();
};

class EmptyDataSetView : public View {
public:
    static constexpr double kButtonHeight = 44;

    EmptyDataSetView();
    std::string className() const override { return "EmptyDataSetView"; }

    // The parts (each hidden when its answer was nothing) and the custom view, if any.
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<Button>& button() const { return button_; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    double verticalOffset() const { return verticalOffset_; }

    void setSource(EmptyDataSetSource* source);
    void setDelegate(EmptyDataSetDelegate* delegate);
    EmptyDataSetSource* source() const;
    EmptyDataSetDelegate* delegate() const;

    // Asks the source and the delegate again for `scroll` and answers whether the page shows
    // (the list empty and the delegate agreeing); applies the touch and scroll answers.
    bool reload(ScrollView& scroll, bool empty);
    void layoutSubviews() override;

private:
    void buttonTapped(Button& sender);

    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_, detailLabel_;
    std::shared_ptr<Button> button_;
    std::shared_ptr<View> customView_;
    double verticalOffset_ = 0;
    double spaceHeight_ = 11;
    bool scrollDisabledByPage_ = false;
    bool buttonImageOnly_ = false;
    EmptyDataSetSource* source_ = nullptr;
    std::weak_ptr<char> sourceLife_;
    EmptyDataSetDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
};

namespace EmptyDataSet {

// Gives the list an empty page fed by `source` and told `delegate` (either may be null), made
// anew for each call; the list shows it after each reload that leaves it without rows.
std::shared_ptr<EmptyDataSetView> attach(ScrollView& list, EmptyDataSetSource* source,
                                         EmptyDataSetDelegate* delegate);
// The list's empty page, when it has one of this kind.
std::shared_ptr<EmptyDataSetView> pageOf(const ScrollView& list);

}  // namespace EmptyDataSet

}  // namespace platform
