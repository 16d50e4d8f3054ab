// What every role controller does alike when it plays the other members' streams: reading a
// "stream" status, the play request and its outcome, the play task on the room's serial queue, the
// retry 2 s after a failure, the stop that removes the tile whatever its outcome, and giving a
// returning member the tile place kept while they were away. The roles decide which streams to
// play and what a played stream shows.
//
// Retries end once the stream's status is gone from the room (D11: the room would otherwise ask for
// a stream nobody publishes every 2 s for as long as it stays open), once leaving has begun and
// when the controller is gone.
//
// Main thread, except queuePlay (any thread; the request itself is made on the main queue).
#pragma once

#include "media/OrviStatus.h"
#include "sdk/v3/manager/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class InteractiveViewController;
class OVBaseLiveViewController;

namespace orvi::playing {

inline constexpr const char* kStreamTag = "stream";
inline constexpr double kRetrySeconds = 2.0;
// Content types: a member's camera and microphone, and the teacher's shared media.
inline constexpr int32_t kCameraContent = 2;
inline constexpr int32_t kSharedMediaContent = 3;
inline constexpr int32_t kTeacherRole = 1;
// Error record codes: the own member could not be read; a stop failed.
inline constexpr int32_t kSelfUserRecord = 1002;
inline constexpr int32_t kStopFailedRecord = 1011;

using StreamStatus = std::shared_ptr<OrviStatus>;

// Where the outcome of a play request goes, on the main queue: the played status (its view set),
// or the status that was requested. `playingAlready` (may be empty) hears at once of a request for
// a stream the facade plays already.
struct PlayOutcome {
    std::function<void(const StreamStatus&)> played;
    std::function<void(const StreamStatus&)> failed;
    std::function<void(const StreamStatus&)> playingAlready;
};

// The status's record with its status_extend read: the id, tag and owner session kept. Nothing for
// another tag, or (with a log line) for an extension that is not a JSON object.
StreamStatus streamStatusOf(const Status& status);

// Whether the room still holds the stream's status (the same status id).
bool isAnnounced(const OrviStatus& status);

// Asks the media facade to play the stream, unless it plays it (or has it queued) already; then
// only `playingAlready` hears of it.
void requestPlay(const StreamStatus& status, PlayOutcome outcome);

// A stream the room plays already, announced under another status: a member back after a drop
// announces the publication it kept from its new session, while the play and the tile from before
// the drop go on (the sweep after the drop keeps them when the stream is announced again, or gives
// up when the room had no stream yet). The tile showing the stream takes the new status, so that
// the stream's end later takes that tile and the member counts as on stage again.
void adoptPlayed(InteractiveViewController& room, const StreamStatus& status);

// The same request as a task of the room's serial queue; it does nothing once the stream's status
// has left the room or the controller is gone.
void queuePlay(OVBaseLiveViewController& room, StreamStatus status, PlayOutcome outcome);

// A play task again kRetrySeconds later, while the controller exists, leaving has not begun and
// the stream's status is still in the room.
void retryPlay(const std::weak_ptr<OVBaseLiveViewController>& room, StreamStatus status, PlayOutcome outcome);

// Stops playing the stream; `remove` then runs on the main queue after a success and after a
// failure alike. A failure is recorded (error record 1011) and "General.log" uploaded.
void stopStream(OVBaseLiveViewController& room, const StreamStatus& status, std::function<void()> remove);

// The member whose stream now plays gets back the tile place kept while they were away: the kept
// tile's move model is applied to the stream's tile (under the stream's key: a member who comes
// back publishes under new ids) and the kept tile leaves videoViewRecordArr. A kept tile without a
// move model stays kept.
void restoreKeptTile(InteractiveViewController& room, const OrviStatus& stream);

// Whether the stream is the teacher's: its owner's record in the room says teacher (D3), whatever
// the member record the publisher wrote into the status says.
bool isTeacherStream(const OrviStatus& stream);

// Whether one more played stream keeps the room within maxInteractive: a member's camera stream
// (not the teacher's) is refused, with a log line, once maxInteractive of them play, as a sync
// plays no more than that. Other streams always fit.
bool withinLimit(const InteractiveViewController& room, const OrviStatus& stream);

// Reads the own member (the user manager's own user): `done` gets it on the main queue, or nothing
// after an error record 1002 with its text and the upload of "General.log" when `recordFailure`.
void readSelfMember(OVBaseLiveViewController& room, bool recordFailure,
                    std::function<void(const std::optional<OrviUser>&)> done);

}  // namespace orvi::playing
