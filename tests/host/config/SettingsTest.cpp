/*
 * Checks how TOML text becomes host settings: the checked-in file must equal the built-in
 * defaults, a partial file must overlay them, and bad text must be refused with a position and a
 * reason. Read fills an object the caller owns, while a successful Load shows up in
 * Settings::Instance() and in the classes that use the secrets. That state is shared by the whole
 * process, so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "host/config/Settings.h"
#include "host/logging/_l.h"
#include "host/net/protocol/NetConstants.h"
#include "host/util/AES.h"
#include "host/util/CEnc.h"
#include "host/util/DEncrypt.h"
#include "host/util/ZipUtil.h"
#include "support/TempDir.h"

namespace {

using host::Settings;

class SettingsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so keys loaded by one test don't reach the next.
    void TearDown() override { Settings::Reset(); }
};

TEST_F(SettingsTest, CheckedInFileEqualsTheBuiltInDefaults) {
    const auto path = (testing_support::SourceDir() / "config/settings.toml").string();
    // Read writes into this local object, so the comparison doesn't go through the shared
    // instance.
    Settings read;
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    const auto result = Settings::Read(text.str(), path, read);
    ASSERT_TRUE(result.ok) << result.message();
    const Settings defaults = Settings::Defaults();
    // The fields are compared one by one, so a failure names the setting that differs. A new
    // setting needs its own line here, or file and defaults can drift apart unnoticed.
    EXPECT_EQ(read.keys.entrance_sign_key, defaults.keys.entrance_sign_key);
    EXPECT_EQ(read.keys.handshake_sign_key, defaults.keys.handshake_sign_key);
    EXPECT_EQ(read.keys.zip_password, defaults.keys.zip_password);
    EXPECT_EQ(read.cipher.key_resource, defaults.cipher.key_resource);
    EXPECT_EQ(read.cipher.key_offset, defaults.cipher.key_offset);
    EXPECT_EQ(read.cipher.permutebox, defaults.cipher.permutebox);
    EXPECT_EQ(read.cipher.des_default_key, defaults.cipher.des_default_key);
    EXPECT_EQ(read.cipher.aes_padding, defaults.cipher.aes_padding);
    EXPECT_EQ(read.http.server_url, defaults.http.server_url);
    EXPECT_EQ(read.http.max_answer_bytes, defaults.http.max_answer_bytes);
    for (const char* family : {"lotus", "cedar"}) {
        // Family's result is dereferenced unchecked, so the names in the loop must be ones it
        // knows.
        const auto& a = *read.Family(family);
        const auto& b = *defaults.Family(family);
        EXPECT_EQ(a.release, b.release);
        EXPECT_EQ(a.predeploy, b.predeploy);
        EXPECT_EQ(a.deploy, b.deploy);
        EXPECT_EQ(a.service_url, b.service_url);
        EXPECT_EQ(a.notice_url, b.notice_url);
        EXPECT_EQ(a.user_service_url, b.user_service_url);
        EXPECT_EQ(a.user_privacy_url, b.user_privacy_url);
        EXPECT_EQ(a.alipay_app_id, b.alipay_app_id);
    }
    EXPECT_EQ(read.common.ios_team_id, defaults.common.ios_team_id);
    EXPECT_EQ(read.common.wechat_app_id, defaults.common.wechat_app_id);
    EXPECT_EQ(read.common.wechat_app_links, defaults.common.wechat_app_links);
    EXPECT_EQ(read.common.umeng_appkey, defaults.common.umeng_appkey);
    EXPECT_EQ(read.common.umeng_secret, defaults.common.umeng_secret);
    EXPECT_EQ(read.monitor.desktop_default, defaults.monitor.desktop_default);
    // Development entrances point at the local entrance server.
    EXPECT_EQ(defaults.lotus.release.at(0), "http://127.0.0.1:36699/interface");
    EXPECT_EQ(defaults.keys.entrance_sign_key.size(), 22u);
}

TEST_F(SettingsTest, MissingKeysKeepDefaultsAndLoadedValuesReachUtil) {
    testing_support::TempDir dir;
    // Entry i holds 255 - i, which is still a permutation of 0..255 but differs from the identity
    // at every index. With key_offset = 3 the first private key byte must therefore be 255 - 3 =
    // 252.
    std::string box = "[";
    for (int i = 0; i < 256; ++i)
        box += std::to_string(255 - i) + (i < 255 ? "," : "]");
    // Each table sets only some of its keys. A given list replaces the default list as a whole, so
    // cedar.deploy becomes the two URLs here, while cedar.release and all of lotus.deploy stay as
    // built in.
    dir.Write("s.toml",
              "[keys]\nzip_password = \"abcde\"\nhandshake_sign_key = \"handshakeKeyOf22Chars!\"\n"
              "[cipher]\nkey_offset = 3\npermutebox = " +
                  box +
                  "\ndes_default_key = \"ThirteenChars\"\n"
                  "[family.cedar]\ndeploy = [\"http://a/\", \"http://b/\"]\n"
                  "[http]\nmax_answer_bytes = 4096\n[webview]\nbrowser = \"/opt/chromium\"\n");
    const auto result = Settings::Load((dir / "s.toml").string());
    ASSERT_TRUE(result.ok) << result.message();
    const Settings& s = Settings::Instance();
    EXPECT_EQ(s.keys.zip_password, "abcde");
    EXPECT_EQ(s.keys.entrance_sign_key, Settings::Defaults().keys.entrance_sign_key);
    EXPECT_EQ(s.cedar.deploy, (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(s.cedar.release, Settings::Defaults().cedar.release);
    EXPECT_EQ(s.lotus.deploy, Settings::Defaults().lotus.deploy);
    EXPECT_EQ(s.http.max_answer_bytes, 4096);
    // Load must change the instance and not the defaults: 4096 is in force above, yet Defaults()
    // still gives 1048576.
    EXPECT_EQ(Settings::Defaults().http.max_answer_bytes, 1 << 20);
    EXPECT_EQ(s.webview.browser, "/opt/chromium");
    EXPECT_EQ(Settings::Defaults().webview.browser, "");
    // The secrets are handed to the classes that use them.
    EXPECT_EQ(host::ZipUtil::ZipPassword(), "abcde");
    EXPECT_EQ(host::CEnc::GetPrivateKey()[0], 252);  // permutebox[3] of the reversed table
    // Encrypt gets no key and Decrypt gets it spelled out, so the round trip ties Encrypt's
    // default key to the loaded des_default_key.
    const std::string sealed = host::DEncrypt::Encrypt("x");
    EXPECT_EQ(host::DEncrypt::Decrypt(sealed, "ThirteenChars"), "x");
    EXPECT_EQ(host::NetConstants::SIGN_KEY.Get(), "handshakeKeyOf22Chars!");
}

TEST_F(SettingsTest, MalformedFilesNameFileLineAndReasonWithoutValues) {
    // `line` counts from 1, and `reason` is a fragment that may stand anywhere in the reported
    // reason.
    struct Case {
        std::string text;
        int line;
        std::string reason;
    };
    const Case cases[] = {
        {"[keys]\nzip_password = \"abc\n", 2, ""},  // TOML syntax
        {"[keys]\n\nzip_password = \"toolongsecret\"\n", 3, "keys.zip_password must have 5"},
        {"[keys]\nentrance_sign_key = 5\n", 2, "keys.entrance_sign_key must be a string"},
        {"[cipher]\nkey_offset = 250\n", 2, "cipher.key_offset must lie in 0..240"},
        {"[cipher]\npermutebox = [1, 2, 3]\n", 2, "cipher.permutebox must be a list of 256"},
        {"[cipher]\ndes_default_key = \"中文中文中文中文中文中文中\"\n", 2,
         "must be printable ASCII"},
        {"[family.lotus]\nrelease = \"http://x\"\n", 2, "family.lotus.release must be a list"},
        {"keys = 3\n", 1, "keys must be a table"},
        {"[http]\nmax_answer_bytes = 0\n", 2, "http.max_answer_bytes must lie in 1..1073741824"},
        {"[http]\nmax_answer_bytes = \"1M\"\n", 2, "http.max_answer_bytes must be an integer"},
    };
    for (const auto& c : cases) {
        const auto result = Settings::Parse(c.text, "bad.toml");
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.file, "bad.toml");
        EXPECT_EQ(result.line, c.line) << c.text << result.message();
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        // rfind with position 0 can match only at the start, so this is a starts-with test, for
        // example for "bad.toml:2: ".
        EXPECT_EQ(result.message().rfind("bad.toml:" + std::to_string(c.line) + ": ", 0), 0u);
        // The refused password must not be echoed, as messages may end up in a log.
        EXPECT_EQ(result.message().find("toolongsecret"), std::string::npos);
    }
    // Nothing changed.
    EXPECT_EQ(Settings::Instance().keys.zip_password, Settings::Defaults().keys.zip_password);

    // Index 9 gets 8, so 8 occurs twice and 9 is missing. The list still has 256 entries, so the
    // length rule passes and the permutation rule has to refuse it.
    std::string box = "[";
    for (int i = 0; i < 256; ++i)
        box += std::to_string(i == 9 ? 8 : i) + (i < 255 ? "," : "]");
    const auto duplicate = Settings::Parse("[cipher]\npermutebox = " + box + "\n", "dup.toml");
    EXPECT_FALSE(duplicate.ok);
    EXPECT_NE(duplicate.reason.find("permutation"), std::string::npos);

    const auto missing = Settings::Load("/nonexistent/settings.toml");
    EXPECT_FALSE(missing.ok);
    // With no text read there is no line to name, so the message goes from the path straight to
    // the reason.
    EXPECT_EQ(missing.message(), "/nonexistent/settings.toml: cannot read the settings file");
}

TEST_F(SettingsTest, UnknownKeysAreWarnedAboutWithoutValues) {
    // The switches are changed just around Parse and put back before the expectations; the capture
    // keeps its lines for them.
    host::_l::isPrint = true;
    engine::Log::SetConsole(false);
    engine::LogCapture capture;
    const auto result =
        Settings::Parse("[keys]\nzip_pasword = \"hush1\"\n[extra]\nx = 1\n", "typo.toml");
    engine::Log::SetConsole(true);
    host::_l::isPrint = false;
    // An unknown key is no error: the parse succeeds and a warning gives its dotted path, or just
    // the table's name for a whole unknown table. The value stays out of the log, since a
    // misspelled key can still carry a real password.
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Warning, "keys.zip_pasword"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Warning, "extra"));
    EXPECT_FALSE(capture.Contains("hush1"));
}

}  // namespace
