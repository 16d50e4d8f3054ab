// Fuzz target: arbitrary datagrams through the media link's reader (control replies under the
// test control key, keep-alive answers, media), and arbitrary bytes through the control cipher.
// Nothing may crash; a media packet is the datagram without its 5-byte trailer; deciphering never
// yields more bytes than it was given; enciphering and deciphering give the input back.
#include "media/MediaControlCipher.h"
#include "media/MediaLinkDatagram.h"
#include "testing/loopback/MediaService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ml = orvi::medialink;
    // The loopback media service's test key (the corpus's replies are sealed with it).
    static const auto key = *MediaControlCipher::parseKey(orvi::loopback::MediaService::kTestControlKey);
    const std::span<const uint8_t> datagram(data, size);

    const auto received = ml::readReceived(key, datagram);
    if (received.kind == ml::Received::Kind::Media && received.packet.size() + ml::kTrailerSize != size)
        std::abort();
    if (received.kind == ml::Received::Kind::Reply &&
        ml::requestTypeOfReply(data[size - 1]) != received.requestType)
        std::abort();
    (void)ml::readKeepAlive(datagram);

    std::vector<uint8_t> plain;
    MediaControlCipher::Decrypt(key, data, size, plain);
    if (plain.size() > size) std::abort();

    std::vector<uint8_t> sealed;
    MediaControlCipher::Encrypt(key, data, size, sealed);
    if (!MediaControlCipher::padCountValid(sealed.data(), sealed.size())) std::abort();
    std::vector<uint8_t> back;
    MediaControlCipher::Decrypt(key, sealed.data(), sealed.size(), back);
    if (back != std::vector<uint8_t>(data, data + size)) std::abort();
    return 0;
}
