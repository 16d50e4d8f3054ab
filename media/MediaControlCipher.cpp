/*
 * Enciphers and deciphers media control datagrams and reads their key from the settings. Encrypt
 * writes salt, pad count and blocks in that order, and Decrypt takes them apart in the same order,
 * so a change to one needs the same change in the other. Both build the full AES key with fullKey
 * and run a BlockCipher made for that call. controlKey and settingsError share parseKey, so they
 * agree on which texts are keys.
 */
#include "media/MediaControlCipher.h"

#include "platform/core/Hex.h"
#include "platform/core/Log.h"
#include "platform/net/Settings.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr const char* kMediaControlCipherTag = "MediaControlCipher";
constexpr std::size_t kBlock = MediaControlCipher::kBlockSize;

// An AES-256-ECB context without padding, for one call.
class BlockCipher {
public:
    BlockCipher(const MediaControlCipher::Key& key, bool encrypt)
        : ctx_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
        // Stays false if any step fails, and run then refuses to encipher. Padding is turned off
        // because the format has its own; with it on, OpenSSL would hold back the last block when
        // deciphering and the length check in run would fail.
        ok_ = ctx_ &&
              EVP_CipherInit_ex(ctx_.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr,
                                encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx_.get(), 0) == 1;
    }
    // Runs whole blocks; false when OpenSSL fails (the output is then zeroed).
    bool run(const uint8_t* in, std::size_t length, uint8_t* out) {
        int written = 0;
        // The length must be a multiple of 16: a partial block would be held inside the context,
        // leaving written short. No final call is needed for whole blocks.
        if (ok_ && length > 0 &&
            EVP_CipherUpdate(ctx_.get(), out, &written, in, static_cast<int>(length)) == 1 &&
            static_cast<std::size_t>(written) == length) {
            return true;
        }
        std::fill_n(out, length, uint8_t{0});
        // Zero bytes count as success, so an empty message is not logged as a failure.
        return length == 0;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx_;
    bool ok_ = false;
};

// The AES key of a cipher object: the given key bytes (at most 32) followed by the salt.
MediaControlCipher::Key fullKey(std::span<const uint8_t> key, std::span<const uint8_t> salt) {
    MediaControlCipher::Key full{};
    // Key and salt together must be exactly 32 bytes, or the copies would overrun the array or
    // leave zeros. Both callers ensure this by cutting the key to 32 and sizing the salt to the
    // rest.
    std::copy(key.begin(), key.end(), full.begin());
    std::copy(salt.begin(), salt.end(), full.begin() + static_cast<std::ptrdiff_t>(key.size()));
    return full;
}

}  // namespace

std::size_t MediaControlCipher::Encrypt(std::span<const uint8_t> key, const uint8_t* data, std::size_t length,
                                        std::vector<uint8_t>& out) {
    // Key bytes past the 32nd are ignored. A 10-byte key leaves 22 bytes of salt.
    key = key.first(std::min(key.size(), kKeySize));
    std::vector<uint8_t> salt(kKeySize - key.size());
    if (!salt.empty() && RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        platform::logError(kMediaControlCipherTag, "no random bytes for the salt");
    }
    // For 20 bytes this is 16 - 4 = 12, giving 32 padded bytes. For 32 bytes the inner result is
    // 16, which the outer remainder turns into 0, so no extra block is added.
    const auto pad = static_cast<uint8_t>((kBlock - length % kBlock) % kBlock);
    // This grows out before data is read, so data must not point into out.
    out.insert(out.end(), salt.begin(), salt.end());
    out.push_back(pad);

    const std::size_t padded = length + pad;
    std::vector<uint8_t> plain(padded, 0);
    if (length > 0) std::copy_n(data, length, plain.begin());
    // What out already held is kept. The write pointer is taken only after the resize, which may
    // move the buffer.
    const std::size_t start = out.size();
    out.resize(start + padded);
    BlockCipher cipher(fullKey(key, salt), true);
    if (!cipher.run(plain.data(), padded, out.data() + start))
        platform::logError(kMediaControlCipherTag, "AES encryption failed");
    return out.size();
}

std::size_t MediaControlCipher::Decrypt(std::span<const uint8_t> key, const uint8_t* data, std::size_t length,
                                        std::vector<uint8_t>& plain) {
    key = key.first(std::min(key.size(), kKeySize));
    const std::size_t saltSize = kKeySize - key.size();
    // The salt and the pad count come first; without them nothing is initialised or output.
    if (length < saltSize + 1) return plain.size();
    const std::span<const uint8_t> salt(data, saltSize);
    const uint8_t pad = data[saltSize];
    // Bytes still to output; a pad count larger than the data makes it wrap round, and then every
    // whole block is output in full.
    std::size_t due = length - saltSize - (static_cast<std::size_t>(pad) + 1);

    const uint8_t* blocks = data + saltSize + 1;
    // Rounds down to full blocks: 20 bytes after the pad count give 16, and the last 4 are not
    // deciphered.
    const std::size_t whole = (length - saltSize - 1) / kBlock * kBlock;
    std::vector<uint8_t> clear(whole);
    BlockCipher cipher(fullKey(key, salt), false);
    if (!cipher.run(blocks, whole, clear.data()))
        platform::logError(kMediaControlCipherTag, "AES decryption failed");
    // With a 32-byte key, 33 bytes and a pad count of 5, due is 33 - 6 = 27 and whole is 32, so 27
    // bytes are output. The minimum also keeps the copy inside clear when due is larger.
    const std::size_t take = std::min(due, whole);
    plain.insert(plain.end(), clear.begin(), clear.begin() + static_cast<std::ptrdiff_t>(take));
    return plain.size();
}

// Looks for the count in the first byte, which is its place only when there is no salt. A form
// that passes cannot make due wrap in Decrypt. A lone byte 0 passes as an empty message, while a
// count of 5 followed by 9 bytes fails, as no whole block is there.
bool MediaControlCipher::padCountValid(const uint8_t* data, std::size_t length) {
    if (length == 0) return false;
    const std::size_t pad = data[0];
    const std::size_t whole = (length - 1) / kBlock * kBlock;
    return pad < kBlock && pad <= whole;
}

void MediaControlCipher::encryptBlock(const Key& key, const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) {
    // Sets up a new context for each block; if OpenSSL fails, out holds sixteen zero bytes.
    BlockCipher(key, true).run(in, kBlock, out);
}

void MediaControlCipher::decryptBlock(const Key& key, const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) {
    BlockCipher(key, false).run(in, kBlock, out);
}

std::optional<MediaControlCipher::Key> MediaControlCipher::parseKey(std::string_view text) {
    Key key{};
    // The two forms differ in length, so they cannot be confused: 32 hex digits are taken as 32
    // raw characters, not as 16 bytes. A 64-character text with one other character is no key.
    if (text.size() == 2 * kKeySize &&
        std::all_of(text.begin(), text.end(), [](char c) { return platform::hexDigitValue(c) >= 0; })) {
        for (std::size_t i = 0; i < kKeySize; ++i) {
            // The high digit comes first: "4f" gives 4 * 16 + 15 = 79.
            key[i] = static_cast<uint8_t>(platform::hexDigitValue(text[2 * i]) * 16 +
                                          platform::hexDigitValue(text[2 * i + 1]));
        }
        return key;
    }
    if (text.size() == kKeySize) {
        std::copy(text.begin(), text.end(), key.begin());
        return key;
    }
    return std::nullopt;
}

namespace {
std::string notAKey() {
    return "settings " + platform::Settings::shared().describe("media", "controlKey") +
           " is not a 32-byte key (64 hex digits or 32 characters)";
}
}  // namespace

// Reads and parses the setting on each call, so a failure is logged each time.
std::optional<MediaControlCipher::Key> MediaControlCipher::controlKey() {
    auto key = parseKey(platform::Settings::shared().string("media", "controlKey"));
    if (!key) platform::logError(kMediaControlCipherTag, "{}", notAKey());
    return key;
}

std::optional<std::string> MediaControlCipher::settingsError() {
    const std::string text = platform::Settings::shared().string("media", "controlKey");
    // An empty setting is passed over here, while controlKey logs it and returns nothing.
    if (text.empty() || parseKey(text)) return std::nullopt;
    return notAKey();
}
