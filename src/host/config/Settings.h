#pragma once
// Deployment settings: the values that stay outside the code (entrance addresses of each
// variant family, signing keys, the byte cipher's key resource and table, the zip password,
// store and analytics identifiers, the default address of the signed HTTP client and of the log
// monitor). They come from a TOML file; every key that the file leaves out keeps its built-in
// development default, which equals the checked-in config/settings.toml.
//
//   [keys]          entrance_sign_key (22 chars)  handshake_sign_key (22 chars)
//                   zip_password (5 chars)
//   [cipher]        key_resource (relative to the application data folder)  key_offset (0..240)
//                   permutebox (optional: 256 numbers, a permutation of 0..255)
//                   des_default_key (13 ASCII chars)  aes_padding (16 chars)
//   [http]          server_url  max_answer_bytes (the largest body of an entrance, gateway or
//                   other signed API answer; 1..1073741824, default 1048576)
//   [family.lotus], [family.cedar]
//                   release, predeploy, deploy (lists of entrance URLs; deploy: primary by host
//                   name, then fallback by address)  service_url ("{name}", "{gameid}")
//                   notice_url  user_service_url  user_privacy_url  alipay_app_id
//   [common]        ios_team_id  wechat_app_id  wechat_app_links  umeng_appkey  umeng_secret
//   [monitor]       desktop_default (JSON text {"ip":...,"port":...})
//   [webview]       browser (the web view's browser executable; "" finds chromium on PATH)
//
// A malformed file (TOML syntax, a value of the wrong type or length, a table that is not a
// permutation) is an error naming the file, the line and the reason; no setting changes then.
// Unknown keys are reported as a warning and ignored. No setting value ever appears in a log
// line or an error text.
//
// Load/Parse/Reset replace the process-wide settings and push the secrets that util's
// classes need (CEnc, DEncrypt, AES, ZipUtil, API). NOT thread safe: call them on the main
// thread at start-up before other threads run; Instance() is then safe to read from any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct FamilySettings {
    std::vector<std::string> release;
    std::vector<std::string> predeploy;
    std::vector<std::string> deploy;
    std::string service_url;
    std::string notice_url;
    std::string user_service_url;
    std::string user_privacy_url;
    std::string alipay_app_id;
};

struct SettingsLoadResult {
    bool ok = true;
    std::string file;    // the file (or source name) that was read
    int line = 0;        // 1-based line of the fault; 0 when it concerns the whole file
    std::string reason;  // what is wrong, without any setting value
    // "FILE:LINE: REASON" (or "FILE: REASON"); empty when ok.
    std::string message() const;
};

class Settings {
public:
    struct Keys {
        std::string entrance_sign_key;
        std::string handshake_sign_key;
        std::string zip_password;
    } keys;
    struct Cipher {
        std::string key_resource;
        int key_offset = 0;
        std::array<std::uint8_t, 256> permutebox{};
        std::string des_default_key;
        std::string aes_padding;
    } cipher;
    // The largest accepted max_answer_bytes (1 GiB).
    static constexpr std::int64_t kMaxAnswerBytesLimit = std::int64_t{1} << 30;
    struct Http {
        std::string server_url;
        std::int64_t max_answer_bytes = 1 << 20;
    } http;
    FamilySettings lotus;
    FamilySettings cedar;
    struct Common {
        std::string ios_team_id;
        std::string wechat_app_id;
        std::string wechat_app_links;
        std::string umeng_appkey;
        std::string umeng_secret;
    } common;
    struct Monitor {
        std::string desktop_default;
    } monitor;
    struct WebView {
        std::string browser;
    } webview;

    // The settings in force: the built-in defaults until Load or Parse succeeds.
    static const Settings& Instance();
    // The built-in development defaults.
    static Settings Defaults();

    // Reads a TOML file over the defaults and makes it the settings in force.
    static SettingsLoadResult Load(const std::string& path);
    // The same for TOML text; `sourceName` names it in errors.
    static SettingsLoadResult Parse(std::string_view text, std::string_view sourceName);
    // Reads without installing: fills `out` (over the defaults) and reports what is wrong.
    static SettingsLoadResult Read(std::string_view text, std::string_view sourceName,
                                   Settings& out);
    // Back to the built-in defaults.
    static void Reset();

    // The family by its table name ("lotus", "cedar"); nullptr for another name.
    const FamilySettings* Family(std::string_view name) const;
};

}  // namespace host
