// Snapshots of views for the view tests: a view rendered at scale 2, written as "<name>.png" into
// $ORVI_SNAPSHOT_DIR when that is set (platform::saveSnapshot), and questions about its pixels.
// Tests assert what a user would see (a label shows text, a box is white) without comparing with
// stored images, since fonts may change.
//
//   orvi::ViewSnapshot shot(*window, "alert-two-buttons");
//   EXPECT_TRUE(shot.showsContent(*alert->content()));
//   EXPECT_EQ(shot.colorAt({187, 406}), platform::Color::white());
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace orvi {

class ViewSnapshot {
public:
    static constexpr double kScale = 2.0;

    ViewSnapshot(const platform::View& root, const std::string& name);

    const std::shared_ptr<platform::Image>& image() const { return image_; }
    // The file written, or "" when $ORVI_SNAPSHOT_DIR is not set.
    const std::string& path() const { return path_; }

    // The colour at a point in the root's coordinates.
    platform::Color colorAt(platform::Point p) const;
    // Whether the view's rectangle (inset by one point, so its own rounded corners do not count)
    // holds pixels other than its background: the colour most of the rectangle shows.
    bool showsContent(const platform::View& view) const;
    // Whether a rectangle of the root holds pixels that differ from `background`.
    bool showsOtherThan(const platform::Rect& rectInRoot, const platform::Color& background) const;
    // Where the view's ink lies: the smallest rectangle (in the root's coordinates) holding the
    // pixels of the view's rectangle that differ from the colour most of it shows — a label's
    // drawn glyphs, an icon on a button. Empty when there are none.
    platform::Rect inkBounds(const platform::View& view) const;

private:
    platform::Color dominantColor(const platform::Rect& rectInRoot) const;

    const platform::View& root_;
    std::shared_ptr<platform::Image> image_;
    std::string path_;
};

}  // namespace orvi
