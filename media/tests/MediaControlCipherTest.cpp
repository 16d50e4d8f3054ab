// The control datagram cipher: FIPS-197's AES-256 vector, the enciphered layout and pad count,
// round trips, the openssl command line as an independent implementation, salted short keys, the
// pad-count check of received datagrams and the control key setting.
#include "media/MediaControlCipher.h"

#include "platform/net/Settings.h"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs texts through the cipher with one fixed 32-byte key and compares the bytes with known
// vectors, with openssl's output and with the original text. The encrypt and decrypt helpers give
// each call a fresh output buffer and let a test pass another key. The enciphered form is a pad
// count byte followed by whole 16-byte blocks, with salt in front when the key is short. The
// settings test changes process-wide state and drops its overrides at the end.
Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string toHex(const uint8_t* data, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += fmt::format("{:02x}", data[i]);
    return out;
}

const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Must stay below kKeyHex: objects at namespace scope in one file are initialised in order of
// definition, and this one reads that string.
const Bytes kKey = fromHex(kKeyHex);

Bytes encrypt(const std::string& text, std::span<const uint8_t> key = kKey) {
    Bytes out;
    MediaControlCipher::Encrypt(key, reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    return out;
}

std::string decrypt(const Bytes& data, std::span<const uint8_t> key = kKey) {
    Bytes plain;
    MediaControlCipher::Decrypt(key, data.data(), data.size(), plain);
    return {plain.begin(), plain.end()};
}

// Runs `openssl enc -aes-256-ecb -nopad` (-d to decipher) on the bytes.
Bytes opensslCli(const Bytes& in, bool decipher) {
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const auto input = dir / fmt::format("cipher-in-{}", ::getpid());
    const auto output = dir / fmt::format("cipher-out-{}", ::getpid());
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before openssl opens it.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    // With -nopad openssl neither adds nor strips padding, so the input must be a multiple of 16
    // bytes and the output has the same length.
    const auto command = fmt::format("openssl enc -aes-256-ecb -nopad {} -K {} -in {} -out {}",
                                     decipher ? "-d" : "", kKeyHex, input.string(), output.string());
    // A failed command is recorded but does not stop the helper, so both files are still removed
    // and the caller compares whatever was read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(output, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    return out;
}

TEST(MediaControlCipherTest, BlockFunctionMatchesFips197AppendixC3) {
    MediaControlCipher::Key key{};
    std::copy(kKey.begin(), kKey.end(), key.begin());
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    uint8_t cipher[16], back[16];
    MediaControlCipher::encryptBlock(key, plain.data(), cipher);
    EXPECT_EQ(toHex(cipher, 16), "8ea2b7ca516745bfeafc49904b496089");
    MediaControlCipher::decryptBlock(key, cipher, back);
    EXPECT_EQ(toHex(back, 16), "00112233445566778899aabbccddeeff");
}

TEST(MediaControlCipherTest, LayoutIsPadCountThenWholeBlocksAndRoundTripsEveryLength) {
    struct Case {
        std::size_t length;
        std::size_t size;
        uint8_t pad;
    };
    // The pad fills the last block and the size is 1 + length + pad: 37 bytes take 11 of padding
    // to reach 48, and the count byte makes 49. A text that already ends on a block boundary gets
    // no extra block, so 16 gives 17 with pad 0.
    for (const Case c : {Case{0, 1, 0},
                         {1, 17, 15},
                         {16, 17, 0},
                         {17, 33, 15},
                         {37, 49, 11},
                         {48, 49, 0},
                         {1008, 1009, 0}}) {
        const Bytes out = encrypt(std::string(c.length, 'x'));
        ASSERT_EQ(out.size(), c.size) << c.length;
        EXPECT_EQ(out[0], c.pad) << c.length;
    }
    // Lengths up to 70 cross the block boundaries at 16, 32, 48 and 64.
    for (std::size_t length = 0; length <= 70; ++length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        // A final zero byte looks just like padding, so this passes only if the text's end comes
        // from the pad count and not from stripping zeros.
        if (length) text.back() = '\0';  // zero bytes of the text itself survive too
        EXPECT_EQ(decrypt(encrypt(text)), text) << length;
    }
    EXPECT_EQ(encrypt("{\"sn\" : 1}"), encrypt("{\"sn\" : 1}"));  // no salt, no vector
}

TEST(MediaControlCipherTest, AgreesWithTheOpensslCommandLine) {
    const std::string text = "{\n   \"a_sid\" : 7,\n   \"msg\" : \"classroom\",\n   \"sn\" : 12\n}\n";
    const Bytes ours = encrypt(text);
    Bytes padded(text.begin(), text.end());
    // The padding is zero bytes, and the one byte taken off is the pad count. The text has 57
    // bytes, so ours has 65, padded grows to 64 and the count is 7.
    padded.resize(ours.size() - 1, 0);
    EXPECT_EQ(ours[0], padded.size() - text.size());
    EXPECT_EQ(Bytes(ours.begin() + 1, ours.end()), opensslCli(padded, false));

    // Blocks the command line made, behind a pad count, decipher to the text.
    Bytes theirs = opensslCli(padded, false);
    theirs.insert(theirs.begin(), ours[0]);
    EXPECT_EQ(decrypt(theirs), text);
    EXPECT_EQ(opensslCli(Bytes(ours.begin() + 1, ours.end()), true), padded);
}

TEST(MediaControlCipherTest, DecryptTrustsThePadCountAndIgnoresARaggedTail) {
    const std::string text(20, 'q');
    Bytes out = encrypt(text);  // pad 12, two blocks
    Bytes ragged = out;
    // 35 bytes now follow the count; less 12 of padding that leaves 23, the 20 of the text and 3
    // more.
    ragged.insert(ragged.end(), {1, 2, 3});
    // The tail is not deciphered, yet counts towards the length: zeros (the text ends at the first).
    EXPECT_EQ(decrypt(ragged), text + std::string(3, '\0'));
    Bytes huge = out;
    // Two blocks hold 32 bytes, so a count of 200 cannot be subtracted; the 20 text bytes and
    // their 12 padding zeros all come out.
    huge[0] = 200;  // more padding than data: every whole block comes out in full
    EXPECT_EQ(decrypt(huge), text + std::string(12, '\0'));
    EXPECT_EQ(decrypt(Bytes{}), "");
    EXPECT_EQ(decrypt(Bytes{0}), "");
}

TEST(MediaControlCipherTest, ShortKeyIsCompletedByASaltAtTheHead) {
    // 20 key bytes leave 12 to fill up to 32, so the datagram is 12 of salt, the count and one
    // block, 29 bytes in all. The count sits at index 12 and is 11 for the five letters of the
    // text.
    const Bytes shortKey(kKey.begin(), kKey.begin() + 20);
    const Bytes first = encrypt("hello", shortKey);
    const Bytes second = encrypt("hello", shortKey);
    ASSERT_EQ(first.size(), 12u + 1 + 16);
    EXPECT_EQ(first[12], 11);
    EXPECT_NE(first, second);  // random salt
    // Only the 20 bytes are passed in here; the other 12 are read from the head of the datagram.
    EXPECT_EQ(decrypt(first, shortKey), "hello");
    EXPECT_EQ(decrypt(second, shortKey), "hello");
    // A longer key counts with its first 32 bytes only.
    Bytes longKey = kKey;
    longKey.insert(longKey.end(), {9, 9, 9});
    // The outputs can be compared directly because a key of 32 bytes or more gets no salt.
    EXPECT_EQ(encrypt("hello", longKey), encrypt("hello"));
}

// The check sees only the count byte and the length, with no key, so the blocks need not be real
// cipher output. A count passes when it is below 16 and no larger than the data behind it: 15 with
// one block passes, 16 with one block fails, and 1 with no block fails. No data at all fails too,
// since the count itself is absent.
TEST(MediaControlCipherTest, PadCountCheck) {
    struct Case {
        Bytes data;
        bool valid;
    };
    Bytes block(16, 0);
    auto with = [&](uint8_t pad, std::size_t blocks) {
        Bytes b{pad};
        for (std::size_t i = 0; i < blocks; ++i) b.insert(b.end(), block.begin(), block.end());
        return b;
    };
    const Case cases[] = {
        {{}, false},          {with(0, 0), true},    {with(1, 0), false}, {with(15, 1), true},
        {with(16, 1), false}, {with(255, 4), false}, {with(0, 2), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaControlCipher::padCountValid(c.data.data(), c.data.size()), c.valid)
            << toHex(c.data.data(), c.data.size());
}

TEST(MediaControlCipherTest, ControlKeyComesFromSettings) {
    auto& settings = platform::Settings::shared();
    settings.set("media", "controlKey", "");
    EXPECT_FALSE(MediaControlCipher::controlKey());
    settings.set("media", "controlKey", kKeyHex);
    const auto key = MediaControlCipher::controlKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(Bytes(key->begin(), key->end()), kKey);
    // 32 characters are taken as the key bytes themselves: the first byte is the letter a, not the
    // value of the hex pair ab.
    settings.set("media", "controlKey", "abcdefghijklmnopqrstuvwxyz012345");
    EXPECT_EQ(MediaControlCipher::controlKey()->at(0), 'a');
    // In turn: a wrong length, 64 characters with a g that is no hex digit, and 33 characters, one
    // more than a raw key.
    for (const char* bad : {"short", "0g0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                            "abcdefghijklmnopqrstuvwxyz0123456"}) {
        EXPECT_FALSE(MediaControlCipher::parseKey(bad)) << bad;
    }
    // The settings object is shared by the whole process, so a key left here would reach later
    // tests.
    settings.clearOverrides();
}

}  // namespace
