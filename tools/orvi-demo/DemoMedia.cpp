#include "tools/orvi-demo/DemoMedia.h"

#include "platform/av/AudioDevices.h"
#include "platform/av/PictureCode.h"
#include "platform/core/Clock.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <mutex>
#include <numbers>
#include <set>

namespace orvi::demo {

namespace {

// A 10 ms frame counts as tone when its RMS is above this (the source is silent otherwise).
constexpr double kToneRms = 1000.0;

// Power of `samples` at `hz` (Goertzel).
double powerAt(const std::vector<int16_t>& samples, int rate, double hz) {
    const double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        const double s = x + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace

void useToneMicrophone() {
    platform::AudioInputDevice tone;
    tone.name = "Tone";
    tone.guid = "tone";
    tone.signal = [](int64_t n, int rate) {
        return int16_t(8000 * std::sin(2 * std::numbers::pi * kToneHz * double(n) / rate));
    };
    platform::setAudioInputDevices({tone});
}

// PCM arrives on the main thread through the facade; kept under a lock all the same.
struct PlayedMedia::Pcm {
    std::mutex mu;
    int rate = 0;
    int frames = 0;                    // 10 ms frames played
    std::vector<bool> toneFrames;      // per frame: tone or not
    std::vector<int16_t> toneSamples;  // up to two seconds of tone frames, for the frequency
};

PlayedMedia::PlayedMedia(OrviMediaManager& facade) : facade_(facade), pcm_(std::make_shared<Pcm>()) {
    facade_.outAveRemotePcmBlock = [pcm = pcm_](const MediaData& data, int32_t len, int32_t channel,
                                                int32_t rate) {
        if (!data || channel != 1 || rate <= 0) return;
        const auto* samples = reinterpret_cast<const int16_t*>(data->data());
        const std::size_t count = std::min<std::size_t>(data->size(), std::size_t(std::max(len, 0))) / 2;
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
        const bool tone = count > 0 && std::sqrt(sum / double(count)) > kToneRms;
        std::lock_guard lock(pcm->mu);
        pcm->rate = rate;
        ++pcm->frames;
        pcm->toneFrames.push_back(tone);
        if (tone && pcm->toneSamples.size() < std::size_t(2 * rate))
            pcm->toneSamples.insert(pcm->toneSamples.end(), samples, samples + count);
    };
}

PlayedMedia::~PlayedMedia() {
    facade_.outAveRemotePcmBlock = nullptr;
}

void PlayedMedia::look(const std::shared_ptr<platform::View>& renderView) {
    if (!renderView || renderView->subviews().empty()) return;
    auto contents = renderView->subviews().front()->layer().contents;
    if (!contents || contents == lastPicture_) return;
    lastPicture_ = contents;
    auto code = platform::readPictureCode(*contents);
    if (!code) return;
    const double now = platform::Clock::shared().monotonic();
    if (firstPictureAt_ < 0) firstPictureAt_ = now;
    lastPictureAt_ = now;
    frames_.push_back(code->frameNumber);
    latenciesMs_.push_back(std::llround(now * 1000) - code->captureTimeMs);
}

double PlayedMedia::pictureSeconds() const {
    return firstPictureAt_ < 0 ? 0 : lastPictureAt_ - firstPictureAt_;
}

double PlayedMedia::toneSeconds() const {
    std::lock_guard lock(pcm_->mu);
    auto first = std::find(pcm_->toneFrames.begin(), pcm_->toneFrames.end(), true);
    auto last = std::find(pcm_->toneFrames.rbegin(), pcm_->toneFrames.rend(), true);
    if (first == pcm_->toneFrames.end()) return 0;
    return double(std::distance(first, last.base())) * 0.01;
}

PlayedMedia::Verdict PlayedMedia::judge() const {
    Verdict v;
    // Pictures: the distinct frame numbers read against all those between the first and last.
    if (!frames_.empty()) {
        const std::set<uint32_t> distinct(frames_.begin(), frames_.end());
        const double span = double(*distinct.rbegin() - *distinct.begin() + 1);
        const double share = double(distinct.size()) / span;
        auto sorted = latenciesMs_;
        std::sort(sorted.begin(), sorted.end());
        v.pictures = share >= 0.9 && pictureSeconds() >= kMediaSeconds;
        v.lines.push_back(
            fmt::format("pictures: {} of {} frame numbers ({:.1f} %) over {:.1f} s, latency median {} ms",
                        distinct.size(), span, 100 * share, pictureSeconds(), sorted[sorted.size() / 2]));
    } else {
        v.lines.push_back("pictures: none read");
    }
    std::lock_guard lock(pcm_->mu);
    auto first = std::find(pcm_->toneFrames.begin(), pcm_->toneFrames.end(), true);
    auto last = std::find(pcm_->toneFrames.rbegin(), pcm_->toneFrames.rend(), true).base();
    if (first != pcm_->toneFrames.end() && pcm_->rate > 0) {
        const double frames = double(std::distance(first, last));
        const double tone = double(std::count(first, last, true));
        v.audio = tone / frames >= 0.9 && frames * 0.01 >= kMediaSeconds;
        // The strongest frequency from 200 to 2000 Hz in 10 Hz steps.
        double best = 0, bestHz = 0;
        for (double hz = 200; hz <= 2000; hz += 10) {
            const double p = powerAt(pcm_->toneSamples, pcm_->rate, hz);
            if (p > best) best = p, bestHz = hz;
        }
        v.tone = std::abs(bestHz - kToneHz) <= 10;
        v.lines.push_back(fmt::format("audio: {:.1f} % of {:.1f} s of tone played; strongest frequency {} Hz",
                                      100 * tone / frames, frames * 0.01, bestHz));
    } else {
        v.lines.push_back(fmt::format("audio: no tone in {} frames played", pcm_->frames));
    }
    return v;
}

}  // namespace orvi::demo
