// Real media in the demo: the teacher's microphone is a generated tone, Student A's another; a
// member watches what a played stream brings — the frame numbers of the pictures that reach its
// render view (read from the camera scene's block code) and, in the PCM it plays (every played
// stream mixed), the 10 ms frames that carry that stream's tone — and judges it.
#pragma once

#include "media/OrviMediaManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class View;
}

namespace orvi::demo {

inline constexpr double kToneHz = 440.0;          // the teacher's microphone
inline constexpr double kStudentToneHz = 1200.0;  // Student A's, told apart from the teacher's
// What a student watches at least, between the first and the last picture and tone.
inline constexpr double kMediaSeconds = 5.0;

// The only microphone is a tone of `hz`.
void useToneMicrophone(double hz = kToneHz);

class PlayedMedia {
public:
    // Counts the played PCM from now on (the facade's remote-PCM callback); a 10 ms frame counts
    // as tone when the tone of `hz` in it is loud enough. With `hz` 0 it watches pictures only and
    // leaves the callback alone (one PlayedMedia at a time may listen).
    explicit PlayedMedia(OrviMediaManager& facade, double hz = kToneHz);
    ~PlayedMedia();

    // Looks at the picture in the render view once; call it often (every few milliseconds).
    void look(const std::shared_ptr<platform::View>& renderView);
    // Seconds between the first and the last picture whose code was read, and of tone played.
    double pictureSeconds() const;
    double toneSeconds() const;
    // The 10 ms frames played so far, and how many of them carried the tone.
    int framesPlayed() const;
    int toneFrames() const;

    struct Verdict {
        bool pictures = false;  // ≥ 90 % of the frame numbers between the first and last (≥ 5 s)
        bool audio = false;     // ≥ 90 % of the tone's duration played (≥ 5 s)
        bool tone = false;      // its frequency found in what was played
        std::vector<std::string> lines;
    };
    Verdict judge() const;

private:
    OrviMediaManager& facade_;
    double hz_;
    std::shared_ptr<const void> lastPicture_;
    std::vector<uint32_t> frames_;  // frame numbers read, in arrival order
    std::vector<int64_t> latenciesMs_;
    double firstPictureAt_ = -1, lastPictureAt_ = -1;
    struct Pcm;
    std::shared_ptr<Pcm> pcm_;
};

}  // namespace orvi::demo
