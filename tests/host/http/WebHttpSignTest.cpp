/*
 * Pins the exact text that signed requests serialize to and the conditions under which a signed
 * answer is accepted. Requests are built with Add and Request, then fed back to Verify, while
 * answers are written by hand or through Sign and go to parse. Signing replaces a run of fifteen
 * zeros in the finished text, so member order and every byte count. The key is passed explicitly,
 * except in one test that goes through the process-wide Settings.
 */
#include <gtest/gtest.h>

#include "host/config/Settings.h"
#include "host/http/WebHttpRequestData.h"
#include "host/http/WebHttpResponseData.h"
#include "host/http/WebHttpSign.h"

namespace host {
namespace {

// The expected signatures were computed independently (zlib.crc32 of text + key).
constexpr const char* kKey = "Tk7#pQ2!vW9@xZ4$mN8&rB";

TEST(WebHttpRequestData, SignsVersionRequestWithMembersInOrder) {
    WebHttpRequestData request("version");
    EXPECT_EQ(request.Request(kKey), R"({"action":"version","data":{},"sign":"472227911"})");
}

TEST(WebHttpRequestData, ReplacesFifteenZerosInsideDataToo) {
    WebHttpRequestData request("gateway");
    // The note holds the same fifteen zeros as the signature placeholder, so one replacement pass
    // rewrites both and the note becomes a2365714668b.
    request.Add("note", "a000000000000000b");
    request.Add("n", 7);
    const std::string text = request.Request(kKey);
    EXPECT_EQ(text,
              R"({"action":"gateway","data":{"note":"a2365714668b","n":7},"sign":"2365714668"})");
    // A peer that undoes the replacement the same way still verifies the signature.
    EXPECT_TRUE(WebHttpSign::Verify(text, "2365714668", kKey));
    EXPECT_FALSE(WebHttpSign::Verify(text, "2365714668", "another-key-of-22-char"));
}

TEST(WebHttpRequestData, AddReplacesValueAndKeepsPlace) {
    WebHttpRequestData request("version");
    request.Add("clientVer", 1);
    request.Add("resVer", 2);
    // Adding a key again overwrites its value where it stands. Appending it instead would change
    // the text that gets signed.
    request.Add("clientVer", 3);
    EXPECT_EQ(request.Data.dump(), R"({"clientVer":3,"resVer":2})");
}

TEST(WebHttpRequestData, UsesTheSettingsKey) {
    // Request without an argument takes the key from Settings. It is the same key as kKey, so the
    // signature must be the 472227911 of the first test.
    ASSERT_TRUE(
        Settings::Parse("[keys]\nentrance_sign_key = \"Tk7#pQ2!vW9@xZ4$mN8&rB\"\n", "test").ok);
    EXPECT_EQ(WebHttpRequestData("version").Request(),
              R"({"action":"version","data":{},"sign":"472227911"})");
    // Settings is shared by the whole process, so the key must not stay behind for later tests.
    Settings::Reset();
}

TEST(WebHttpSign, EmptySignatureNeverVerifies) {
    EXPECT_FALSE(WebHttpSign::Verify(R"({"ret":1,"sign":""})", "", kKey));
}

// The signature belongs to this exact text under kKey. Any edit to the literal, even a space,
// needs a new number.
constexpr const char* kSignedAnswer =
    R"({"ret":1,"sign":"2083972099","data":{"status":1,"notice":"公告"}})";

TEST(WebHttpResponseData, VerifiedAnswerExposesData) {
    WebHttpResponseData response(kSignedAnswer);
    EXPECT_TRUE(response.parse(kKey));
    EXPECT_EQ(response.Ret, 1);
    EXPECT_EQ(response.Data.dump(), R"({"status":1,"notice":"公告"})");
    // A successful parse leaves the raw text empty, so only the parsed members remain to be read.
    EXPECT_TRUE(response.rawData.empty());
    EXPECT_EQ(response.GetI("status"), 1);
    EXPECT_EQ(response.GetS("notice"), "公告");
}

TEST(WebHttpResponseData, TamperedAnswerIsCrcError) {
    std::string text = kSignedAnswer;
    // The ten characters of "status":1 are swapped for ten others. The text stays valid JSON, so
    // only the checksum can reject it.
    text.replace(text.find("\"status\":1"), 10, "\"status\":4");
    WebHttpResponseData response(text);
    EXPECT_FALSE(response.parse(kKey));
    // The text itself says ret 1, but a failed check must not let that through.
    EXPECT_EQ(response.Ret, 0);
    EXPECT_EQ(response.Msg, "crc error.");
    EXPECT_FALSE(response.ContainsKey("status"));

    WebHttpResponseData wrongKey(kSignedAnswer);
    EXPECT_FALSE(wrongKey.parse("another-key-of-22-char"));
    EXPECT_EQ(wrongKey.Msg, "crc error.");
}

TEST(WebHttpResponseData, FailureCarriesMsgAndCodeWithoutSignature) {
    WebHttpResponseData response(R"({"ret":0,"msg":"维护中","code":"dialog"})");
    // An answer with ret 0 needs no signature. It makes parse return false, yet Msg and Code are
    // still filled for the caller.
    EXPECT_FALSE(response.parse(kKey));
    EXPECT_EQ(response.Ret, 0);
    EXPECT_EQ(response.Msg, "维护中");
    EXPECT_EQ(response.Code, "dialog");
}

TEST(WebHttpResponseData, DataMayBeAnyJsonValueAndRetAboveOneIsKept) {
    struct Case {
        std::string data;
        int ret;
    } cases[] = {{"42", 1}, {"[1,\"a\"]", 1}, {"\"text\"", 1}, {"{}", 2}};
    for (const auto& c : cases) {
        // Sign puts the signature where the fifteen zeros stand, so the test needs no precomputed
        // number per case.
        const std::string text =
            WebHttpSign::Sign(R"({"ret":)" + std::to_string(c.ret) +
                                  R"(,"sign":"000000000000000","data":)" + c.data + "}",
                              kKey);
        WebHttpResponseData response(text);
        EXPECT_TRUE(response.parse(kKey)) << c.data;
        EXPECT_EQ(response.Ret, c.ret) << c.data;
        EXPECT_EQ(response.Data.dump(), c.data);
    }
}

TEST(WebHttpResponseData, MalformedAnswersFailWithRetZero) {
    const char* texts[] = {
        "not json",                          // no JSON at all
        "[1,2]",                             // no object
        R"({"sign":"1","data":{}})",         // no ret
        R"({"ret":"1","sign":"1"})",         // ret is no number
        R"({"ret":1,"data":{}})",            // success without a signature
        R"({"ret":1,"sign":5,"data":{}})",   // signature is no text
        R"({"ret":1,"sign":"","data":{}})",  // empty signature
    };
    for (const char* text : texts) {
        WebHttpResponseData response(text);
        EXPECT_FALSE(response.parse(kKey)) << text;
        EXPECT_EQ(response.Ret, 0) << text;
    }
}

// An empty body makes parse return true while Ret stays 0, so the return value alone does not mean
// ret was 1.
TEST(WebHttpResponseData, EmptyBodyIsAcceptedWithRetZero) {
    WebHttpResponseData response("");
    EXPECT_TRUE(response.parse(kKey));
    EXPECT_EQ(response.Ret, 0);
    EXPECT_TRUE(response.Msg.empty());
}

TEST(WebHttpResponseData, TypedAccessConvertsAndReportsMissingKeys) {
    const std::string text = WebHttpSign::Sign(
        R"({"ret":1,"sign":"000000000000000","data":{"n":"12","s":7,"list":[1,2],"obj":{"a":1},"big":9999999999}})",
        kKey);
    WebHttpResponseData response(text);
    ASSERT_TRUE(response.parse(kKey));
    EXPECT_EQ(response.GetI("n"), 12);
    EXPECT_EQ(response.GetS("s"), "7");
    EXPECT_EQ(response.GetS("obj"), R"({"a":1})");
    // 9999999999 exceeds the 32-bit maximum of 2147483647 and reads as 0, whereas a missing key
    // reads as -1.
    EXPECT_EQ(response.GetI("big"), 0);  // beyond 32 bits
    EXPECT_EQ(response.GetI("missing"), -1);
    EXPECT_EQ(response.GetS("missing"), "");
    EXPECT_TRUE(response.Get("missing").is_null());
    ASSERT_TRUE(response.GetList("list").has_value());
    EXPECT_EQ(response.GetList("list")->size(), 2u);
    // A value of another type and a missing key look the same to the caller: both give no list.
    EXPECT_FALSE(response.GetList("obj").has_value());
    EXPECT_FALSE(response.GetList("missing").has_value());
}

}  // namespace
}  // namespace host
