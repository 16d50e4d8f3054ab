/*
 * Routes outgoing RTP and RTCP packets from the audio and video senders to a shared transport. The
 * audio and video classes forward to their binding, which adds the audio or video id and calls the
 * transport.
 */
#include "media/OVRTCTransport.h"

#include "media/OVRTCUdp.h"

namespace webrtc {

bool StreamTransportBinding::SendAudioRtp(const uint8_t* packet, size_t length) const {
    // Without a transport the packet is dropped, yet the result is still true, so callers cannot
    // take it as proof of sending.
    if (transport) transport->SendAudioRtp(audioId, packet, length);
    return true;
}
bool StreamTransportBinding::SendAudioRtcp(const uint8_t* packet, size_t length) const {
    if (transport) transport->SendAudioRtcp(audioId, packet, length);
    return true;
}
bool StreamTransportBinding::SendVideoRtp(const uint8_t* packet, size_t length) const {
    if (transport) transport->SendVideoRtp(videoId, packet, length);
    return true;
}
bool StreamTransportBinding::SendVideoRtcp(const uint8_t* packet, size_t length) const {
    if (transport) transport->SendVideoRtcp(videoId, packet, length);
    return true;
}

// False means that no binding is set; the packet options are not passed on.
bool OVRTCAudioTransport::SendRtp(const uint8_t* packet, size_t length, const PacketOptions&) {
    return binding_ && binding_->SendAudioRtp(packet, length);
}
bool OVRTCAudioTransport::SendRtcp(const uint8_t* packet, size_t length) {
    return binding_ && binding_->SendAudioRtcp(packet, length);
}
bool OVRTCVideoTransport::SendRtp(const uint8_t* packet, size_t length, const PacketOptions&) {
    return binding_ && binding_->SendVideoRtp(packet, length);
}
bool OVRTCVideoTransport::SendRtcp(const uint8_t* packet, size_t length) {
    return binding_ && binding_->SendVideoRtcp(packet, length);
}

}  // namespace webrtc
