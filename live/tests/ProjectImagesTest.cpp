// The images this project draws for itself (the app's own artwork is not in the repository): the
// colour picker's swatches in the colours of the brush table, and the small icons of the views
// (radio dots, plus and minus, eyes, disk, QR frame, a phone with a picture). They are drawn
// here, at 2×, by `ProjectImages.Redraw` when ORVI_DRAW_PROJECT_IMAGES names the resources folder
// to write into; every run checks the files in `resources/` and renders them on one sheet
// ("project-images").
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/room/OVNewInteractiveView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasPath.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/extensions/ImageNames.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Canvas;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
namespace path = platform::CanvasPath;

constexpr double kScale = 2;  // the files are "@2x"

Color hex(const char* text) {
    return Extend::colorWithHexString(text);
}

void ring(Canvas& c, Point center, double radius, double width, const Color& color) {
    c.strokeArc(center, radius, 0, 2 * M_PI, width, color);
}

void disc(Canvas& c, Point center, double radius, const Color& color) {
    c.fillEllipse({{center.x - radius, center.y - radius}, {2 * radius, 2 * radius}}, color);
}

// A colour swatch, 30 points: a disc of the colour (a light colour gets a grey rim so it shows
// on the white panel); the marked look adds an orange ring.
void swatch(Canvas& c, const Color& color, bool marked) {
    const Point mid{15, 15};
    disc(c, mid, 9, color);
    if (0.299 * color.r + 0.587 * color.g + 0.114 * color.b > 0.8) ring(c, mid, 8.75, 0.5, hex("999999"));
    if (marked) ring(c, mid, 12.5, 2, hex("F35614"));
}

// A radio dot, 16 points: a grey ring; selected, a blue ring round a blue dot.
void radioDot(Canvas& c, bool selected) {
    const Point mid{8, 8};
    ring(c, mid, 6.75, 1.5, selected ? hex("3691e3") : hex("bbbbbb"));
    if (selected) disc(c, mid, 3.5, hex("3691e3"));
}

// A plus or a minus in a blue circle, 22 points.
void plusMinus(Canvas& c, bool plus) {
    const Point mid{11, 11};
    disc(c, mid, 10, hex("3691e3"));
    c.drawLine({6, 11}, {16, 11}, 2, Color::white());
    if (plus) c.drawLine({11, 6}, {11, 16}, 2, Color::white());
}

// An eye, 22 points: open (both lids, iris, pupil) or closed (the lower lid with lashes). Each lid
// is an arc through the corners (2, 11) and (20, 11), 6 points from the middle line.
void eye(Canvas& c, bool open) {
    const Color grey = hex("999999");
    const double offset = 3.75, radius = 9.75, dx = 9;
    auto lid = [&](bool upper) {
        const double cy = upper ? 11 + offset : 11 - offset;
        const double y = upper ? -offset : offset;
        path::beginPath(c);
        path::addArc(c, {11, cy}, radius, std::atan2(y, upper ? -dx : dx), std::atan2(y, upper ? dx : -dx));
        path::strokePath(c, 1.5, grey);
    };
    lid(false);
    if (open) {
        lid(true);
        ring(c, {11, 11}, 3.5, 1.5, grey);
        disc(c, {11, 11}, 1.5, grey);
    } else {
        c.drawLine({6, 15.2}, {4.6, 17.6}, 1.3, grey);
        c.drawLine({11, 17}, {11, 19.8}, 1.3, grey);
        c.drawLine({16, 15.2}, {17.4, 17.6}, 1.3, grey);
    }
}

// A floppy disk, 22 points: body with a cut corner, shutter and label.
void disk(Canvas& c) {
    const Color blue = hex("3691e3");
    path::beginPath(c);
    path::moveTo(c, {3, 3});
    path::addLineTo(c, {16, 3});
    path::addLineTo(c, {19, 6});
    path::addLineTo(c, {19, 19});
    path::addLineTo(c, {3, 19});
    path::closePath(c);
    path::fillPath(c, blue);
    c.fillRect({{7, 3}, {8, 5}}, Color::white());
    c.fillRect({{12, 4}, {2, 3}}, blue);
    c.fillRoundedRect({{6, 11}, {10, 6}}, 1, Color::white());
}

// A QR code in a frame, 300 points: a white card, the three finder squares and a fixed pattern.
void qrFrame(Canvas& c) {
    c.fillRoundedRect({{0, 0}, {300, 300}}, 12, Color::white());
    c.strokeRoundedRect({{0, 0}, {300, 300}}, 12, 2, hex("d8d8d8"));
    const double cell = 8, origin = 42;  // 27 × 27 cells
    auto box = [&](int col, int row, int n, const Color& color) {
        c.fillRect({{origin + col * cell, origin + row * cell}, {n * cell, n * cell}}, color);
    };
    for (auto [col, row] : {std::pair{0, 0}, std::pair{20, 0}, std::pair{0, 20}}) {
        box(col, row, 7, Color::black());
        box(col + 1, row + 1, 5, Color::white());
        box(col + 2, row + 2, 3, Color::black());
    }
    uint32_t seed = 2463534242u;  // a fixed xorshift sequence: the same picture on every run
    for (int row = 0; row < 27; ++row)
        for (int col = 0; col < 27; ++col) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            const bool finder = (col < 8 && row < 8) || (col > 18 && row < 8) || (col < 8 && row > 18);
            if (!finder && seed % 5 < 2) box(col, row, 1, Color::black());
        }
}

// A phone showing a picture (a sun over two hills), 24 points.
void phonePhoto(Canvas& c) {
    const Color grey = hex("666666");
    c.strokeRoundedRect({{5, 1}, {14, 22}}, 2.5, 1.5, grey);
    c.drawLine({10.5, 20}, {13.5, 20}, 1.2, grey);
    c.save();
    c.clip({{7.5, 4}, {9, 13}});
    c.fillRect({{7.5, 4}, {9, 13}}, hex("d6ebfa"));
    disc(c, {13.7, 7.2}, 1.6, hex("F99600"));
    path::beginPath(c);
    path::moveTo(c, {7.5, 17});
    path::addLineTo(c, {10.5, 11});
    path::addLineTo(c, {13, 15});
    path::addLineTo(c, {14.5, 13});
    path::addLineTo(c, {16.5, 17});
    path::closePath(c);
    path::fillPath(c, hex("1DB93F"));
    c.restore();
}

struct Drawn {
    std::string file;  // relative to resources/, "@2x.png" added
    Size size;
    std::function<void(Canvas&)> draw;
};

std::vector<Drawn> projectImages() {
    std::vector<Drawn> out;
    const auto plain = ImageNames::liveSeries("颜色{}", 1, 12);
    const auto marked = ImageNames::liveSeries("颜色{}-选中", 1, 12);
    for (int i = 0; i < 12; ++i) {
        const Color color = hex(OVNewInteractiveView::brushColor(i).c_str());
        out.push_back({"resources.bundle/image/" + plain[i], {30, 30}, [color](Canvas& c) {
                           swatch(c, color, false);
                       }});
        out.push_back({"resources.bundle/image/" + marked[i], {30, 30}, [color](Canvas& c) {
                           swatch(c, color, true);
                       }});
    }
    out.push_back({"unselectPoint", {16, 16}, [](Canvas& c) { radioDot(c, false); }});
    out.push_back({"selectPoint", {16, 16}, [](Canvas& c) { radioDot(c, true); }});
    out.push_back({"添加", {22, 22}, [](Canvas& c) { plusMinus(c, true); }});
    out.push_back({"减少", {22, 22}, [](Canvas& c) { plusMinus(c, false); }});
    out.push_back({"btn_password_visible", {22, 22}, [](Canvas& c) { eye(c, true); }});
    out.push_back({"btn_password_hiding", {22, 22}, [](Canvas& c) { eye(c, false); }});
    out.push_back({"btn_preservation", {22, 22}, disk});
    out.push_back({"二维码-弹窗", {300, 300}, qrFrame});
    out.push_back({"resources.bundle/image/手机photo", {24, 24}, phonePhoto});
    return out;
}

fs::path resourcesDir() {
    const char* src = std::getenv("ORVI_SOURCE_DIR");
    return src ? fs::path(src) / "resources" : fs::path("resources");
}

TEST(ProjectImages, Redraw) {
    const char* target = std::getenv("ORVI_DRAW_PROJECT_IMAGES");
    if (!target || !*target) GTEST_SKIP() << "set ORVI_DRAW_PROJECT_IMAGES to the resources folder to redraw";
    for (const auto& d : projectImages()) {
        platform::ImageCanvas canvas(d.size, kScale);
        d.draw(canvas.canvas());
        const fs::path file = fs::path(target) / (d.file + "@2x.png");
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << canvas.image()->pngData();
        EXPECT_TRUE(out.flush()) << "cannot write " << file;
    }
}

TEST(ProjectImages, EachFileIsThereAtTwiceItsSizeAndOnTheSheet) {
    const auto images = projectImages();
    auto sheet = platform::View::create({0, 0, 360, 10});
    sheet->setBackgroundColor(Color::white());
    double x = 10, y = 10, rowHeight = 0;
    std::vector<std::pair<std::string, std::shared_ptr<platform::ImageView>>> shown;
    for (const auto& d : images) {
        const fs::path file = resourcesDir() / (d.file + "@2x.png");
        auto image = platform::Image::fromFile(file.string(), kScale);
        ASSERT_TRUE(image) << file;
        EXPECT_EQ(image->size(), d.size) << d.file;
        const Size cell{std::max(d.size.width, 64.0), d.size.height + 16};
        if (x + cell.width > 350) x = 10, y += rowHeight + 8, rowHeight = 0;
        auto view = platform::ImageView::create(image);
        view->setFrame({{x + (cell.width - d.size.width) / 2, y}, d.size});
        sheet->addSubview(view);
        shown.emplace_back(d.file, view);
        auto name = platform::Label::create();
        name->setFont(platform::Font::systemFont(7));
        name->setTextAlignment(platform::TextAlignment::Center);
        name->setText(fs::path(d.file).filename().string());
        name->setFrame({{x, y + d.size.height + 2}, {cell.width, 10}});
        sheet->addSubview(name);
        x += cell.width + 8;
        rowHeight = std::max(rowHeight, cell.height);
    }
    sheet->setFrame({0, 0, 360, y + rowHeight + 10});
    orvi::ViewSnapshot shot(*sheet, "project-images");
    for (const auto& [file, view] : shown) EXPECT_TRUE(shot.showsContent(*view)) << file;
}

}  // namespace
