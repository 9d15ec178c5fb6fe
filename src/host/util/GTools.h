#pragma once
// GTools: the general tools the scripts call (text checks for user input, identity card
// numbers, small file operations, scene object helpers, two scripted motions, flat meshes,
// angles, colour parsing, the host's cipher and base 36, haptics and permission requests).
//
// Texts are UTF-8; a "character" is a Unicode code point and no operation splits one. A byte
// sequence that is not valid UTF-8 counts as one U+FFFD character per bad byte. Every text check
// answers for any input without failing.
//
// Motions (trackTarget, throwTarget) run as scheduler entries named by the moving object's
// instance number; the scheduler lives above this library and is reached through the hook that
// it installs (SetScheduler). Haptics and permission requests go through IDeviceFeedback
// (DeviceFeedback.h), whose default (desktop) implementation records each call.
//
// Threads: addTextToTxt may be called from any thread (writers are serialised on one lock);
// everything else is main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/Math.h"
#include "host/util/DeviceFeedback.h"

namespace engine {
class Camera;
class GameObject;
class Material;
class Transform;
class Mesh;
struct Bounds;
}  // namespace engine

namespace host {

// What GTools.getFileInfo returns.
struct GFileInfo {
    std::string Name;           // file name with extension
    std::string FullName;       // absolute path
    std::string DirectoryName;  // absolute path of the folder
    std::string Extension;      // ".txt", or ""
    std::int64_t Length = 0;
    std::string LastWriteTime;  // local time "yyyy-MM-dd HH:mm:ss"
    bool Exists = false;
};

class GTools {
public:
    // --- text -------------------------------------------------------------------------------
    static std::vector<char32_t> CodePoints(std::string_view text);
    static std::string FromCodePoints(const std::vector<char32_t>& points);

    static std::string subStringByLength(std::string_view str, int startIndex, int length);
    static std::optional<std::string> subBetweenString(std::string_view source,
                                                       std::optional<std::string_view> startStr,
                                                       std::optional<std::string_view> endStr);
    static std::vector<std::string> splitString(std::string_view s, std::string_view charsStr);
    // Composite formatting: {n} is params[n]; "{{" and "}}" are braces. A placeholder without
    // a parameter is an error line and the format comes back unchanged.
    static std::string stringFormat(std::string_view format,
                                    const std::vector<std::string>& params);
    static bool isNull(std::optional<std::string_view> str);
    static bool isHaveChinese(std::optional<std::string_view> str);
    static bool isHaveSpecial(std::optional<std::string_view> str);
    static bool checkAllNumber(std::optional<std::string_view> str);
    static bool isLettersAndNumbers(std::optional<std::string_view> str);
    static int strLenChiniese(std::optional<std::string_view> str);
    static bool isChinese(std::optional<std::string_view> strName);
    static bool checkIDCard(std::string_view idNumber);
    static bool IsIDCard15(std::string_view Id);
    static bool CheckIDCard18(std::string_view idNumber);
    static std::string Encrypt(std::string_view content, std::string_view key);
    static std::string Decrypt(std::string_view content, std::string_view key);
    static std::string ConvertTo36(std::string_view xx);
    static std::string ConvertTo10(std::string_view xx);

    // --- files (full paths) -----------------------------------------------------------------
    static bool fileIsExists(const std::string& filePath);
    static void deleteFile(const std::string& filePath);
    static void ensureFolders(const std::string& path);
    static void createFile(const std::string& path);
    // Replaces the file atomically (temporary file, flush, rename); empty text writes nothing.
    static void writeFileFromString(const std::string& str, const std::string& filePath);
    static std::optional<GFileInfo> getFileInfo(const std::string& filePath);
    // The text without a leading UTF-8 byte-order mark; "" when the file does not exist.
    static std::string readTxtFile(const std::string& filePath);
    static bool isFileNotEmpty(const std::string& filePath);
    // Appends `content` to path/fileName under one lock; failures are error lines, never raised.
    static void addTextToTxt(const std::string& path, const std::string& fileName,
                             const std::string& content);

    // --- scene objects ----------------------------------------------------------------------
    static engine::GameObject* findChildGameObject(engine::GameObject* parent,
                                                   std::string_view name);
    static std::vector<engine::GameObject*> getChildrens(engine::GameObject* go);
    static void destroyChildrens(engine::GameObject* go);
    static void destroyChildByName(engine::GameObject* go, std::string_view name);
    static bool isGameObjectValid(const engine::GameObject* go);
    static engine::GameObject* createGameobjectWithRect(const std::string& name,
                                                        engine::Transform* parent);
    // Whether the position's viewport point has 0 < x < 1 and 0 < y < 1 (depth not tested);
    // false without a camera.
    static bool isInCameraView(const engine::Camera* camera, engine::Vector3 position);
    // Whether the box touches the camera's view frustum; false without a camera.
    static bool IsBoundsInCameraSight(const engine::Camera* camera, const engine::Bounds& bounds);
    // The main camera's viewport point of `worldPos` times the canvas rectangle's size, minus
    // half that size: the position relative to the canvas centre. Zero (with a warning) without
    // a main camera or a rectangle transform.
    static engine::Vector2 transformWorldPosToScreenPos(engine::Vector3 worldPos,
                                                        engine::Transform* uiCanvas);
    // Looks the material's shader up again by its name and assigns it when one is found.
    static void ResetShader(engine::Material* material);
    // The same for every shared material of every mesh renderer at or under the object.
    static void ResetShader(engine::GameObject* obj);

    // --- motions ----------------------------------------------------------------------------
    // The scheduler: start(name, tick) calls tick at once and then every frame until it
    // returns false; a later start under the same name replaces the entry.
    struct Scheduler {
        std::function<void(const std::string& name, std::function<bool()> tick)> start;
    };
    static void SetScheduler(Scheduler scheduler);

    struct TrackSettings {
        engine::Vector3 deviation{};
        float minDis = 0.5f;
        float moveSpeed = 20.0f;
        bool lookAt = false;
    };
    static void trackTarget(engine::GameObject* go, engine::GameObject* goTarget,
                            TrackSettings settings, std::function<void(bool)> callBack);
    struct ThrowSettings {
        float throwHeight = 3.0f;
        float gravity = -9.8f;
    };
    static void throwTarget(engine::GameObject* go, engine::Vector3 targetPoint,
                            ThrowSettings settings, std::function<void()> callBack);

    // --- meshes and angles ------------------------------------------------------------------
    static std::shared_ptr<engine::Mesh> DrawSectorMesh(float radius, float fillPercent,
                                                        int segements);
    static std::shared_ptr<engine::Mesh> DrawRingMesh(float radius, float ringWidth, int segements);
    static std::shared_ptr<engine::Mesh> DrawRectangleMesh(float length, float width);
    static float getVector2Angle(engine::Vector2 pt);
    static float getAngle(engine::Vector2 pt1, engine::Vector2 pt2);
    static float angleF2Z(float angle);
    static float getRotaAngle(float angle1, float angle2, float maxChange);

    // --- colour and device ------------------------------------------------------------------
    // "#RRGGBB", "#RRGGBBAA" or one of the sixteen basic HTML colour names (any letter case);
    // white for anything else.
    static engine::Color getHexToRGBA(std::string_view strColor);
    // Rebuilds the shadow projector's command buffer: the ShadowProjector on the child
    // "ShadowProjector" of the object "Scene3D", found on first use and again when the kept one is
    // gone; one warning and nothing else when there is none.
    static void updateShadowBuffer();
    static void Vibration(int type);
    static void RequestPermission(const std::string& permission);
    // The device feedback in use (a RecordingDeviceFeedback until another is installed).
    static IDeviceFeedback& DeviceFeedback();
    static void SetDeviceFeedback(std::shared_ptr<IDeviceFeedback> feedback);

    // The 35 province codes as the checks read them.
    static constexpr std::string_view kProvinces =
        "11x22x35x44x53x12x23x36x45x54x13x31x37x46x61x14x32x41x50x62x15x33x42x51x63x21x34x43x52x"
        "64x65x71x81x82x91";

private:
    static inline std::mutex lockFile;
};

}  // namespace host
