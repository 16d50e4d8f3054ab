/*
 * Passes media packets both ways between the engine's call and the media-server link, and turns
 * the link's reports into engine callbacks. The four incoming packet handlers all end in
 * deliver(), and the outgoing sends go through countSent() before they reach the link. Start, stop
 * and re-announce calls first translate the media type and answer -1 without calling the link if
 * that fails. The receiver, the callback and the audio switch are atomics read again at each use,
 * so they can change while packets flow. Construction registers nothing: SetSink() has to be
 * called to make this object the link's sink.
 */
#include "media/OVRTCUdp.h"

#include "media/EngineCodec.h"
#include "media/OVRTCCallBack.h"

#include <cmath>

namespace webrtc {

OVRTCUdp::~OVRTCUdp() {
    // Cleared before the link stops, so a loss or rate reported during Stop() finds no callback
    // and is dropped.
    callback_ = nullptr;
    // callback_ and audioSending_ are declared after link_ and so are destroyed before it.
    // Stopping the link in the destructor body happens while both still exist.
    link_.Stop();
}

int32_t OVRTCUdp::sType(int32_t mediaType) {
    // The engine media type is the index: 0 gives 0, 1 gives 4, 2 gives 1 and 3 gives 5. The range
    // check below keeps other values from reading outside the table.
    static constexpr int32_t kTable[4] = {0, 4, 1, 5};
    return mediaType < 0 || mediaType > 3 ? -1 : kTable[mediaType];
}

MediaServerLink::StreamRequest OVRTCUdp::request(int32_t clientType, int32_t videoCodecId, int32_t bitrate,
                                                 int32_t width, int32_t height, int32_t audioCodecId,
                                                 const std::string& msg, const std::string& serverAddress,
                                                 int32_t serverPort) {
    // Video and audio ids are looked up separately. The payload name and type of each codec come
    // from one lookup result, so they stay matched; bitrate, width and height are passed on as
    // given.
    const orvi::EngineCodec video = orvi::videoEngineCodec(videoCodecId);
    const orvi::EngineCodec audio = orvi::audioEngineCodec(audioCodecId);
    MediaServerLink::StreamRequest r;
    r.clientType = clientType;
    r.videoCodec = video.payloadName;
    r.videoPayloadType = video.payloadType;
    r.bitrate = bitrate;
    r.width = width;
    r.height = height;
    r.audioCodec = audio.payloadName;
    r.audioPayloadType = audio.payloadType;
    r.sampleRate = audio.sampleRate;
    // Filled from samplesPerPacket, so this is a number of samples and not of bytes.
    r.packetSize = audio.samplesPerPacket;
    r.msg = msg;
    r.serverAddress = serverAddress;
    r.serverPort = serverPort;
    return r;
}

void OVRTCUdp::OnStreamLost(int32_t direction, int32_t mediaType, uint32_t videoId, uint32_t audioId) {
    // Loaded once, so the null check and the call below use the same pointer even if SetCallBack()
    // runs in between.
    OVRTCCallBack* callback = callback_;
    if (!callback) return;
    // Direction 2 is a played stream and 1 a published one; other values are ignored. The media
    // type goes on as the link gave it, without undoing sType(), and an id above 2147483647 turns
    // negative in the cast (4294967295 becomes -1).
    if (direction == 2)
        callback->PostPlayLost(mediaType, int32_t(videoId), int32_t(audioId));
    else if (direction == 1)
        callback->PostPublishLost(mediaType, int32_t(videoId), int32_t(audioId));
}

void OVRTCUdp::OnError(int32_t, const std::string&) {}

void OVRTCUdp::deliver(const uint8_t* packet, std::size_t length) {
    if (PacketReceiver* receiver = holder_.receiver) {
        // The arrival time is multiplied by a million, since WebRTC's PacketTime counts in
        // microseconds: 12.5 becomes 12500000. A negative arrival becomes -1, WebRTC's mark for a
        // time that is not set.
        const double arrival = link_.datagramArrival();
        receiver->DeliverPacket(MediaType::ANY, packet, length,
                                PacketTime{.timestamp = arrival < 0 ? -1 : std::llround(arrival * 1e6)});
    }
    // Counted even when no receiver is installed, and whatever DeliverPacket answered.
    if (OVRTCCallBack* callback = callback_) callback->AddReceivedBytes(int64_t(length));
}

void OVRTCUdp::OnVideoRtp(uint32_t, int32_t, const uint8_t* packet, std::size_t length) {
    deliver(packet, length);
}
void OVRTCUdp::OnVideoRtcp(uint32_t, int32_t, const uint8_t* packet, std::size_t length) {
    deliver(packet, length);
}
void OVRTCUdp::OnAudioRtp(uint32_t, int32_t, const uint8_t* packet, std::size_t length) {
    deliver(packet, length);
}
void OVRTCUdp::OnAudioRtcp(uint32_t, int32_t, const uint8_t* packet, std::size_t length) {
    deliver(packet, length);
}

void OVRTCUdp::OnReceiveRate(uint32_t streamId, int64_t rate) {
    if (OVRTCCallBack* callback = callback_) callback->PostStreamRate(int32_t(streamId), rate);
}

int32_t OVRTCUdp::SetSink() {
    return link_.SetSink(this);
}

int32_t OVRTCUdp::StartPublish(int32_t mediaType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                               int32_t audioSenderId, int32_t clientType, int32_t videoCodecId,
                               int32_t bitrate, int32_t width, int32_t height, int32_t audioCodecId,
                               const std::string& msg, const std::string& serverAddress, int32_t serverPort) {
    const int32_t s = sType(mediaType);
    // Checked before the request is built. Past this point the caller gets the link's own answer
    // unchanged.
    if (s < 0) return -1;
    return link_.StartPublish(s, videoId, videoSenderId, audioId, audioSenderId,
                              request(clientType, videoCodecId, bitrate, width, height, audioCodecId, msg,
                                      serverAddress, serverPort));
}

int32_t OVRTCUdp::StartPlay(int32_t mediaType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                            int32_t audioSenderId, uint32_t playVideoId, uint32_t playAudioId,
                            int32_t clientType, int32_t videoCodecId, int32_t bitrate, int32_t width,
                            int32_t height, int32_t audioCodecId, const std::string& msg,
                            const std::string& serverAddress, int32_t serverPort) {
    const int32_t s = sType(mediaType);
    if (s < 0) return -1;
    return link_.StartPlay(s, videoId, videoSenderId, audioId, audioSenderId, playVideoId, playAudioId,
                           request(clientType, videoCodecId, bitrate, width, height, audioCodecId, msg,
                                   serverAddress, serverPort));
}

int32_t OVRTCUdp::RePublish(int32_t mediaType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                            const std::string& serverAddress, int32_t serverPort) {
    const int32_t s = sType(mediaType);
    // Takes no codec, size or bitrate, unlike StartPublish(): only the ids, the message and the
    // server address reach the link.
    return s < 0 ? -1 : link_.RePublish(s, videoId, audioId, msg, serverAddress, serverPort);
}

int32_t OVRTCUdp::RePlay(int32_t mediaType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                         const std::string& serverAddress, int32_t serverPort) {
    const int32_t s = sType(mediaType);
    return s < 0 ? -1 : link_.RePlay(s, videoId, audioId, msg, serverAddress, serverPort);
}

int32_t OVRTCUdp::StopPublish(int32_t mediaType, uint32_t videoId, uint32_t audioId) {
    const int32_t s = sType(mediaType);
    return s < 0 ? -1 : link_.StopPublish(s, videoId, audioId);
}

int32_t OVRTCUdp::StopPlay(int32_t mediaType, uint32_t videoId, uint32_t audioId) {
    const int32_t s = sType(mediaType);
    return s < 0 ? -1 : link_.StopPlay(s, videoId, audioId);
}

void OVRTCUdp::countSent(std::size_t length) {
    // The senders call this before the link, so the total is of bytes handed over, including
    // packets the link then refuses.
    if (OVRTCCallBack* callback = callback_) callback->AddSentBytes(int64_t(length));
}

int32_t OVRTCUdp::SendAudioRtp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    // The switch is read for each packet, so a change takes effect with the next one. Only audio
    // RTP is held back; audio RTCP and video do not look at it.
    if (!audioSending_) return 0;
    countSent(length);
    return link_.SendAudioRtp(senderId, packet, length);
}

int32_t OVRTCUdp::SendAudioRtcp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    countSent(length);
    return link_.SendAudioRtcp(senderId, packet, length);
}

int32_t OVRTCUdp::SendVideoRtp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    countSent(length);
    return link_.SendVideoRtp(senderId, packet, length);
}

int32_t OVRTCUdp::SendVideoRtcp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    countSent(length);
    return link_.SendVideoRtcp(senderId, packet, length);
}

int32_t OVRTCUdp::SetCallBack(OVRTCCallBack* callback) {
    // Kept as a plain pointer that is not owned: the callback object must stay alive until another
    // one or null is set here.
    callback_ = callback;
    return 0;
}

int32_t OVRTCUdp::SetAudioSendEnabled(int32_t, bool enabled) {
    audioSending_ = enabled;
    return 0;
}

}  // namespace webrtc
