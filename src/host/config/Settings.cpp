/*
 * Builds the process-wide settings from built-in defaults overlaid with a TOML document. Load
 * passes the file text to Parse, which has Read fill a separate Settings object through a Reader
 * and installs it only when no fault was found. Installing pushes the secrets to the classes that
 * use them, then replaces the current object while keeping the old one alive. Inside the Reader a
 * fault travels as an exception and comes out as a result with line and reason. If nothing was
 * installed before the first Instance() call, that call applies the defaults.
 */
#include "host/config/Settings.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "host/logging/_l.h"
#include "host/net/protocol/NetConstants.h"
#include "host/util/AES.h"
#include "host/util/API.h"
#include "host/util/CEnc.h"
#include "host/util/DEncrypt.h"
#include "host/util/ZipUtil.h"

namespace host {
namespace {

// The development table of the byte cipher: an affine permutation of 0..255 (167 is odd, so
// i -> 167 i + 91 mod 256 is one-to-one). Deployments set their own table in the file.
std::array<std::uint8_t, 256> DevelopmentPermutebox() {
    std::array<std::uint8_t, 256> box{};
    // For example, 0 maps to 91, 1 to 258 & 255 = 2, and 2 to 425 & 255 = 169.
    for (int i = 0; i < 256; ++i)
        box[i] = static_cast<std::uint8_t>((i * 167 + 91) & 255);
    return box;
}

// The two families share all development addresses and differ only in the Alipay id passed in.
FamilySettings DevelopmentFamily(std::string alipayAppId) {
    FamilySettings family;
    family.release = {"http://127.0.0.1:36699/interface"};
    family.predeploy = {"http://127.0.0.1:36699/interface"};
    family.deploy = {"http://localhost:36699/interface", "http://127.0.0.1:36699/interface"};
    family.service_url = "http://127.0.0.1:36699/service/{name}?gameid={gameid}";
    family.notice_url = "http://127.0.0.1:36699/notice";
    family.user_service_url = "http://127.0.0.1:36699/agreement/service.html";
    family.user_privacy_url = "http://127.0.0.1:36699/agreement/privacy.html";
    family.alipay_app_id = std::move(alipayAppId);
    return family;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so code points are counted,
        // not bytes: the two bytes C3 A9 count as one character.
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Accepts space through tilde, so tabs and line breaks fail; an empty text passes.
bool IsAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Thrown by the Reader's checks and caught in Run. It does not derive from std::exception, so a
// handler for that type would miss it.
struct Fault {
    int line = 0;
    std::string reason;
};

// Reads the known keys of one document onto `out`; the first fault ends the reading.
class Reader {
public:
    // Only references are kept, so the parsed table and the target must outlive the Reader.
    Reader(const toml::table& root, Settings& out) : root_(root), out_(out) {}

    // On false, `out` may already hold values read before the fault; the caller has to discard
    // them. Only Fault is caught here, other exceptions pass through.
    bool Run(Fault& fault) {
        try {
            ReadAll();
        } catch (const Fault& f) {
            fault = f;
            return false;
        }
        return true;
    }

    // Dotted names such as "http.port", collected without stopping the reading.
    std::vector<std::string> unknown;

private:
    static int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

    // An absent table gives null, which the value readers take as "keep the defaults"; a key of
    // that name with another type is a fault. `path` serves only the error text.
    const toml::table* Table(const toml::table& parent, std::string_view name,
                             const std::string& path) {
        const toml::node* node = parent.get(name);
        if (!node) return nullptr;
        if (!node->is_table()) throw Fault{LineOf(*node), path + " must be a table"};
        return node->as_table();
    }

    // A missing table or key leaves the field as it is. The field is assigned after all checks, so
    // a rejected value never reaches it.
    void Text(const toml::table* table, const std::string& section, std::string_view key,
              std::string& field, std::size_t exactLength = 0, bool ascii = false) {
        if (!table) return;
        const toml::node* node = table->get(key);
        if (!node) return;
        const std::string name = section + "." + std::string(key);
        if (!node->is_string()) throw Fault{LineOf(*node), name + " must be a string"};
        const std::string value = node->as_string()->get();
        // An exactLength of 0 turns the length check off, and then an empty string in the file
        // does replace the default. The message gives the length found, never the value, because
        // these fields include secrets.
        if (exactLength && Utf8Length(value) != exactLength) {
            throw Fault{LineOf(*node), name + " must have " + std::to_string(exactLength) +
                                           " characters (has " + std::to_string(Utf8Length(value)) +
                                           ")"};
        }
        if (ascii && !IsAscii(value)) {
            throw Fault{LineOf(*node), name + " must be printable ASCII"};
        }
        field = value;
    }

    void List(const toml::table* table, const std::string& section, std::string_view key,
              std::vector<std::string>& field) {
        if (!table) return;
        const toml::node* node = table->get(key);
        if (!node) return;
        const std::string name = section + "." + std::string(key);
        if (!node->is_array()) throw Fault{LineOf(*node), name + " must be a list of strings"};
        // Items are gathered apart so that a bad one leaves the field whole. The result replaces
        // the default list instead of extending it, and an empty list is accepted.
        std::vector<std::string> values;
        for (const toml::node& item : *node->as_array()) {
            if (!item.is_string()) {
                throw Fault{LineOf(item), name + " must be a list of strings"};
            }
            values.push_back(item.as_string()->get());
        }
        field = std::move(values);
    }

    template <typename T>
    void Integer(const toml::table* table, const std::string& section, std::string_view key,
                 T& field, T min, T max) {
        if (!table) return;
        const toml::node* node = table->get(key);
        if (!node) return;
        const std::string name = section + "." + std::string(key);
        if (!node->is_integer()) throw Fault{LineOf(*node), name + " must be an integer"};
        const std::int64_t value = node->as_integer()->get();
        // The comparison uses the full 64-bit value before the cast; after narrowing to int,
        // 4294967301 could pass as 5. Both bounds are inclusive.
        if (value < min || value > max) {
            throw Fault{LineOf(*node),
                        name + " must lie in " + std::to_string(min) + ".." + std::to_string(max)};
        }
        field = static_cast<T>(value);
    }

    void Permutation(const toml::table* table, std::array<std::uint8_t, 256>& field) {
        if (!table) return;
        const toml::node* node = table->get("permutebox");
        if (!node) return;
        const int line = LineOf(*node);
        // as_array gives null for a node of another type, so one test covers both a wrong type and
        // a wrong count.
        const toml::array* items = node->as_array();
        if (!items || items->size() != 256) {
            throw Fault{line, "cipher.permutebox must be a list of 256 numbers"};
        }
        std::array<std::uint8_t, 256> box{};
        std::array<bool, 256> seen{};
        for (std::size_t i = 0; i < 256; ++i) {
            const toml::node& item = (*items)[i];
            if (!item.is_integer()) {
                throw Fault{LineOf(item), "cipher.permutebox must be a list of 256 numbers"};
            }
            const std::int64_t value = item.as_integer()->get();
            // The range tests come first because they guard the index into `seen`. With 256
            // entries, all in range and none repeated, each byte value must occur exactly once. If
            // 7 stands at entries 3 and 10, the fault names entry 10, counted from 0.
            if (value < 0 || value > 255 || seen[value]) {
                throw Fault{LineOf(item),
                            "cipher.permutebox must be a permutation of 0..255 (entry " +
                                std::to_string(i) + ")"};
            }
            seen[value] = true;
            box[i] = static_cast<std::uint8_t>(value);
        }
        // The default table is replaced only once the whole list has passed.
        field = box;
    }

    void Family(const toml::table* families, std::string_view name, FamilySettings& family) {
        if (!families) return;
        const std::string section = "family." + std::string(name);
        const toml::table* table = Table(*families, name, section);
        if (!table) return;
        // This list and the reads below must be kept in step: a key that is read but not listed
        // still works yet is warned about, and one listed but not read is dropped without a
        // warning.
        Known(*table, section,
              {"release", "predeploy", "deploy", "service_url", "notice_url", "user_service_url",
               "user_privacy_url", "alipay_app_id"});
        List(table, section, "release", family.release);
        List(table, section, "predeploy", family.predeploy);
        List(table, section, "deploy", family.deploy);
        Text(table, section, "service_url", family.service_url);
        Text(table, section, "notice_url", family.notice_url);
        Text(table, section, "user_service_url", family.user_service_url);
        Text(table, section, "user_privacy_url", family.user_privacy_url);
        Text(table, section, "alipay_app_id", family.alipay_app_id);
    }

    void Known(const toml::table& table, const std::string& section,
               std::initializer_list<std::string_view> names) {
        // The set holds views, not copies; the names passed in are string literals, which outlive
        // it.
        const std::set<std::string_view> known(names);
        for (const auto& [key, value] : table) {
            if (!known.count(key.str())) {
                // The root table is checked with an empty section, so its keys are reported
                // without a leading dot.
                unknown.push_back(section.empty() ? std::string(key.str())
                                                  : section + "." + std::string(key.str()));
            }
        }
    }

    void ReadAll() {
        Known(root_, "", {"keys", "cipher", "http", "family", "common", "monitor", "webview"});

        const toml::table* keys = Table(root_, "keys", "keys");
        // Known needs a real table, hence the check; Text accepts null and then does nothing.
        if (keys) Known(*keys, "keys", {"entrance_sign_key", "handshake_sign_key", "zip_password"});
        Text(keys, "keys", "entrance_sign_key", out_.keys.entrance_sign_key, 22);
        Text(keys, "keys", "handshake_sign_key", out_.keys.handshake_sign_key, 22);
        Text(keys, "keys", "zip_password", out_.keys.zip_password, 5);

        const toml::table* cipher = Table(root_, "cipher", "cipher");
        if (cipher) {
            Known(*cipher, "cipher",
                  {"key_resource", "key_offset", "permutebox", "des_default_key", "aes_padding"});
        }
        Text(cipher, "cipher", "key_resource", out_.cipher.key_resource);
        Integer<int>(cipher, "cipher", "key_offset", out_.cipher.key_offset, 0, 240);
        Permutation(cipher, out_.cipher.permutebox);
        // Since the text must also be ASCII, 13 characters here are exactly 13 bytes. The other
        // length checks count code points, which may take more bytes.
        Text(cipher, "cipher", "des_default_key", out_.cipher.des_default_key, 13, true);
        Text(cipher, "cipher", "aes_padding", out_.cipher.aes_padding, 16);

        const toml::table* http = Table(root_, "http", "http");
        if (http) Known(*http, "http", {"server_url", "max_answer_bytes"});
        Text(http, "http", "server_url", out_.http.server_url);
        // The type is spelled out because the literal 1 is an int and would conflict with the
        // 64-bit field when T is deduced.
        Integer<std::int64_t>(http, "http", "max_answer_bytes", out_.http.max_answer_bytes, 1,
                              Settings::kMaxAnswerBytesLimit);

        const toml::table* families = Table(root_, "family", "family");
        if (families) Known(*families, "family", {"lotus", "cedar"});
        Family(families, "lotus", out_.lotus);
        Family(families, "cedar", out_.cedar);

        const toml::table* common = Table(root_, "common", "common");
        if (common) {
            Known(*common, "common",
                  {"ios_team_id", "wechat_app_id", "wechat_app_links", "umeng_appkey",
                   "umeng_secret"});
        }
        Text(common, "common", "ios_team_id", out_.common.ios_team_id);
        Text(common, "common", "wechat_app_id", out_.common.wechat_app_id);
        Text(common, "common", "wechat_app_links", out_.common.wechat_app_links);
        Text(common, "common", "umeng_appkey", out_.common.umeng_appkey);
        Text(common, "common", "umeng_secret", out_.common.umeng_secret);

        const toml::table* monitor = Table(root_, "monitor", "monitor");
        if (monitor) Known(*monitor, "monitor", {"desktop_default"});
        // Kept as raw text; the JSON inside is not parsed at this point.
        Text(monitor, "monitor", "desktop_default", out_.monitor.desktop_default);

        const toml::table* webview = Table(root_, "webview", "webview");
        if (webview) Known(*webview, "webview", {"browser"});
        Text(webview, "webview", "browser", out_.webview.browser);
    }

    const toml::table& root_;
    Settings& out_;
};

// Guards Current() and Retired(). It is not recursive, and Instance() calls Apply while holding
// it, so nothing that Apply calls may call Instance() in turn.
std::mutex gMutex;
std::shared_ptr<const Settings>& Current() {
    static std::shared_ptr<const Settings> current;
    return current;
}
// Settings replaced by a later Load stay alive, so that a reference taken from Instance()
// never dangles. Loads happen a handful of times per process at most.
std::vector<std::shared_ptr<const Settings>>& Retired() {
    static std::vector<std::shared_ptr<const Settings>> retired;
    return retired;
}

// Hands util's classes the secrets they work with.
void Apply(const Settings& settings) {
    // These classes get their values pushed, so each replacement of the settings must run through
    // here or they would keep working with the previous secrets. The entrance signing key is not
    // among the values pushed.
    CEnc::Configure(settings.cipher.permutebox, settings.cipher.key_offset);
    DEncrypt::SetDefaultKey(settings.cipher.des_default_key);
    AES::SetPadding(settings.cipher.aes_padding);
    ZipUtil::SetZipPassword(settings.keys.zip_password);
    API::SetKeyResource(settings.cipher.key_resource);
    NetConstants::SetSignKey(settings.keys.handshake_sign_key);
}

void Install(Settings settings) {
    auto next = std::make_shared<const Settings>(std::move(settings));
    // The secrets are handed over before the new object becomes current, and outside the lock.
    Apply(*next);
    std::lock_guard lock(gMutex);
    // Without this the last owner would vanish on the next line and references returned earlier by
    // Instance() would dangle. On the first installation there is nothing to retire.
    if (Current()) Retired().push_back(Current());
    Current() = std::move(next);
}

}  // namespace

std::string SettingsLoadResult::message() const {
    if (ok) return "";
    // With a line the text reads like "settings.toml:12: http.server_url must be a string";
    // without one the number is left out.
    if (line > 0) return file + ":" + std::to_string(line) + ": " + reason;
    return file + ": " + reason;
}

// These values do not pass through the Reader, so an edit here must itself keep the lengths and
// ranges that ReadAll demands, such as 22 characters for each signing key. The browser field is
// not set and stays empty.
Settings Settings::Defaults() {
    Settings s;
    s.keys.entrance_sign_key = "devEntranceSignKey0001";
    s.keys.handshake_sign_key = "devHandshakeSignKey001";
    s.keys.zip_password = "dev05";
    s.cipher.key_resource = "Resources/k.txt";
    s.cipher.key_offset = 37;
    s.cipher.permutebox = DevelopmentPermutebox();
    s.cipher.des_default_key = "devDesKey0013";
    s.cipher.aes_padding = "devAesPadding016";
    s.http.server_url = "http://127.0.0.1:36699/interface";
    s.http.max_answer_bytes = 1 << 20;
    s.lotus = DevelopmentFamily("2021000000000001");
    s.cedar = DevelopmentFamily("2021000000000002");
    s.common.ios_team_id = "DEVTEAM001";
    s.common.wechat_app_id = "wx0000000000000000";
    s.common.wechat_app_links = "https://127.0.0.1/applinks/";
    s.common.umeng_appkey = "dev-umeng-appkey";
    s.common.umeng_secret = "dev-umeng-secret";
    s.monitor.desktop_default = R"({"ip":"127.0.0.1","port":7001})";
    return s;
}

const Settings& Settings::Instance() {
    std::lock_guard lock(gMutex);
    auto& current = Current();
    // Reached only when nothing has been installed yet. The defaults are applied as well as
    // stored, so the classes fed by Apply match what the caller sees.
    if (!current) {
        auto defaults = std::make_shared<const Settings>(Defaults());
        Apply(*defaults);
        current = std::move(defaults);
    }
    // The reference stays valid after a later Load, but it keeps showing the old values; call
    // Instance() again to see the new ones.
    return *current;
}

SettingsLoadResult Settings::Read(std::string_view text, std::string_view sourceName,
                                  Settings& out) {
    SettingsLoadResult result;
    result.file = std::string(sourceName);
    // The defaults go in first and the document is laid over them: a text with only
    // http.server_url changes that one field.
    out = Defaults();
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& error) {
        result.ok = false;
        result.line = static_cast<int>(error.source().begin.line);
        result.reason = std::string(error.description());
        return result;
    }
    Reader reader(root, out);
    Fault fault;
    if (!reader.Run(fault)) {
        result.ok = false;
        result.line = fault.line;
        result.reason = fault.reason;
        // Fields read before the fault were already overwritten, so the defaults are restored to
        // avoid handing out a mixture.
        out = Defaults();
        return result;
    }
    // Reached only after a successful reading, so a document with a fault reports the fault and no
    // unknown keys. Only key names are logged.
    for (const std::string& key : reader.unknown) {
        _l::w("settings " + result.file + ": unknown key " + key + " ignored");
    }
    return result;
}

SettingsLoadResult Settings::Parse(std::string_view text, std::string_view sourceName) {
    Settings settings;
    SettingsLoadResult result = Read(text, sourceName, settings);
    // A failed reading skips the installation, which leaves both the current settings and the
    // pushed secrets as they were.
    if (result.ok) Install(std::move(settings));
    return result;
}

SettingsLoadResult Settings::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SettingsLoadResult result;
        result.ok = false;
        result.file = path;
        // The line stays 0, so message() gives the path and the reason only.
        result.reason = "cannot read the settings file";
        return result;
    }
    std::ostringstream content;
    // An empty file gives an empty text, which is valid TOML, so loading it succeeds and installs
    // the plain defaults.
    content << in.rdbuf();
    return Parse(content.str(), path);
}

void Settings::Reset() {
    // Going through Install pushes the default secrets again and retires the settings in force.
    Install(Defaults());
}

// The comparison is case-sensitive. The pointer leads into this object and lives only as long as
// it does.
const FamilySettings* Settings::Family(std::string_view name) const {
    if (name == "lotus") return &lotus;
    if (name == "cedar") return &cedar;
    return nullptr;
}

}  // namespace host
