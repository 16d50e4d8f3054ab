/*
 * Creates a subview, adds it to the given view and returns it for further changes. Adding comes
 * before constraining, because constraints between two views need a common ancestor. The two line
 * functions share addLine and differ only in the edge they use. The image and label helpers leave
 * placing to the caller's block, and an empty block adds no constraints.
 */
#include "ui/extensions/UIView+AddLine.h"

namespace AddLine {

namespace {
std::shared_ptr<platform::View> addLine(platform::View& view, const platform::Color& color, double height,
                                        bool top) {
    const platform::Rect frame = view.frame();
    // This frame is only a starting position from the view's present size: in a view 50 high, a
    // bottom line of height 1 starts at y 49. The constraints below then keep it on its edge when
    // the view is resized.
    auto line =
        platform::View::create({{0, top ? 0 : frame.size.height - height}, {frame.size.width, height}});
    line->setBackgroundColor(color);
    line->setAlpha(1.0);
    // Otherwise the starting frame would turn into constraints of its own and could conflict with
    // those below.
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    view.addSubview(line);
    line->makeConstraints([&](platform::ConstraintMaker& make) {
        if (top) {
            make.top().equalTo(view);
        } else {
            make.bottom().equalTo(view);
        }
        make.width().equalTo(view);
        make.leading().equalTo(view);
        make.height().equalTo(height);
    });
    return line;
}
}  // namespace

std::shared_ptr<platform::View> addTopLineWithColor(platform::View& view, const platform::Color& color,
                                                    double height) {
    return addLine(view, color, height, true);
}

std::shared_ptr<platform::View> addBottomLineWithColor(platform::View& view, const platform::Color& color,
                                                       double height) {
    return addLine(view, color, height, false);
}

std::shared_ptr<platform::ImageView> addRoundImageViewWithCornerRadius(platform::View& view,
                                                                       double cornerRadius,
                                                                       const ConstraintsBlock& constraints) {
    auto imageView = platform::ImageView::create();
    imageView->layer().cornerRadius = cornerRadius;
    // The corner radius alone does not cut the image; clipping does.
    imageView->setClipsToBounds(true);
    view.addSubview(imageView);
    if (constraints) imageView->makeConstraints(constraints);
    return imageView;
}

std::shared_ptr<platform::Label> addLabelWithFont(platform::View& view, const platform::Font& font,
                                                  const platform::Color& color, const std::string& text,
                                                  int lines, const ConstraintsBlock& constraints) {
    auto label = platform::Label::create();
    label->setFont(font);
    label->setTextColor(color);
    label->setText(text);
    // Zero means no limit on the number of lines.
    label->setNumberOfLines(lines);
    label->setTextAlignment(platform::TextAlignment::Center);
    view.addSubview(label);
    if (constraints) label->makeConstraints(constraints);
    return label;
}

}  // namespace AddLine
