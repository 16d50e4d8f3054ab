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

// A 10 ms frame counts as tone when the tone's amplitude in it is above this (the sources' tones
// are 8000; another tone in the mix leaks far less than this through the window).
constexpr double kToneAmplitude = 1000.0;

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

// Amplitude of the `hz` component of one frame, through a Hann window (coherent gain 1/2), so that
// another tone in the mix does not leak into it.
double amplitudeAt(const int16_t* samples, std::size_t count, int rate, double hz) {
    if (count < 2) return 0;
    const double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count - 1));
        const double s = samples[i] * hann + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2);
    return 2 * std::sqrt(power) / (double(count) * 0.5);
}

}  // namespace

void useToneMicrophone(double hz) {
    platform::AudioInputDevice tone;
    tone.name = "Tone";
    tone.guid = "tone";
    tone.signal = [hz](int64_t n, int rate) {
        return int16_t(8000 * std::sin(2 * std::numbers::pi * hz * double(n) / rate));
    };
    platform::setAudioInputDevices({tone});
}

// PCM arrives on the main thread through the facade; kept under a lock all the same.
struct PlayedMedia::Pcm {
    std::mutex mu;
    int rate = 0;
    int frames = 0;                    // 10 ms frames played
    std::vector<bool> toneFrames;      // per frame: tone or not
    std::vector<double> playedAt;      // per frame: when it was played (monotonic seconds)
    std::vector<int16_t> toneSamples;  // up to two seconds of tone frames, for the frequency
};

PlayedMedia::PlayedMedia(OrviMediaManager& facade, double hz)
    : facade_(facade), hz_(hz), pcm_(std::make_shared<Pcm>()) {
    if (hz <= 0) return;
    facade_.outAveRemotePcmBlock = [pcm = pcm_, hz](const MediaData& data, int32_t len, int32_t channel,
                                                    int32_t rate) {
        if (!data || channel != 1 || rate <= 0) return;
        const auto* samples = reinterpret_cast<const int16_t*>(data->data());
        const std::size_t count = std::min<std::size_t>(data->size(), std::size_t(std::max(len, 0))) / 2;
        const bool tone = amplitudeAt(samples, count, rate, hz) > kToneAmplitude;
        std::lock_guard lock(pcm->mu);
        pcm->rate = rate;
        ++pcm->frames;
        pcm->playedAt.push_back(platform::Clock::shared().monotonic());
        pcm->toneFrames.push_back(tone);
        if (tone && pcm->toneSamples.size() < std::size_t(2 * rate))
            pcm->toneSamples.insert(pcm->toneSamples.end(), samples, samples + count);
    };
}

PlayedMedia::~PlayedMedia() {
    if (hz_ > 0) facade_.outAveRemotePcmBlock = nullptr;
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

int PlayedMedia::framesPlayed() const {
    std::lock_guard lock(pcm_->mu);
    return pcm_->frames;
}

int PlayedMedia::toneFrames() const {
    std::lock_guard lock(pcm_->mu);
    return int(std::count(pcm_->toneFrames.begin(), pcm_->toneFrames.end(), true));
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
    if (hz_ <= 0) return v;
    std::lock_guard lock(pcm_->mu);
    auto first = std::find(pcm_->toneFrames.begin(), pcm_->toneFrames.end(), true);
    auto last = std::find(pcm_->toneFrames.rbegin(), pcm_->toneFrames.rend(), true).base();
    if (first != pcm_->toneFrames.end() && pcm_->rate > 0) {
        const double frames = double(std::distance(first, last));
        const double tone = double(std::count(first, last, true));
        // The frames played against the time they took: a playout that stalled plays less.
        const auto at = [&](auto it) {
            return pcm_->playedAt[std::size_t(std::distance(pcm_->toneFrames.begin(), it))];
        };
        const double took = at(last - 1) - at(first) + 0.01;
        v.audio = tone / frames >= 0.9 && frames * 0.01 >= kMediaSeconds && frames * 0.01 >= 0.9 * took;
        // The strongest frequency from 200 to 2000 Hz in 10 Hz steps; other streams' tones may be
        // in the mix, so the tone passes when it is (±10 Hz) at least half as strong as that.
        double best = 0, bestHz = 0, atTone = 0;
        for (double hz = 200; hz <= 2000; hz += 10) {
            const double p = powerAt(pcm_->toneSamples, pcm_->rate, hz);
            if (p > best) best = p, bestHz = hz;
            if (std::abs(hz - hz_) <= 10) atTone = std::max(atTone, p);
        }
        v.tone = best > 0 && atTone >= 0.5 * best;
        v.lines.push_back(fmt::format(
            "audio: {:.1f} % of {:.1f} s of the {} Hz tone played, in {:.1f} s (the first {:.1f} s after the "
            "watch began); strongest frequency {} Hz",
            100 * tone / frames, frames * 0.01, hz_, took, at(first) - pcm_->playedAt.front(), bestHz));
    } else {
        v.lines.push_back(fmt::format("audio: no tone in {} frames played", pcm_->frames));
    }
    return v;
}

}  // namespace orvi::demo
