// Drawing a view tree into a bitmap or a PNG file: backgrounds (rounded by the corner radius),
// shadows, layer contents, each view's own content (View::drawContent), sublayers, subviews
// (with their transforms, alpha and clipping) and borders on top, as the screen composes them.
// Hidden views and views with alpha 0 are not drawn. Text uses the installed CJK font
// (fonts-wqy-microhei) so Chinese and Latin glyphs both appear.
#pragma once

#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class View;

// The view and its subtree in the view's bounds, at `scale` pixels per point. Nothing for an empty
// or non-finite size (logged).
std::shared_ptr<Image> renderView(const View& view, double scale = 1.0);
// Writes renderView's PNG to `path`; false when there is nothing to draw or the file cannot be written.
bool writeViewPng(const View& view, const std::string& path, double scale = 1.0);
// Test helper: when $ORVI_SNAPSHOT_DIR is set, writes "<dir>/<name>.png" and answers its path;
// otherwise does nothing and answers "".
std::string saveSnapshot(const View& view, const std::string& name, double scale = 2.0);

}  // namespace platform
