// A member of a loopback room that publishes a synthetic stream, so that one test process has real
// streams to play: two stream ids from the room's "only/index.do", a publish of both at the loopback
// media service, then, from a sender thread in real time, a 440 Hz tone in Opus every 20 ms on the
// audio id and a moving grey bar in H.264 at 10 frames a second (320 × 180, a key frame every
// second) on the video id, and the member's "stream" status announced in the room (as a phone
// client writes it: "stream_info" and "user_extend" as JSON texts, and "room_sdk_id").
//
//   RoomMember student(service->rooms(), kRoom, 2, "s2");
//   StreamPublisher stream(student, *servers, kRoom, 2, "s2");
//   ASSERT_TRUE(stream.publish());          // status announced; media flowing
//   stream.withdraw();                      // status deleted; media stops with the object
//
// Test thread only, except what the sender thread does on its own.
#pragma once

#include "platform/json/Json.h"
#include "testing/loopback/MediaService.h"
#include "testing/loopback/RoomLogin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvi::test {

class StreamPublisher {
public:
    static constexpr int32_t kCameraContent = 2;

    StreamPublisher(RoomMember& member, loopback::MediaService& media, std::string roomId, int role,
                    std::string userId);
    ~StreamPublisher();
    StreamPublisher(const StreamPublisher&) = delete;
    StreamPublisher& operator=(const StreamPublisher&) = delete;

    // Takes the ids, publishes them, starts sending and announces the status with that content
    // type; false (with a test failure saying which step) when a step failed.
    bool publish(int32_t contentType = kCameraContent);
    // Deletes the status; the media keeps flowing until the object goes. False when the room
    // refused or nothing was announced.
    bool withdraw();

    int64_t aid() const { return aid_; }
    int64_t vid() const { return vid_; }
    const std::string& statusId() const { return statusId_; }
    // The status_extend text announced (empty before publish).
    const std::string& statusExtend() const { return statusExtend_; }
    std::size_t audioPacketsSent() const;
    std::size_t videoPacketsSent() const;

private:
    struct Sender;
    RoomMember& member_;
    loopback::MediaService& media_;
    const std::string roomId_;
    const int role_;
    const std::string userId_;
    int64_t aid_ = 0;
    int64_t vid_ = 0;
    std::string statusId_;
    std::string statusExtend_;
    std::unique_ptr<Sender> sender_;
};

}  // namespace orvi::test
