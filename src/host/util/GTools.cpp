/*
 * Gathers helpers for text, files, scene objects, motions, meshes, angles and colours that mostly
 * answer bad input with a plain fallback value and, in several places, a log entry. Several text
 * functions decode UTF-8 with CodePoints, work on whole characters and encode again with
 * FromCodePoints. The motions build a closure that moves one object per tick and hand it to the
 * installed scheduler, so SetScheduler has to run before trackTarget or throwTarget can move
 * anything. State shared between calls is the scheduler, the device feedback object, the cached
 * shadow projector and the mutex around text appends.
 */
#include "host/util/GTools.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <system_error>

#include "engine/app/Time.h"
#include "engine/base/AsciiCase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Material.h"
#include "engine/ui/Mesh.h"
#include "engine/ui/MeshRenderer.h"
#include "engine/ui/ShadowProjector.h"
#include "host/logging/_l.h"
#include "host/util/Convert36.h"
#include "host/util/DEncrypt.h"
#include "host/util/Format.h"
#include "host/util/LocalTime.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// CodePoints emits this once for each byte it cannot decode, so damaged input still yields a list
// that FromCodePoints can encode.
constexpr char32_t kReplacement = 0xFFFD;

// Covers one contiguous ideograph block, ends included. Full-width punctuation and ideographs from
// extension blocks fall outside it, which matters to isChinese, isHaveSpecial and strLenChiniese.
bool IsCjk(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FA5;
}
bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
// The Unicode white-space characters, including the no-break space 0xA0 and the ideographic space
// 0x3000, so splitString also trims padding typed with an East Asian keyboard.
bool IsSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x3000 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F;
}

// Whole text as a signed 64-bit integer of decimal digits only (no sign, no spaces).
std::optional<std::int64_t> ParseDigits(std::string_view s) {
    // INT64_MAX has 19 digits, so longer text is refused even when it only has leading zeros.
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::int64_t v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const int d = ch - '0';
        // Tests before multiplying, because signed overflow is undefined behaviour. With v =
        // 922337203685477580 a next digit of 7 still fits, while 8 makes the limit one smaller and
        // is refused.
        if (v > (INT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Gregorian rule: 2000 is a leap year through the 400 test, 1900 is not, 2024 is.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool ValidDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked here, before it is used as an index into kDays.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const int max = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    return day <= max;
}

// Compares only the first two characters with the list in kProvinces; the length test comes first
// so that shorter text is refused outright.
bool Province(std::string_view id) {
    return id.size() >= 2 && GTools::kProvinces.find(id.substr(0, 2)) != std::string_view::npos;
}

// Does no checking of its own: callers pass short slices that ParseDigits has already accepted, so
// neither a stray character nor an overflow can occur.
int Number(std::string_view digits) {
    int v = 0;
    for (char ch : digits)
        v = v * 10 + (ch - '0');
    return v;
}

// True for empty text, so a caller that wants at least one digit must rule that out first, as
// checkAllNumber does through isNull.
bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A function-local static is built on first use, which avoids depending on the initialisation
// order of globals in other translation units.
GTools::Scheduler& TheScheduler() {
    static GTools::Scheduler scheduler;
    return scheduler;
}

// Starts with a recording implementation, and SetDeviceFeedback puts one back when given null. The
// pointer is therefore set whenever it is dereferenced.
std::shared_ptr<IDeviceFeedback>& Feedback() {
    static std::shared_ptr<IDeviceFeedback> feedback = std::make_shared<RecordingDeviceFeedback>();
    return feedback;
}

// Hands the tick over under the given name. The ticks built in this code return true to go on and
// false when they are finished. Without a scheduler the tick is dropped and an error is logged.
bool Start(const std::string& name, std::function<bool()> tick) {
    if (!TheScheduler().start) {
        _l::e("GTools: no scheduler installed, {0} not started", name);
        return false;
    }
    TheScheduler().start(name, std::move(tick));
    return true;
}

}  // namespace

// --- device feedback --------------------------------------------------------------------------

IDeviceFeedback& GTools::DeviceFeedback() {
    return *Feedback();
}
// Passing null restores the recording default instead of clearing the pointer, because
// DeviceFeedback and Vibration dereference it unchecked.
void GTools::SetDeviceFeedback(std::shared_ptr<IDeviceFeedback> feedback) {
    Feedback() = feedback ? std::move(feedback) : std::make_shared<RecordingDeviceFeedback>();
}
void GTools::updateShadowBuffer() {
    // Kept between calls so the search by name runs only while the reference is empty. A failed
    // search is not remembered, so the next call tries again.
    static engine::Ref<engine::ShadowProjector> drawTargetObject;
    if (!drawTargetObject) {
        engine::GameObject* scene = engine::GameObject::Find("Scene3D");
        engine::Transform* child = scene ? scene->transform()->Find("ShadowProjector") : nullptr;
        drawTargetObject =
            child ? child->gameObject()->GetComponent<engine::ShadowProjector>() : nullptr;
    }
    if (!drawTargetObject) {
        _l::w("GTools.updateShadowBuffer: no ShadowProjector under Scene3D");
        return;
    }
    drawTargetObject->RebuildCommandBuffer();
}

bool GTools::isInCameraView(const engine::Camera* camera, engine::Vector3 position) {
    if (camera == nullptr) return false;
    const engine::Vector3 p = camera->WorldToViewportPoint(position);
    // Viewport coordinates run from 0 to 1 across the picture; a point exactly on the border
    // counts as outside.
    return p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1;
}

bool GTools::IsBoundsInCameraSight(const engine::Camera* camera, const engine::Bounds& bounds) {
    if (camera == nullptr) return false;
    return engine::Camera::TestPlanesAABB(camera->CalculateFrustumPlanes(), bounds);
}

// Scales the viewport position to the canvas size and moves the origin to the canvas centre. On an
// 800 wide canvas a viewport x of 0.75 gives 600 - 400 = 200. Without a main camera or a
// RectTransform the result is the zero vector, which is also the centre, so only the log tells the
// two apart.
engine::Vector2 GTools::transformWorldPosToScreenPos(engine::Vector3 worldPos,
                                                     engine::Transform* uiCanvas) {
    const engine::Camera* camera = engine::Camera::main();
    auto* rect = dynamic_cast<engine::RectTransform*>(uiCanvas);
    if (camera == nullptr || rect == nullptr) {
        _l::w(camera == nullptr ? "GTools.transformWorldPosToScreenPos: no main camera"
                                : "GTools.transformWorldPosToScreenPos: no canvas rectangle");
        return {};
    }
    const engine::Vector3 viewport = camera->WorldToViewportPoint(worldPos);
    const engine::Rect size = rect->rect();
    return {viewport.x * size.width - size.width * 0.5f,
            viewport.y * size.height - size.height * 0.5f};
}

void GTools::ResetShader(engine::Material* material) {
    if (material == nullptr) return;
    // Looks the shader up again by the name the material already carries; when nothing is found
    // the material keeps its present shader.
    if (auto shader = engine::Shader::Find(material->shaderName())) material->SetShader(shader);
}

// Works on shared materials, so other renderers using the same material see the change too.
void GTools::ResetShader(engine::GameObject* obj) {
    if (obj == nullptr) return;
    for (engine::MeshRenderer* renderer : obj->GetComponentsInChildren<engine::MeshRenderer>(true))
        ResetShader(renderer->sharedMaterial().get());
}

void GTools::Vibration(int type) {
    // Types outside 1 to 3 are ignored without a log entry.
    if (type >= 1 && type <= 3) Feedback()->haptic(type);
}
void GTools::RequestPermission(const std::string& permission) {
    Feedback()->requestPermission(permission);
}

// --- text -------------------------------------------------------------------------------------

std::vector<char32_t> GTools::CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    // One byte yields at most one code point, so this capacity is enough and the vector does not
    // grow again.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        int len = 0;
        char32_t cp = 0;
        // Smallest value that needs this sequence length. Anything lower is an overlong encoding
        // and is rejected after decoding.
        char32_t min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // The lead byte carries the top bits of the character: 5 in a two-byte sequence, 4 in
            // a three-byte one and 3 in a four-byte one. 0xC0 and 0xC1 are left out because they
            // could only start overlong forms.
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The length test guards the reads that follow: a sequence cut off at the end of the text
        // fails here, before p is indexed past n.
        bool ok = i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
        }
        // Rejects overlong forms, values above the Unicode limit and UTF-16 surrogates, none of
        // which are valid UTF-8.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(kReplacement);
            // Steps over one byte only, so a valid character right after a broken lead byte is
            // still found. The bytes E0 80 80 give three replacement characters.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// The inverse of CodePoints for valid text. Chooses the length by range: 0x4E2D lies below 0x10000
// and becomes the three bytes E4 B8 AD. Values are not validated here, so callers should pass
// points that came from CodePoints or are known to be valid.
std::string GTools::FromCodePoints(const std::vector<char32_t>& points) {
    std::string out;
    out.reserve(points.size());
    for (char32_t c : points) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Index and length count code points, not bytes, so a multi-byte character is never split. A
// negative start, a start at or past the end, or a length of 0 or less gives empty text.
std::string GTools::subStringByLength(std::string_view str, int startIndex, int length) {
    const auto points = CodePoints(str);
    const int size = static_cast<int>(points.size());
    if (startIndex < 0 || length <= 0 || startIndex >= size) return {};
    // Capping length at size first keeps the sum from overflowing. With size 5, start 3 and length
    // INT_MAX this is min(5, 3 + 5) = 5, which returns the last two characters.
    const int end = std::min(size, startIndex + std::min(length, size));
    return FromCodePoints(std::vector<char32_t>(points.begin() + startIndex, points.begin() + end));
}

// An absent start marker means from the beginning, an absent end marker means up to the end. A
// marker that is given but not found yields nullopt, which keeps that case apart from an empty
// match. From "a=1;b" with "=" and ";" the result is "1".
std::optional<std::string> GTools::subBetweenString(std::string_view source,
                                                    std::optional<std::string_view> startStr,
                                                    std::optional<std::string_view> endStr) {
    if (source.empty()) return std::nullopt;
    std::size_t start = 0;
    if (startStr) {
        const auto at = source.find(*startStr);
        if (at == std::string_view::npos) return std::nullopt;
        start = at + startStr->size();
    }
    if (!endStr) return std::string(source.substr(start));
    // Searches from behind the start marker, so the same text can serve as both markers and an
    // earlier end marker is ignored.
    const auto end = source.find(*endStr, start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(source.substr(start, end - start));
}

// Each character of charsStr is a separator by itself, not the string as a whole. Pieces are
// trimmed and blank ones dropped: "a, b,,c" split at "," gives "a", "b" and "c".
std::vector<std::string> GTools::splitString(std::string_view s, std::string_view charsStr) {
    const auto separators = CodePoints(charsStr);
    std::vector<std::string> out;
    std::vector<char32_t> piece;
    auto flush = [&] {
        auto b = piece.begin();
        auto e = piece.end();
        while (b != e && IsSpace(*b))
            ++b;
        while (e != b && IsSpace(*(e - 1)))
            --e;
        if (b != e) out.push_back(FromCodePoints(std::vector<char32_t>(b, e)));
        piece.clear();
    };
    for (char32_t c : CodePoints(s)) {
        if (std::find(separators.begin(), separators.end(), c) != separators.end()) {
            flush();
        } else {
            piece.push_back(c);
        }
    }
    // The last piece has no separator behind it, so it needs its own flush.
    flush();
    return out;
}

// Replaces "{0}", "{1}" and so on with params, and turns doubled braces into single ones. It is
// all or nothing: one bad placeholder returns the format unchanged, not a half-filled text.
// Inserted parameters are not scanned again, so braces inside them stay as they are.
std::string GTools::stringFormat(std::string_view format, const std::vector<std::string>& params) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        if (ch == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
        } else if (ch == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            ++i;
        } else if (ch == '{') {
            // With no closing brace, inner stays empty, ParseDigits refuses it, and the function
            // returns before close is used as a position.
            const auto close = format.find('}', i);
            const auto inner = close == std::string_view::npos
                                   ? std::string_view()
                                   : format.substr(i + 1, close - i - 1);
            // Cuts off an alignment or format part, which is accepted but has no effect: "{0,5}"
            // and "{0:x}" both insert params[0] as it is.
            const auto digits = inner.substr(0, inner.find_first_of(",:"));
            const auto index = ParseDigits(digits);
            if (!index || *index >= static_cast<std::int64_t>(params.size())) {
                _l::e("GTools.stringFormat: no parameter for a placeholder in \"{0}\"",
                      std::string(format));
                return std::string(format);
            }
            out += params[static_cast<std::size_t>(*index)];
            // Moves to the closing brace; the loop's own increment then steps past it.
            i = close;
        } else {
            out += ch;
        }
    }
    return out;
}

// Besides absent and empty text, the word "null" in any letter case counts as null. Functions that
// call this treat that word as missing, while those that test for empty text themselves see four
// ordinary letters.
bool GTools::isNull(std::optional<std::string_view> str) {
    return !str || str->empty() || engine::AsciiLower(*str) == "null";
}

bool GTools::isHaveChinese(std::optional<std::string_view> str) {
    if (isNull(str)) return false;
    for (char32_t c : CodePoints(*str))
        if (c >= 256) return true;
    return false;
}

// Special means anything other than an ASCII letter, an ASCII digit or a character in the IsCjk
// range, so spaces, punctuation and accented letters all qualify.
bool GTools::isHaveSpecial(std::optional<std::string_view> str) {
    if (!str || str->empty()) return false;
    for (char32_t c : CodePoints(*str))
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && !IsCjk(c)) return true;
    return false;
}

bool GTools::checkAllNumber(std::optional<std::string_view> str) {
    if (isNull(str)) return false;
    return AllDigits(*str);
}

// Asks for at least one ASCII digit and at least one ASCII letter; other characters do not change
// the result, so "a1-" passes and "abc" does not.
bool GTools::isLettersAndNumbers(std::optional<std::string_view> str) {
    if (!str || str->empty()) return false;
    bool digit = false, letter = false;
    for (char ch : *str) {
        digit |= ch >= '0' && ch <= '9';
        letter |= IsAsciiLetter(static_cast<unsigned char>(ch));
    }
    return digit && letter;
}

// Counts display width: two for a character in the IsCjk range, one for each other code point. One
// ideograph followed by "a" gives 3.
int GTools::strLenChiniese(std::optional<std::string_view> str) {
    if (!str || str->empty()) return 0;
    int n = 0;
    for (char32_t c : CodePoints(*str))
        n += IsCjk(c) ? 2 : 1;
    return n;
}

// Absent and empty text both give true, since no character breaks the rule. A caller that needs a
// non-empty name has to test that separately.
bool GTools::isChinese(std::optional<std::string_view> strName) {
    if (!strName) return true;
    for (char32_t c : CodePoints(*strName))
        if (!IsCjk(c)) return false;
    return true;
}

// The length alone selects the old 15-digit or the 18-character form; other lengths are refused.
bool GTools::checkIDCard(std::string_view idNumber) {
    if (idNumber.size() == 15) return IsIDCard15(idNumber);
    if (idNumber.size() == 18) return CheckIDCard18(idNumber);
    return false;
}

bool GTools::IsIDCard15(std::string_view Id) {
    if (Id.size() != 15) return false;
    const auto value = ParseDigits(Id);
    // The lower bound demands a first digit other than 0.
    if (!value || *value < 100000000000000LL) return false;
    if (!Province(Id)) return false;
    const int yy = Number(Id.substr(6, 2));
    // Two-digit years read as the system's calendar does: up to 29 in this century.
    const int year = yy <= 29 ? 2000 + yy : 1900 + yy;
    return ValidDate(year, Number(Id.substr(8, 2)), Number(Id.substr(10, 2)));
}

// Checks run from cheap to specific: digits, province, birth date, then the check character. The
// earlier ones guarantee that Number and the weighted sum only see digits.
bool GTools::CheckIDCard18(std::string_view idNumber) {
    if (idNumber.size() != 18) return false;
    const auto head = ParseDigits(idNumber.substr(0, 17));
    if (!head || *head < 10000000000000000LL) return false;
    // Lets the last position hold x. The first 17 characters are already known to be digits, so
    // the replacement can only affect the final one.
    std::string replaced(idNumber);
    for (char& ch : replaced)
        if (ch == 'x' || ch == 'X') ch = '0';
    if (!ParseDigits(replaced)) return false;
    if (!Province(idNumber)) return false;
    if (!ValidDate(Number(idNumber.substr(6, 4)), Number(idNumber.substr(10, 2)),
                   Number(idNumber.substr(12, 2))))
        return false;
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    // Indexed by the weighted sum modulo 11, which can be 0 to 10; the x stands in because eleven
    // remainders need one symbol more than the ten digits. A sum of 24 leaves 2, so the last
    // character must be x.
    static constexpr char kCodes[11] = {'1', '0', 'x', '9', '8', '7', '6', '5', '4', '3', '2'};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (idNumber[static_cast<std::size_t>(i)] - '0') * kWeights[i];
    char last = idNumber[17];
    if (last == 'X') last = 'x';
    return kCodes[sum % 11] == last;
}

std::string GTools::Encrypt(std::string_view content, std::string_view key) {
    return key.empty() ? DEncrypt::Encrypt(content) : DEncrypt::Encrypt(content, key);
}
std::string GTools::Decrypt(std::string_view content, std::string_view key) {
    return key.empty() ? DEncrypt::Decrypt(content) : DEncrypt::Decrypt(content, key);
}
std::string GTools::ConvertTo36(std::string_view xx) {
    return Convert36::IntToi36(xx);
}
std::string GTools::ConvertTo10(std::string_view xx) {
    return Convert36::i36ToInt(xx);
}

// --- files ------------------------------------------------------------------------------------

bool GTools::fileIsExists(const std::string& filePath) {
    std::error_code ec;
    return fs::is_regular_file(filePath, ec);
}

void GTools::deleteFile(const std::string& filePath) {
    std::error_code ec;
    if (fs::is_regular_file(filePath, ec)) fs::remove(filePath, ec);
    if (ec) _l::e("GTools.deleteFile {0}: {1}", filePath, ec.message());
}

// Creates the folders above the last path part and treats that last part as a file name:
// "a/b/c.txt" creates "a" and "a/b". To have the last folder created as well, the path must end in
// a slash.
void GTools::ensureFolders(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return;
    _l::l("GTools 将创建目录 " + path);
    std::string normal = path;
    // Lets Windows and forward-slash paths go through the same splitting loop.
    std::replace(normal.begin(), normal.end(), '\\', '/');
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const auto at = normal.find('/', from);
        parts.push_back(
            normal.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    std::string prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i == 0 ? "" : "/") + parts[i];
        if (prefix.empty()) continue;  // the root of an absolute path
        if (!fs::is_directory(prefix, ec)) fs::create_directory(prefix, ec);
        if (ec) {
            _l::e("GTools.ensureFolders {0}: {1}", prefix, ec.message());
            return;
        }
    }
}

// Empties the file if it already exists. Parent folders are not created, so ensureFolders has to
// come first when they may be absent.
void GTools::createFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) _l::e("GTools.createFile: cannot create " + path);
}

void GTools::writeFileFromString(const std::string& str, const std::string& filePath) {
    // Empty text writes nothing, so an existing file keeps its old content.
    if (str.empty()) return;
    ensureFolders(filePath);
    // Writes to a neighbouring file first and renames it at the end, so a failed write leaves the
    // previous content in place. Being in the same folder keeps the rename within one file system.
    const std::string temp = filePath + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(str.data(), static_cast<std::streamsize>(str.size()));
        // Pushes buffered bytes out so that the check below also sees a late failure such as a
        // full disk. The inner scope then closes the stream before the rename, since Windows can
        // refuse to rename an open file.
        out.flush();
        if (!out) {
            _l::e("GTools.writeFileFromString: cannot write " + temp);
            std::error_code ec;
            fs::remove(temp, ec);
            return;
        }
    }
    std::error_code ec;
    fs::rename(temp, filePath, ec);
    if (ec) {
        _l::e("GTools.writeFileFromString {0}: {1}", filePath, ec.message());
        fs::remove(temp, ec);
    }
}

std::optional<GFileInfo> GTools::getFileInfo(const std::string& filePath) {
    std::error_code ec;
    if (!fs::is_regular_file(filePath, ec)) return std::nullopt;
    const fs::path full = fs::absolute(filePath, ec);
    GFileInfo info;
    info.Name = full.filename().string();
    info.FullName = full.string();
    info.DirectoryName = full.parent_path().string();
    info.Extension = full.extension().string();
    // file_size reports failure as the largest unsigned value, which becomes -1 after this cast.
    info.Length = static_cast<std::int64_t>(fs::file_size(full, ec));
    const auto written = fs::last_write_time(full, ec);
    // The file clock may have its own epoch, so the time is converted to the system clock before
    // it is read as Unix milliseconds.
    const auto system = std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::file_clock::to_sys(written));
    info.LastWriteTime =
        Format::DateTime(LocalTime::FromUnixMillis(system.time_since_epoch().count()));
    info.Exists = true;
    return info;
}

// Drops a leading UTF-8 byte order mark, which would otherwise become part of the first word. A
// file that cannot be opened gives the same empty text as an empty file.
std::string GTools::readTxtFile(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

bool GTools::isFileNotEmpty(const std::string& filePath) {
    std::error_code ec;
    const auto size = fs::file_size(filePath, ec);
    return !ec && size != 0;
}

// Appends the bytes as given, so a line break has to be part of content.
void GTools::addTextToTxt(const std::string& path, const std::string& fileName,
                          const std::string& content) {
    // Held until the function returns, so that concurrent appends do not mix their output or race
    // on creating the folder.
    std::lock_guard lock(lockFile);
    try {
        std::error_code ec;
        fs::create_directories(path, ec);
        std::ofstream out(path + "/" + fileName, std::ios::binary | std::ios::app);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closes explicitly because closing flushes the buffer; the check that follows then covers
        // that last write too.
        out.close();
        if (!out) _l::e("GTools.addTextToTxt: cannot append to {0}/{1}", path, fileName);
    } catch (const std::exception& e) {
        _l::e("GTools.addTextToTxt: {0}", e.what());
    }
}

// --- scene objects ----------------------------------------------------------------------------

engine::GameObject* GTools::findChildGameObject(engine::GameObject* parent, std::string_view name) {
    if (parent == nullptr || !parent->alive()) return nullptr;
    const std::string wanted = engine::AsciiLower(name);
    std::vector<engine::Transform*> queue{parent->transform()};
    // The queue grows inside the loop, so it is walked by index; iterators would be invalidated by
    // push_back.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        engine::Transform* t = queue[i];
        for (int c = 0; c < t->childCount(); ++c) {
            engine::Transform* child = t->GetChild(c);
            if (engine::AsciiLower(child->gameObject()->name()) == wanted)
                return child->gameObject();
            queue.push_back(child);
        }
    }
    return nullptr;
}

std::vector<engine::GameObject*> GTools::getChildrens(engine::GameObject* go) {
    std::vector<engine::GameObject*> out;
    if (go == nullptr || !go->alive()) return out;
    for (int i = 0; i < go->transform()->childCount(); ++i)
        out.push_back(go->transform()->GetChild(i)->gameObject());
    return out;
}

// Works on a copy of the child list, because destroying a child changes the list being read.
void GTools::destroyChildrens(engine::GameObject* go) {
    const auto children = getChildrens(go);
    // Destroying one child can take another with it, so each is held through a Ref and tested
    // again right before its own destruction.
    std::vector<engine::Ref<engine::GameObject>> refs(children.begin(), children.end());
    for (auto* child : children)
        child->SetActive(false);
    for (auto& child : refs)
        if (child) engine::Object::DestroyImmediate(child.get());
}

void GTools::destroyChildByName(engine::GameObject* go, std::string_view name) {
    for (auto* child : getChildrens(go)) {
        // Matches by prefix and with letter case: "item" also removes "item1" and "item_old", and
        // an empty name matches all direct children.
        if (child->name().compare(0, name.size(), name) != 0) continue;
        child->SetActive(false);
        engine::Object::Destroy(child);
    }
}

bool GTools::isGameObjectValid(const engine::GameObject* go) {
    return go != nullptr && go->alive();
}

engine::GameObject* GTools::createGameobjectWithRect(const std::string& name,
                                                     engine::Transform* parent) {
    engine::GameObject* object = engine::GameObject::CreateUi(name);
    auto* rect = object->EnsureRectTransform();
    if (parent != nullptr) rect->SetParent(parent, false);
    // Anchors at opposite corners with zero offsets make the rectangle fill its parent and follow
    // its size.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetPivot({0, 0});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    return object;
}

// --- motions ----------------------------------------------------------------------------------

void GTools::SetScheduler(Scheduler scheduler) {
    TheScheduler() = std::move(scheduler);
}

// Moves go towards goTarget at moveSpeed units per second until it is closer than minDis. The
// callback gets true on arrival, and false when either object is missing at the start or
// disappears on the way.
void GTools::trackTarget(engine::GameObject* go, engine::GameObject* goTarget,
                         TrackSettings settings, std::function<void(bool)> callBack) {
    if (go == nullptr || goTarget == nullptr) {
        _l::e("GTools.trackTarget: the object or its target is gone");
        if (callBack) callBack(false);
        return;
    }
    // Both motions name their tick after the instance id, so a chase and a throw of the same
    // object use the same scheduler name.
    const std::string name = std::to_string(go->GetInstanceID());
    // The tick can outlive the objects, so it holds Refs and tests them on each run instead of
    // keeping raw pointers.
    engine::Ref<engine::GameObject> self(go), target(goTarget);
    auto report = [callBack](bool ok) {
        if (callBack) callBack(ok);
    };
    Start(name, [self, target, settings, report] {
        if (!self || !target) {
            report(false);
            return false;
        }
        engine::Transform* t = self->transform();
        // Read anew on each tick, so a moving target is followed.
        const engine::Vector3 aim = target->transform()->position() + settings.deviation;
        const engine::Vector3 to = aim - t->position();
        const float dist2 = to.x * to.x + to.y * to.y + to.z * to.z;
        if (dist2 < settings.minDis * settings.minDis) {
            report(true);
            return false;
        }
        if (settings.lookAt) t->LookAt(aim);
        const float dist = std::sqrt(dist2);
        // Dividing by dist turns the offset into a unit vector, which makes the speed independent
        // of the distance.
        const engine::Vector3 step = to * (settings.moveSpeed * engine::Time::deltaTime() / dist);
        // Stops the object from jumping over the target and swinging back. At speed 10 and 0.1 s
        // the step is 1; with 0.5 left, 1 > 0.25 holds and the object is put on the aim point.
        if (step.x * step.x + step.y * step.y + step.z * step.z > dist2) {
            t->SetPosition(aim);
            report(true);
            return false;
        }
        t->SetPosition(t->position() + step);
        return true;
    });
}

// Throws go in an arc that peaks at throwHeight and ends once its height is 0 or less. The
// callback runs on landing or when gravity is refused, but not when the object is gone.
void GTools::throwTarget(engine::GameObject* go, engine::Vector3 targetPoint,
                         ThrowSettings settings, std::function<void()> callBack) {
    if (go == nullptr) {
        _l::w("GTools.throwTarget: the object is gone");
        return;
    }
    const float g = settings.gravity;
    // Written as a negation so that NaN is refused along with zero and positive values; the square
    // roots below divide by g.
    if (!(g < 0)) {
        _l::e("GTools.throwTarget: gravity must be below 0, got {0}", g);
        if (callBack) callBack();
        return;
    }
    const engine::Vector3 p = go->transform()->position();
    const float h = p.y;
    const float H = std::max(settings.throwHeight, h);  // a peak below the start is the start
    engine::Vector3 dir{targetPoint.x - p.x, 0, targetPoint.z - p.z};
    const float len = dir.Length();
    dir = len > 1e-6f ? dir * (1.0f / len) : engine::Vector3{};
    // Time to rise from h to the peak H, from H - h = g * t * t / 2. With h = 0, H = 5 and g = -10
    // it is 1 s, the starting upward speed up0 is 10, and the fall time t2 is 1 s.
    const float t1 = std::sqrt(2 * (H - h) / std::fabs(g));
    // A start already at peak height has no rise, and the test avoids dividing 0 by 0.
    const float up0 = t1 > 0 ? 2 * std::fabs(H - h) / t1 : 0.0f;
    const float t2 = std::sqrt(2 * std::max(H, 0.0f) / std::fabs(g));
    const float span =
        engine::Vector3{targetPoint.x - p.x, targetPoint.y, targetPoint.z - p.z}.Length();
    const float speed = t1 + t2 > 0 ? span / (t1 + t2) : 0.0f;

    const std::string name = std::to_string(go->GetInstanceID());
    engine::Ref<engine::GameObject> self(go);
    // Vertical speed that lasts from tick to tick. std::function may copy its closure, and the
    // shared pointer makes such copies work on the same value.
    auto state = std::make_shared<float>(up0);
    Start(name, [self, dir, speed, g, state, callBack] {
        if (!self) {
            _l::w("GTools.throwTarget: the object is gone, the throw stops");
            return false;
        }
        engine::Transform* t = self->transform();
        engine::Vector3 pos = t->position();
        // Tested before moving, so the object stays where the previous tick left it, which can be
        // slightly below 0.
        if (pos.y <= 0) {
            if (callBack) callBack();
            return false;
        }
        // Gravity changes the speed first and the new speed then moves the object: from 10 with g
        // = -10 and 0.1 s, the speed becomes 9 and the height grows by 0.9.
        const float dt = engine::Time::deltaTime();
        *state += dt * g;
        const float y = pos.y + dt * *state;
        pos = pos + dir * (dt * speed);
        pos.y = y;
        t->SetPosition(pos);
        return true;
    });
}

// --- meshes and angles ------------------------------------------------------------------------

std::shared_ptr<engine::Mesh> GTools::DrawSectorMesh(float radius, float fillPercent,
                                                     int segements) {
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->vertices.push_back({0, 0, 0});
    if (segements < 1 || !std::isfinite(fillPercent)) return mesh;
    const double filled = static_cast<double>(segements) * fillPercent;
    // The negated test also catches NaN, and the upper limit keeps the conversion to int in range
    // and the mesh at a bounded size.
    if (!(filled >= 1) || filled > 1e6) return mesh;
    const int n = static_cast<int>(filled);
    const double step = 2 * std::numbers::pi / segements;
    for (int k = 1; k <= n; ++k) {
        const double a = (k - 1) * step;
        mesh->vertices.push_back({static_cast<float>(radius * std::cos(a)), 0,
                                  static_cast<float>(radius * std::sin(a))});
    }
    for (int k = 1; k <= n - 1; ++k)
        mesh->AddTriangle(k, 0, k + 1);
    // A full circle needs a triangle from the last rim point back to the first: with 4 segments
    // that is (4, 0, 1). Otherwise a triangle without area takes that place, so the triangle count
    // is n either way.
    if (fillPercent == 1.0f) {
        mesh->AddTriangle(n, 0, 1);
    } else {
        mesh->AddTriangle(0, 0, 0);
    }
    return mesh;
}

std::shared_ptr<engine::Mesh> GTools::DrawRingMesh(float radius, float ringWidth, int segements) {
    auto mesh = std::make_shared<engine::Mesh>();
    if (segements < 1 || segements > 1000000) return mesh;
    const double step = 2 * std::numbers::pi / segements;
    // Each step adds an inner and then an outer point, so inner points have even indices 2k and
    // outer ones 2k + 1. The triangle code relies on this order.
    for (int k = 0; k < segements; ++k) {
        const double a = k * step;
        const double inner = radius - ringWidth;
        mesh->vertices.push_back(
            {static_cast<float>(inner * std::cos(a)), 0, static_cast<float>(inner * std::sin(a))});
        mesh->vertices.push_back({static_cast<float>(radius * std::cos(a)), 0,
                                  static_cast<float>(radius * std::sin(a))});
    }
    for (int k = 0; k + 1 < segements; ++k) {
        const int c = 2 * k;
        mesh->AddTriangle(c + 1, c, c + 3);
        mesh->AddTriangle(c, c + 2, c + 3);
    }
    // Joins the last pair of points to the first. With 4 segments there are 8 vertices, and the
    // closing triangles are (7, 6, 1) and (1, 6, 0), wound the same way as the others.
    const int last = 2 * segements;
    mesh->AddTriangle(last - 1, last - 2, 1);
    mesh->AddTriangle(1, last - 2, 0);
    return mesh;
}

std::shared_ptr<engine::Mesh> GTools::DrawRectangleMesh(float length, float width) {
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->vertices = {{length / 2, 0, width / 2},
                      {length / 2, 0, -width / 2},
                      {-length / 2, 0, width / 2},
                      {-length / 2, 0, -width / 2}};
    // Two triangles that share the diagonal from corner 0 to corner 3 and have the same winding,
    // so both face the same side.
    mesh->triangles = {0, 3, 2, 0, 1, 3};
    return mesh;
}

namespace {
// Rounding can push a cosine slightly beyond 1, for which acos would return NaN.
double Clamp1(double v) {
    return std::clamp(v, -1.0, 1.0);
}
constexpr double kDeg = 180.0 / std::numbers::pi;
}  // namespace

// Angle from the positive x axis, counter-clockwise in degrees. acos only covers 0 to 180, so the
// sign of y selects the lower half: (0, -1) gives 90, then -90, then 270. The zero vector gives 0.
float GTools::getVector2Angle(engine::Vector2 pt) {
    const double length = std::sqrt(double(pt.x) * pt.x + double(pt.y) * pt.y);
    if (!(length > 0)) return 0;
    double angle = std::acos(Clamp1(pt.x / length)) * kDeg;
    if (pt.y < 0) angle = -angle;
    if (angle < 0) angle += 360;
    if (angle >= 360) angle -= 360;
    return static_cast<float>(angle);
}

float GTools::getAngle(engine::Vector2 pt1, engine::Vector2 pt2) {
    const double dx = double(pt2.x) - pt1.x, dy = double(pt2.y) - pt1.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Points closer than 0.001 have no dependable direction and give 0; the negated form handles
    // NaN the same way.
    if (!(d >= 0.001)) return 0;
    double angle = std::acos(Clamp1(dx / d)) * kDeg;
    if (pt1.y > pt2.y) angle = -angle;
    return angleF2Z(static_cast<float>(angle));
}

// Corrects by a single turn, so it suits angles from -360 to 720: -90 becomes 270 and 370 becomes
// 10. Exactly 360 is left as it is.
float GTools::angleF2Z(float angle) {
    if (angle < 0) return angle + 360;
    if (angle > 360) return angle - 360;
    return angle;
}

// Turns angle1 towards angle2 by maxChange degrees. Using the sine of the difference picks the
// shorter way across 0: from 350 to 10 with 5 it is sin(340) < 0, so the result is 355. The result
// is not wrapped, so it can leave the range 0 to 360.
float GTools::getRotaAngle(float angle1, float angle2, float maxChange) {
    const double r = 1 / kDeg;
    const double s = std::sin((double(angle1) - angle2) * r);
    const double c = std::cos((double(angle1) - angle2) * r);
    const double m = std::sin(double(maxChange) * r);
    // The cosine test is needed because the sine is also near 0 for opposite directions, which
    // must not count as having arrived.
    if (s > -0.1 && c > 0 && s < m) return angle2;
    if (s > 0) return angle1 - maxChange;
    return angle1 + maxChange;
}

// --- colour -----------------------------------------------------------------------------------

engine::Color GTools::getHexToRGBA(std::string_view strColor) {
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    if (!strColor.empty() && strColor[0] == '#') {
        const auto digits = strColor.substr(1);
        if (digits.size() != 6 && digits.size() != 8) return engine::Color::White();
        // Alpha starts at 1, so six digits give an opaque colour. "#FF8000" fills the first three
        // channels with 1, 128 / 255 and 0.
        float channel[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const int hi = hex(digits[i]), lo = hex(digits[i + 1]);
            if (hi < 0 || lo < 0) return engine::Color::White();
            channel[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return {channel[0], channel[1], channel[2], channel[3]};
    }
    static constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {
        {"black", 0x000000},  {"silver", 0xC0C0C0}, {"gray", 0x808080},   {"white", 0xFFFFFF},
        {"maroon", 0x800000}, {"red", 0xFF0000},    {"purple", 0x800080}, {"fuchsia", 0xFF00FF},
        {"green", 0x008000},  {"lime", 0x00FF00},   {"olive", 0x808000},  {"yellow", 0xFFFF00},
        {"navy", 0x000080},   {"blue", 0x0000FF},   {"teal", 0x008080},   {"aqua", 0x00FFFF},
    };
    const std::string lower = engine::AsciiLower(strColor);
    for (const auto& [name, rgb] : kNames) {
        if (lower == name)
            return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
    }
    return engine::Color::White();
}

}  // namespace host
