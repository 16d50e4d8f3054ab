/*
 * Makes the walk's pictures and reads colours back from the screen. The views are drawn by the
 * caller; PictureWriter only encodes and stores finished images, taking them from a queue on its
 * own thread so that a walk need not wait for the disk. The queue and its closing flag are shared
 * under one mutex, while the list of failures belongs to the worker until finish() has joined it.
 * expectColour stands apart from the queue: it draws the window afresh and compares one pixel.
 */
#include "tools/orvi-app/WalkPictures.h"

#include "platform/storage/FileManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "platform/web/WebViewTesting.h"
#include "tools/orvi-app/WalkScreen.h"

#include <cctype>
#include <cstring>
#include <fmt/format.h>
#include <png.h>

namespace orvi::app::walk {

using platform::View;

std::string slug(const std::string& rest) {
    std::string out;
    for (size_t i = 0; i < rest.size();) {
        unsigned char c = static_cast<unsigned char>(rest[i]);
        // The lead byte of a UTF-8 character tells its length, so the cut at 32 bytes never splits
        // one: ten characters of three bytes make 30, and the eleventh is left out. A stray
        // continuation byte counts as one.
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (out.size() + len > 32) break;
        if (c < 0x80) {
            out += std::isalnum(c) ? static_cast<char>(c) : '_';
        } else {
            out += rest.substr(i, len);
        }
        i += len;
    }
    while (!out.empty() && out.front() == '_') out.erase(out.begin());
    while (!out.empty() && out.back() == '_') out.pop_back();
    // Empty when nothing but punctuation was given; the caller then leaves out the dash as well.
    return out;
}

// Draws the last of the visible alerts over a dimmed screen, or gives null when there is none. `y`
// is the height used so far, and each part is placed below the one before.
std::shared_ptr<View> alertOverlay(const platform::Rect& screen) {
    auto alerts = platform::AlertView::visibleAlertViews();
    if (alerts.empty()) return nullptr;
    const auto& alert = alerts.back();
    auto dim = View::create(screen);
    dim->setBackgroundColor(platform::Color::black().withAlpha(0.4));
    const double width = 270;
    auto box = View::create();
    box->setBackgroundColor(platform::Color::white());
    box->layer().cornerRadius = 12;
    dim->addSubview(box);
    double y = 20;
    auto addLabel = [&](const std::string& text, const platform::Font& font) {
        // An empty title or message takes no room, not even the gap of 8.
        if (text.empty()) return;
        auto label = platform::Label::create();
        label->setText(text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(platform::TextAlignment::Center);
        platform::Size size = label->sizeThatFits({width - 32, 1000});
        label->setFrame({16, y, width - 32, size.height});
        box->addSubview(label);
        y += size.height + 8;
    };
    addLabel(alert->title(), platform::Font::boldSystemFont(17));
    addLabel(alert->message(), platform::Font::systemFont(13));
    y += 8;
    const auto& buttons = alert->buttonTitles();
    const double each = buttons.empty() ? width : width / static_cast<double>(buttons.size());
    auto line = View::create({{0, y}, {width, 0.5}});
    line->setBackgroundColor(platform::Color::lightGray());
    box->addSubview(line);
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto title = platform::Label::create({each * static_cast<double>(i), y, each, 44});
        title->setText(buttons[i]);
        title->setTextColor(platform::Color::systemBlue());
        title->setTextAlignment(platform::TextAlignment::Center);
        box->addSubview(title);
    }
    // Framed last, as the height is known only now. A title 20 high and a message 16 high bring
    // `y` to 80, so the box is 124 high; on a 320 by 568 screen it sits at 25, 222.
    box->setFrame({(screen.width() - width) / 2, (screen.height() - y - 44) / 2, width, y + 44});
    return dim;
}

namespace {

// The picture as PNG, encoded once into a buffer of the largest size it can take (Image::pngData
// encodes twice, sizing first) and with libpng's faster compression: the same pixels.
std::string encodePng(const platform::Image& image) {
    png_image png;
    // libpng's simplified API wants the structure zeroed, apart from the fields set here, before
    // it is used.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.pixelWidth());
    png.height = static_cast<png_uint_32>(image.pixelHeight());
    png.format = PNG_FORMAT_RGBA;
    png.flags = PNG_IMAGE_FLAG_FAST;
    // Goes in as the room in the buffer and comes back as the bytes written, hence the resize
    // below. A row stride of 0 means that the rows lie without gaps.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels().data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace

// The worker may reach for the queue at once, so the members it uses must be initialised before
// `thread_`.
PictureWriter::PictureWriter() : thread_([this] { work(); }) {}

// Joins the worker if the owner has not; after an earlier finish() there is nothing left to join.
PictureWriter::~PictureWriter() {
    finish();
}

void PictureWriter::write(std::shared_ptr<platform::Image> image, std::string path, std::string file) {
    {
        std::lock_guard lock(mu_);
        jobs_.push_back({std::move(image), std::move(path), std::move(file)});
    }
    cv_.notify_one();
}

// Nothing may be written after this, as no thread is left to take it. The failures are handed over
// once, and a second call gives an empty list.
std::vector<std::string> PictureWriter::finish() {
    {
        std::lock_guard lock(mu_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        closed_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
    return std::exchange(failed_, {});
}

void PictureWriter::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
            // Reached with an empty queue only once closed, so jobs still waiting at finish() are
            // written first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Done outside the lock, so write() is not held up by encoding. A null image and a failed
        // encoding both give an empty string and count as not written.
        const std::string png = job.image ? encodePng(*job.image) : std::string();
        if (png.empty() || !platform::FileManager::writeFileAtomically(job.path, png).ok())
            failed_.push_back(job.file);
    }
}

// The app's own views are searched first and the front page only after them. An alert is not drawn
// in here, unlike in the walk's pictures.
platform::OpStatus expectColour(const ColourArguments& c) {
    auto window = platform::Window::keyWindow();
    if (!window) return platform::OpStatus::failure("no window on screen");
    platform::Point origin;
    if (auto view = findTarget(c.target)) {
        origin = view->convertPointTo({0, 0}, nullptr);
    } else if (auto page = frontPage()) {
        auto frame = platform::pageElementFrameNow(*page, c.target);
        if (!frame)
            return platform::OpStatus::failure(
                fmt::format("nothing shows \"{}\", not even the page", c.target));
        origin = page->convertPointTo(frame->origin, nullptr);
    } else {
        return platform::OpStatus::failure(fmt::format("nothing shows \"{}\" ({})", c.target, listShown()));
    }
    window->layoutIfNeeded();
    constexpr double scale = 2.0;
    platform::takeFreshFrames(*window);
    auto picture = platform::renderView(*window, scale);
    // From points to pixels: a target at 20, 100 with offsets 10 and 5 gives pixel 60, 210. The
    // range test must come before the casts below, which need values that are not negative.
    const double x = (origin.x + c.dx) * scale, y = (origin.y + c.dy) * scale;
    if (!picture || x < 0 || y < 0 || x >= picture->pixelWidth() || y >= picture->pixelHeight())
        return platform::OpStatus::failure(
            fmt::format("{}, {} from {} lies outside the window", c.dx, c.dy, c.target));
    // Four bytes a pixel, row by row: pixel 60, 210 in a picture 640 wide starts at (210 * 640 +
    // 60) * 4 = 537840.
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(picture->pixelWidth()) + static_cast<size_t>(x)) * 4;
    const auto& px = picture->pixels();
    const int got[3] = {px[at], px[at + 1], px[at + 2]};
    const int want[3] = {static_cast<int>(c.rgb >> 16) & 0xFF, static_cast<int>(c.rgb >> 8) & 0xFF,
                         static_cast<int>(c.rgb) & 0xFF};
    // Each channel may be off by 24 on its own, so a wanted 80 (hex) accepts 68 to 98; alpha is
    // not compared.
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 24)
            return platform::OpStatus::failure(
                fmt::format("{}, {} from {} shows {:02x}{:02x}{:02x}, not {:06x}", c.dx, c.dy, c.target,
                            got[0], got[1], got[2], c.rgb));
    return platform::OpStatus::success();
}

}  // namespace orvi::app::walk
