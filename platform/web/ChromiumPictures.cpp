#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Canvas.h"
#include "platform/web/ChromiumInternal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <openssl/evp.h>
#include <thread>

// Pictures of a page: the screencast the browser sends as the page paints, and a fresh screenshot
// before a picture of the view tree is taken.

namespace platform {

namespace {

std::string base64Decode(std::string_view text) {
    std::string out((text.size() + 3) / 4 * 3, '\0');
    if (text.empty() || text.size() % 4 != 0) return {};
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t pad =
        text.size() >= 2 && text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

}  // namespace

// The page's size in points at the browser's pixel scale; the screencast follows at that pixel size.
// A view without a size gives its page none: a page laid out on an emulated screen of 1 × 1
// points keeps the page scale that screen took (4: the narrowest layout is 4 pixels wide) once
// its view has a size, and shows four times too large. Until then its window stays 1 × 1 and the
// page paints nothing, as its view shows nothing.
void ChromiumPage::State::applyMetrics() {
    auto& b = chromium_detail::Browser::shared();
    Json m = metrics();
    appliedMetrics = m;
    if (m["width"].get<int>() <= 0 || m["height"].get<int>() <= 0) return;
    const double scale = m["deviceScaleFactor"].get<double>();
    b.send("Emulation.setDeviceMetricsOverride", m, sessionId);
    // The page's window takes the view's size too. A page opened while its view had no size yet
    // gets a window of 1 × 1, and the browser counts a page in such a window as hidden: it paints
    // nothing (no screencast frame, no animation frame, so no fresh screenshot either) however
    // large its emulated screen, and its view shows nothing.
    if (!windowId.is_null())
        b.send("Browser.setWindowBounds",
               {{"windowId", windowId}, {"bounds", {{"width", m["width"]}, {"height", m["height"]}}}}, "");
    b.send("Page.stopScreencast", Json::object(), sessionId);
    b.send("Page.startScreencast",
           {{"format", "png"},
            {"maxWidth", static_cast<int>(m["width"].get<int>() * scale)},
            {"maxHeight", static_cast<int>(m["height"].get<int>() * scale)},
            {"everyNthFrame", 1}},
           sessionId);
}

// A new paint of the page: kept as the browser sent it, decoded only when a picture or a draw asks
// for it (a frame nothing draws costs no decoding; a newer one replaces it). The frame is
// acknowledged (so the next one comes) no sooner than the frame interval after the last.
void ChromiumPage::State::screencastFrame(const Json& params) {
    const int ackId = params.value("sessionId", 0);
    encodedFrame = params.value("data", "");
    encodedSeq = ++frameSeq;
    const double interval = ChromiumTunables::current().frameIntervalSeconds;
    const double wait = std::max(0.0, lastFrameAt + interval - chromium_detail::monotonicSeconds());
    lastFrameAt = chromium_detail::monotonicSeconds() + wait;
    auto& b = chromium_detail::Browser::shared();
    if (wait <= 0) {
        b.send("Page.screencastFrameAck", {{"sessionId", ackId}}, sessionId);
        return;
    }
    std::weak_ptr<State> weak = shared_from_this();
    ++framesOutstanding;
    DispatchQueue::global()->async([weak, wait, ackId, generation = generation, session = sessionId] {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        RunLoop::main().post([weak, ackId, generation, session] {
            auto self = weak.lock();
            if (!self) return;
            --self->framesOutstanding;
            if (self->closed || chromium_detail::Browser::shared().generation() != generation) return;
            chromium_detail::Browser::shared().send("Page.screencastFrameAck", {{"sessionId", ackId}},
                                                    session);
        });
    });
}

std::shared_ptr<Image> ChromiumPage::State::latestImage() {
    if (encodedSeq > shownSeq) {
        auto decoded =
            Image::fromData(base64Decode(encodedFrame), chromium_detail::Browser::shared().pixelScale());
        // A frame that cannot be read is dropped; the last one read stays.
        if (decoded) {
            image = decoded;
            shownSeq = encodedSeq;
        }
        encodedFrame.clear();
        encodedSeq = 0;
    }
    return image;
}

std::shared_ptr<Image> ChromiumPage::image() const {
    return state_ ? state_->latestImage() : nullptr;
}

void ChromiumPage::draw(Canvas& canvas, const Rect& bounds) const {
    // The page's latest frame; before its first paint the view shows its background.
    if (auto image = this->image()) canvas.drawImage(*image, bounds);
}

OpStatus ChromiumPage::takeFreshFrame(double seconds) {
    if (!state_ || !state_->live()) return OpStatus::failure("the page is not open");
    // A page that cannot paint gives none at once (a picture shows its last paint): its renderer
    // crashed, was ended or is being ended, or its load ran past the time-out (its renderer may
    // hold it).
    if (state_->rendererGone || state_->endingSince > 0)
        return OpStatus::failure("the page's renderer is gone");
    if (state_->loadTimedOut)
        return OpStatus::failure(fmt::format("the page's load ran past {} s", state_->loadTimedOut->seconds));
    // A view laid out just before its picture: the page takes its size before it is asked to paint.
    // A view with no size has a page in a hidden window, which paints nothing to wait for.
    state_->applyNewMetrics();
    if (state_->appliedMetrics["width"].get<int>() <= 0 || state_->appliedMetrics["height"].get<int>() <= 0)
        return OpStatus::failure("the view has no size");
    auto& b = chromium_detail::Browser::shared();
    // The browser takes a screenshot at the page's emulated scale, the browser's own (the page's
    // emulation need not change for it: a tap the renderer handled meanwhile would land astray).
    const double scale = b.pixelScale();
    // What was sent before the picture shows in it: the taps and drags sent are handled first.
    const double deadline = chromium_detail::monotonicSeconds() + seconds;
    if (!b.waitForInput(state_->sessionId, seconds)) {
        logWarn(chromium_detail::kTag,
                "a tap or drag in the page was not handled within {} s; no fresh frame taken", seconds);
        return OpStatus::failure(
            fmt::format("a tap or drag in the page was not handled within {} s", seconds));
    }
    // The screenshot copies what is on the page's surface, blank before the page's first paint:
    // it waits until the page has drawn two more frames, by which what it has done is painted.
    auto painted = b.sendAndWait(
        "Runtime.evaluate",
        {{"expression",
          "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))"},
         {"awaitPromise", true},
         {"returnByValue", true}},
        state_->sessionId, std::max(0.0, deadline - chromium_detail::monotonicSeconds()));
    auto reply =
        painted && painted->contains("result")
            ? b.sendAndWait("Page.captureScreenshot",
                            {{"format", "png"}, {"fromSurface", true}, {"optimizeForSpeed", true}},
                            state_->sessionId, std::max(0.0, deadline - chromium_detail::monotonicSeconds()))
            : std::nullopt;
    if (!reply || !reply->contains("result")) {
        // A picture of the page then shows its last paint, which may be older than the last step.
        logWarn(chromium_detail::kTag,
                "the page did not paint a fresh frame within {} s; its last paint stays", seconds);
        return OpStatus::failure(fmt::format("the page did not paint a fresh frame within {} s", seconds));
    }
    auto image = Image::fromData(base64Decode((*reply)["result"].value("data", "")), scale);
    if (!image) return OpStatus::failure("the page's screenshot could not be read");
    state_->shownSeq = ++state_->frameSeq;
    state_->image = image;
    return OpStatus::success();
}

// Started at the engine's pixel scale: a page emulates its screen at the browser's own scale.
std::string chromium_detail::Browser::pixelScaleFlag() {
    pixelScale_ = ChromiumTunables::current().pixelScale;
    return fmt::format("--force-device-scale-factor={}", pixelScale_);
}

}  // namespace platform
