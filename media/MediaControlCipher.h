// The cipher of the media control datagrams: AES-256 (FIPS-197) in ECB mode with zero padding
// whose count travels in clear. The enciphered form of L bytes under a 32-byte key is the pad
// count P = (16 - L mod 16) mod 16 in one byte, then the input followed by P zero bytes, enciphered
// block by block (no vector, no chaining). A shorter key is completed by a random salt that the
// encrypting side writes at the head of its output and the decrypting side reads back; the control
// key is 32 bytes and has none.
//
// Neither operation reports errors: Decrypt trusts the pad count, as the media servers do, and a
// trailing group of fewer than 16 bytes adds nothing. The control channel checks the pad count
// before it deciphers a datagram (padCountValid). Every call is self-contained and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class MediaControlCipher {
public:
    static constexpr std::size_t kKeySize = 32;
    static constexpr std::size_t kBlockSize = 16;
    using Key = std::array<uint8_t, kKeySize>;

    // Appends the enciphered form of `length` bytes at `data` to `out`; returns out's new size.
    static std::size_t Encrypt(std::span<const uint8_t> key, const uint8_t* data, std::size_t length,
                               std::vector<uint8_t>& out);
    // Appends the deciphered bytes to `plain`; returns plain's new size.
    static std::size_t Decrypt(std::span<const uint8_t> key, const uint8_t* data, std::size_t length,
                               std::vector<uint8_t>& plain);

    // True when the pad count of an enciphered form made with the control key (salt-free) is one
    // Encrypt can write: at most 15, and not more than the whole blocks that follow it hold.
    static bool padCountValid(const uint8_t* data, std::size_t length);

    // One AES-256 block, as FIPS-197 specifies.
    static void encryptBlock(const Key& key, const uint8_t in[kBlockSize], uint8_t out[kBlockSize]);
    static void decryptBlock(const Key& key, const uint8_t in[kBlockSize], uint8_t out[kBlockSize]);

    // The control key from settings "media"."controlKey": 64 hexadecimal digits, or a text of
    // exactly 32 bytes taken as it stands. Nothing (logged, without the value) when it is absent
    // or has another form.
    static std::optional<Key> controlKey();
    static std::optional<Key> parseKey(std::string_view text);
    // What is wrong with a control key the settings hold ("settings "media"."controlKey" (FILE) is
    // not a 32-byte key …"), or nothing; an empty one is no key, which the media link reports when
    // it needs one. Programs check it at start, with the settings' load errors.
    static std::optional<std::string> settingsError();
};
