// The walk's pictures: a PNG of the key window after each step, named from the step, with the
// headless alert views drawn as a phone shows them, written on a thread of its own; and the check
// of a colour in such a picture (`expect-colour`).
#pragma once

#include "platform/core/OpStatus.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "tools/orvi-app/WalkLanguage.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvi::app::walk {

// A file name part from a step's arguments: letters, digits and non-ASCII kept, the rest "_",
// at most about 32 bytes (whole characters).
std::string slug(const std::string& rest);

// The alert views on screen are headless (not views): for the pictures they are drawn as an
// alert would look, a dimmed screen with a white box of title, message and buttons, put on the
// window only while it is drawn.
std::shared_ptr<platform::View> alertOverlay(const platform::Rect& screen);

// Encodes and writes the pictures on a thread of its own, so that the walk goes on meanwhile.
class PictureWriter {
public:
    PictureWriter();
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // `file` names the picture in what finish() answers.
    void write(std::shared_ptr<platform::Image> image, std::string path, std::string file);

    // Waits for every picture written; the files that could not be.
    std::vector<std::string> finish();

private:
    struct Job {
        std::shared_ptr<platform::Image> image;
        std::string path;
        std::string file;
    };

    void work();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool closed_ = false;
    std::vector<std::string> failed_;  // the worker's until it is joined
    std::thread thread_;
};

// `expect-colour`: the key window as a picture shows the colour (within 24 of 255 in each channel,
// for antialiasing and the picture's encoding) at DX, DY points from the target's top-left corner:
// a view by #id or text, else the front-most page's element of that id or showing the text.
platform::OpStatus expectColour(const ColourArguments& c);

}  // namespace orvi::app::walk
