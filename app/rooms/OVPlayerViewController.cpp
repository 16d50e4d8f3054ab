/*
 * Plays one recording and remembers how far it got. Loading sets orientation and audio, lays the
 * video view out, hands it the address and the stored position, and starts it; from then on the
 * view's callbacks write the position back through currentTime(). Reading and writing both go
 * through userStore(), keyed by videoURL, so the address must be set before the view loads and
 * stay the same while it plays.
 */
#include "app/rooms/OVPlayerViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/OVFileTools.h"
#include "platform/av/AudioSession.h"
#include "platform/core/Log.h"
#include "platform/storage/KeyValueCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraints.h"

#include <cmath>
#include <fmt/format.h>

namespace {

constexpr const char* kPlayerTag = "OVPlayerViewController";

// The position store of the signed-in user, or nothing without a stored session.
std::shared_ptr<platform::KeyValueCache> userStore() {
    // The session is looked up on each call, so the folder follows whoever is signed in at that
    // moment.
    auto session = RootClass::rootEntity();
    if (!session || !session->user) return nullptr;
    return platform::KeyValueCache::inFolder(
        fmt::format("{}/{}", OVFileTools::getUserDocumentDirectoryPath(), session->user->userId));
}

}  // namespace

platform::Json OVPlayRecordModel::toJson() const {
    return platform::Json{{"currentTime", currentTime}};
}

std::optional<OVPlayRecordModel> OVPlayRecordModel::fromJson(const std::optional<platform::Json>& json) {
    if (!json || !json->is_object()) return std::nullopt;
    auto it = json->find("currentTime");
    if (it == json->end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    // The upper bound lies just below the largest float, about 3.4e38, so the narrowing cast
    // cannot overflow.
    if (!std::isfinite(value) || value < 0 || value > 3.0e38) return std::nullopt;
    return OVPlayRecordModel{static_cast<float>(value)};
}

const std::shared_ptr<OVVideoView>& OVPlayerViewController::videoView() {
    // Created on first use with its callbacks already attached, so callers get a wired view
    // whatever the order of calls.
    if (!videoView_) {
        videoView_ = std::make_shared<OVVideoView>();
        // The view is owned by this controller and keeps the callbacks, so they hold it weakly to
        // avoid a cycle. The controller must already be owned by a shared_ptr here; otherwise the
        // weak pointer is empty and the callbacks do nothing.
        std::weak_ptr<ViewController> weak = weak_from_this();
        videoView_->closeBtn()->addAction(
            [weak](platform::Control&) {
                if (auto self = std::static_pointer_cast<OVPlayerViewController>(weak.lock())) self->back();
            },
            platform::ControlEventTouchUpInside);
        // Ticks and slider moves share one handler, which uses only the position and ignores the
        // other two arguments.
        auto store = [weak](float position, float, bool) {
            if (auto self = std::static_pointer_cast<OVPlayerViewController>(weak.lock()))
                self->currentTime(position);
        };
        videoView_->timeBlock = store;
        videoView_->progressSliderTimeBlock = store;
    }
    return videoView_;
}

const std::shared_ptr<platform::ImageView>& OVPlayerViewController::imageV() {
    if (!imageV_) {
        imageV_ = platform::ImageView::create(platform::Image::named("水印"));
        // The mark lies over the video, so it must let touches through to the controls below.
        imageV_->setUserInteractionEnabled(false);
    }
    return imageV_;
}

void OVPlayerViewController::viewDidLoad() {
    // Presented in landscape right: the screen turns with it, and back when it goes.
    auto& app = platform::Application::shared();
    if (app.statusBarOrientation() != platform::InterfaceOrientation::LandscapeRight)
        app.setStatusBarOrientation(platform::InterfaceOrientation::LandscapeRight);
    if (platform::AudioSession::shared().setCategory(platform::kAudioSessionCategoryPlayback))
        platform::logInfo(kPlayerTag, "设置失败，其他处理！");
    auto video = videoView();
    view()->addSubview(video);
    video->makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(view()); });
    if (!OVChangeLogoManager::shareInstance().isChange()) {
        auto mark = imageV();
        // Added after the video view so that it is drawn on top of it.
        view()->addSubview(mark);
        mark->makeConstraints([&](platform::ConstraintMaker& m) {
            m.width().equalTo(91.0);
            m.height().equalTo(29.0);
            m.trailing().equalTo(view()).offset(-25);
            m.bottom().equalTo(view()).offset(-21);
        });
    }
    video->setFileURL(videoURL);
    // The position is handed over before play(), so that playback can begin there. A stored 83.7
    // becomes 83; without a record seekTime keeps its own default.
    if (auto record = storedRecord()) video->seekTime = static_cast<int64_t>(record->currentTime);
    video->play();
}

std::optional<OVPlayRecordModel> OVPlayerViewController::storedRecord() const {
    if (!videoURL) return std::nullopt;
    auto store = userStore();
    if (!store) return std::nullopt;
    // A missing entry and a malformed one both come back as nothing, so the caller needs only one
    // check.
    return OVPlayRecordModel::fromJson(store->getJson(*videoURL));
}

void OVPlayerViewController::currentTime(float seconds) {
    if (!videoURL) return;
    auto store = userStore();
    if (!store) return;
    // A failed write is only logged: playback goes on and the next callback tries again.
    if (!store->setJson(*videoURL, OVPlayRecordModel{seconds}.toJson()))
        platform::logWarn(kPlayerTag, "playback position not stored");
}

void OVPlayerViewController::back() {
    // Tests the member and not videoView(), which would create a view just to tear it down.
    if (videoView_) {
        videoView_->pause();
        videoView_->resetPlayer();
        videoView_->removeFromSuperview();
    }
    dismissViewController(true);
}

// Restoring portrait here and not in back() also covers a dismissal that does not come from the
// close button.
void OVPlayerViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    auto& app = platform::Application::shared();
    if (app.statusBarOrientation() != platform::InterfaceOrientation::Portrait)
        app.setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
}

unsigned OVPlayerViewController::supportedInterfaceOrientations() const {
    // Both landscape directions are allowed once the screen is up; the preferred orientation below
    // only decides how it opens.
    return platform::InterfaceOrientationMaskLandscape;
}

platform::InterfaceOrientation OVPlayerViewController::preferredInterfaceOrientationForPresentation() const {
    return platform::InterfaceOrientation::LandscapeRight;
}

platform::StatusBarStyle OVPlayerViewController::preferredStatusBarStyle() const {
    return platform::StatusBarStyle::LightContent;
}
