/*
 * Checks the ciphers, the key digest and the Base64 text form in two ways: by round trips and edge
 * cases inside the process, and by comparing results with the openssl command line. For the
 * comparison a test writes the input to a temporary folder, spawns the tool with the same key in
 * hex, waits for it and reads its output file back; without the tool these tests are skipped. The
 * table and key of CEnc are static, so its fixture installs a known table before a test and an
 * identity table after it. The default key of DEncrypt and the padding of AES are static too, so
 * the tests that depend on them set them first.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <numeric>

#include "engine/base/Log.h"
#include "host/util/AES.h"
#include "host/util/Base64.h"
#include "host/util/CEnc.h"
#include "host/util/DEncrypt.h"
#include "host/util/Format.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the environment of the test process.
extern char** environ;

namespace {

using host::AES;
using host::CEnc;
using host::DEncrypt;

std::string Hex(const std::uint8_t* data, std::size_t size) {
    return host::Format::HexLower(data, size);
}

bool HaveOpenssl() {
    return ::access("/usr/bin/openssl", X_OK) == 0;
}

// Runs the openssl command line with `args`, feeding `input` from a file and returning what it
// wrote to its output file (std::nullopt when it failed).
std::optional<std::string> Openssl(const testing_support::TempDir& dir,
                                   std::vector<std::string> args, const std::string& input) {
    dir.Write("in.bin", input);
    const std::string in = (dir / "in.bin").string();
    const std::string out = (dir / "out.bin").string();
    // By convention argv[0] is the program's name; the path to execute is passed to posix_spawn
    // separately.
    args.insert(args.begin(), "openssl");
    args.insert(args.end(), {"-in", in, "-out", out});
    std::vector<char*> argv;
    // posix_spawn wants mutable pointers and a null at the end. The pointers borrow the strings in
    // `args`, so `args` must not change after this loop.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No shell is involved, so spaces and quotes in the arguments need no escaping. The function
    // returns an error number instead of setting errno, hence the test against 0.
    if (posix_spawn(&pid, "/usr/bin/openssl", nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    // Waiting reaps the child and makes sure the output file is complete before it is read.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status, so WIFEXITED has to be asked before
    // WEXITSTATUS.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return dir.Read("out.bin");
}

// Drops line ends after the tool's Base64 text, which would otherwise break an exact comparison.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

class CEncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A reversed table makes every substitution visible.
        for (int i = 0; i < 256; ++i)
            box_[i] = static_cast<std::uint8_t>(255 - i);
        // Offset 100 makes the built-in key the 16 table bytes from box_[100] on: 155, 154 and so
        // on down to 140. The key is cleared as well, because a key left by an earlier test would
        // win over the one a test sets.
        ASSERT_TRUE(CEnc::Configure(box_, 100));
        CEnc::ClearKey();
    }
    void TearDown() override {
        // The state outlives the fixture, so the next user of CEnc finds no key and a table that
        // maps each byte to itself.
        CEnc::ClearKey();
        std::array<std::uint8_t, 256> identity{};
        std::iota(identity.begin(), identity.end(), 0);
        CEnc::Configure(identity, 0);
    }
    std::array<std::uint8_t, 256> box_{};
};

TEST_F(CEncTest, BuiltInKeyComesFromTheTableAtTheOffset) {
    const auto key = CEnc::GetPrivateKey();
    ASSERT_EQ(key.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(key[i], box_[100 + i]);
    // Without an argument SetKey installs the built-in key, so Key() must show the same 16 bytes
    // as GetPrivateKey().
    CEnc::SetKey();
    const auto set = *CEnc::Key();
    EXPECT_EQ(std::vector<std::uint8_t>(set.begin(), set.end()), key);
}

TEST_F(CEncTest, FirstKeyWinsAndShortKeysKeepTheBuiltInTail) {
    const std::vector<std::uint8_t> shortKey = {1, 2, 3, 4};
    CEnc::SetKey(shortKey);
    // A key is already set, so this one is ignored; had it been taken, the first four bytes would
    // be 9.
    CEnc::SetKey(std::vector<std::uint8_t>(16, 9));
    const auto key = *CEnc::Key();
    const auto builtIn = CEnc::GetPrivateKey();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(key[i], shortKey[i]);
    // Four bytes were given, so positions 4 to 15 still hold the built-in values, 151 down to 140.
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(key[i], builtIn[i]);

    CEnc::ClearKey();
    // Of the 20 bytes 50 to 69 only the first 16, 50 to 65, are taken. The key must be cleared
    // before this, or the short one would stay.
    std::vector<std::uint8_t> longKey(20);
    std::iota(longKey.begin(), longKey.end(), 50);
    CEnc::SetKey(longKey);
    const auto taken = *CEnc::Key();
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), longKey.begin()));
    CEnc::ClearKey();
    // A null key falls back to the whole built-in key.
    CEnc::SetKey(nullptr);
    const auto fallback = *CEnc::Key();
    EXPECT_EQ(std::vector<std::uint8_t>(fallback.begin(), fallback.end()), builtIn);
}

TEST_F(CEncTest, HeadCipherTouchesAtMost256BytesAndRoundTrips) {
    CEnc::SetKey(std::vector<std::uint8_t>{7, 7, 7});
    // The sizes cover an empty buffer, a part of the head, exactly the head and a tail of 44 bytes
    // behind it.
    for (std::size_t size : {0u, 10u, 256u, 300u}) {
        std::vector<std::uint8_t> plain(size);
        std::iota(plain.begin(), plain.end(), 0);
        auto data = plain;
        CEnc::DH(data);
        for (std::size_t i = 0; i < size; ++i) {
            // With x -> 255 - x no byte can map to itself, since 2x = 255 has no whole solution.
            // That is why EXPECT_NE may be asked of each head byte.
            if (i < 256) {
                // Round, InvSubByte, Round with this table: x -> 255 - x (keys cancel out).
                EXPECT_NE(data[i], plain[i]) << i;
            } else {
                EXPECT_EQ(data[i], plain[i]) << i;
            }
        }
        CEnc::EH(data);
        EXPECT_EQ(data, plain) << size;
    }
}

TEST_F(CEncTest, WholeBufferTransformsLeaveBytesUnchangedAndBadTablesAreRefused) {
    std::vector<std::uint8_t> data = {1, 2, 3};
    CEnc::Enc(data);
    CEnc::Dec(data);
    CEnc::E(data);
    CEnc::D(data);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3}));

    auto twice = box_;
    // Now 254 occurs twice and 255 is gone, so the table is no permutation and could not be
    // inverted.
    twice[0] = twice[1];
    EXPECT_FALSE(CEnc::Configure(twice, 0));
    // A key needs 16 bytes from the offset on: 241 + 16 = 257 runs past the 256 entries, while 240
    // would just fit.
    EXPECT_FALSE(CEnc::Configure(box_, 241));
    // The refused calls must leave the earlier table and offset in force.
    EXPECT_EQ(CEnc::GetPrivateKey()[0], box_[100]);
}

TEST(Base64, RoundTripsAndRefusesBadText) {
    // Lengths 0 to 6 meet each remainder modulo three, so no padding, one and two padding signs
    // all occur.
    for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const auto decoded = host::Base64::Decode(host::Base64::Encode(bytes));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, bytes);
    }
    EXPECT_EQ(host::Base64::Encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    // In turn: a length that is no multiple of four, padding too early, data after padding, a
    // character outside the alphabet, and a second text after the padding.
    for (const char* bad : {"abc", "a===", "Zg=a", "Zm9v!A==", "Zg==Zg=="}) {
        EXPECT_FALSE(host::Base64::Decode(bad)) << bad;
    }
    // A line break between groups is skipped and not counted as a bad character.
    EXPECT_TRUE(host::Base64::Decode("Zm9v\nYmFy"));
}

TEST(DEncrypt, RoundTripsAndFailuresGiveEmptyText) {
    DEncrypt::SetDefaultKey("abcdefghijklm");
    const std::string text = "玩家 12345 {\"gold\":9}";
    const std::string sealed = DEncrypt::Encrypt(text);
    EXPECT_NE(sealed, "");
    EXPECT_EQ(DEncrypt::Decrypt(sealed), text);
    EXPECT_EQ(DEncrypt::Decrypt(sealed, "abcdefghijklm"), text);
    // Equal text and key give equal output, because nothing random such as a fresh initialization
    // vector goes in.
    EXPECT_EQ(DEncrypt::Encrypt(text, "abcdefghijklm"), sealed);
    EXPECT_EQ(DEncrypt::Decrypt("not base64 at all!"), "");
    // "AAAA" decodes to three bytes, while a DES block has eight.
    EXPECT_EQ(DEncrypt::Decrypt("AAAA"), "");  // not a whole block
    EXPECT_EQ(DEncrypt::Decrypt(sealed, "another key 1"), "");
    // Failure and an empty message both read as "", so a caller can't tell them apart by the
    // result.
    EXPECT_EQ(DEncrypt::Decrypt(DEncrypt::Encrypt("")), "");
}

TEST(DEncrypt, InteroperatesWithTheOpensslCommandLine) {
    if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command line is not installed";
    testing_support::TempDir dir;
    const std::string key = "deploymentKey";
    // The MD5 digest turns a key of any length into 16 bytes, which is the key size of two-key
    // triple DES.
    const auto digest = DEncrypt::MakeMD5(std::vector<std::uint8_t>(key.begin(), key.end()));
    const std::string hexKey = Hex(digest.data(), digest.size());
    // One text is shorter than a block, one fills a block exactly and so gains a whole block of
    // padding, and one spans several blocks.
    for (const std::string& text : {std::string("hello"), std::string("exactly8"),
                                    std::string("一段中文文本，长度超过一个块。")}) {
        // -K passes the raw key in hex, so the tool derives nothing from a passphrase; -A keeps
        // the Base64 on one line.
        const auto theirs =
            Openssl(dir, {"enc", "-des-ede-ecb", "-K", hexKey, "-base64", "-A"}, text);
        ASSERT_TRUE(theirs);
        EXPECT_EQ(DEncrypt::Encrypt(text, key), Trimmed(*theirs));
        const auto back = Openssl(dir, {"enc", "-d", "-des-ede-ecb", "-K", hexKey, "-base64", "-A"},
                                  DEncrypt::Encrypt(text, key));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, text);
    }
}

TEST(AES, InteroperatesWithTheOpensslCommandLine) {
    if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command line is not installed";
    testing_support::TempDir dir;
    AES::SetPadding("0123456789abcdef");
    struct Case {
        std::string key, privateKey, cipher;
    };
    // The key length picks the variant: 16, 24 and 32 bytes for AES-128, 192 and 256. The private
    // keys are shorter than 16 characters, longer, and empty.
    const Case cases[] = {
        {"k1k2k3k4k5k6k7k8", "short", "-aes-128-cbc"},
        {"k1k2k3k4k5k6k7k8k9k0abcd", "a private key longer than 16", "-aes-192-cbc"},
        {"k1k2k3k4k5k6k7k8k9k0abcdefghijkl", "", "-aes-256-cbc"},
    };
    const std::string text = "{\"order\":\"支付\",\"n\":1}";
    for (const auto& c : cases) {
        const auto iv = AES::MakeIv(c.privateKey);
        // The private key is cut to 16 characters or filled up from the padding: "short" becomes
        // "short0123456789a", and the empty one becomes the padding itself.
        const std::string expectedIv =
            (c.privateKey.substr(0, 16) + "0123456789abcdef").substr(0, 16);
        EXPECT_EQ(std::string(iv.begin(), iv.end()), expectedIv);
        const std::string hexKey =
            Hex(reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size());
        const auto theirs = Openssl(
            dir, {"enc", c.cipher, "-K", hexKey, "-iv", Hex(iv.data(), 16), "-base64", "-A"}, text);
        ASSERT_TRUE(theirs) << c.cipher;
        const auto ours = AES::AESEncrypt(text, c.key, c.privateKey);
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, Trimmed(*theirs));
        EXPECT_EQ(AES::AESDecrypt(*theirs, c.key, c.privateKey), text);
    }
}

TEST(AES, FailuresAreLoggedAndGiveNothing) {
    engine::LogCapture capture;
    engine::Log::SetConsole(false);
    // Nine bytes are no AES key length, so this fails before anything is encrypted.
    EXPECT_FALSE(AES::AESEncrypt("x", "short key", "p"));
    EXPECT_FALSE(AES::AESDecrypt("@@@", "k1k2k3k4k5k6k7k8", "p"));
    const auto sealed = AES::AESEncrypt("x", "k1k2k3k4k5k6k7k8", "p");
    ASSERT_TRUE(sealed);
    // This key has a valid length of 16 bytes, so the call gets past the length check and fails on
    // the decrypted data.
    EXPECT_FALSE(AES::AESDecrypt(*sealed, "other key 123456", "p"));
    engine::Log::SetConsole(true);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "AESEncrypt"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "AESDecrypt"));
    // The key never appears in a log line.
    EXPECT_FALSE(capture.Contains("k1k2k3k4"));
}

}  // namespace
