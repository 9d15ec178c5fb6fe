#pragma once
// EmojiText: a text that shows small emoji images inline. An emoji is written as "/" and three
// digits: the first digit is the type (1: image, the only known one), the last two the emoji id.
// A valid code (type 1, and bundle loading holds the image at `imgPath` formatted with the id)
// is replaced in the shown text by an invisible "<quad>" placeholder two font sizes wide; after
// the layout has placed it, an image object is laid over it. Invalid codes stay in the text as
// typed.
//
// Settings: `imgPath` (a format text with {0} for the id, e.g. "Assets/Res/Emoji/{0}.png") and
// `abPath` come from the scripts' settings ("_C".Emoji) through the settings source that the
// script layer installs (SetSettingsSource); they are read when a text is set while they are
// still empty, so settings that are missing now are read again next time. An `imgPath` that is
// not a valid format text makes every code invalid (one error line when it is read).
//
// Frames: the mesh build (the engine's, when the text's mesh is rebuilt) finds the placeholder
// quads and records where each image goes; the next Update places the images. A font size
// change parses the text again on the next frame. Only a placeholder that the layout shows (a
// quad with width) counts, so a placeholder in a line cut off by truncation shows no image.
//
// Images: pooled image objects shared by every emoji text (`_imagePoolList`); free ones sit
// under "Canvas/Container/sysContainer/EmojiTextPool/Image" (when that object exists) at
// CacheImage::HIDE_POSITION. Pooled objects destroyed with their parent are dropped from the
// pool.
//
// Failures are reported, not raised. NOT thread safe: main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "host/widgets/ListPool.h"

namespace engine {
class GameObject;
class RectTransform;
class Transform;
}  // namespace engine

namespace host {

enum class TagType { image = 1 };

// One code found in a text.
struct TagData {
    static constexpr float IMAGE_SCALE = 2.0f;

    // A code "/TNN" (the whole match) at font size `size`.
    TagData(std::string_view code, int size);

    TagType Type = TagType::image;
    std::string Id;
    int Length = 0;
    std::string PopulateText;
    engine::Vector3 StartPosition;
    float Width = 0;
    float Height = 0;
    int Size = 0;
    bool Valid = false;
    int _startIndex = 0;
    // The type digit as written (Type holds it; only 1 is a known TagType).
    int typeDigit = 0;

    // Records the placeholder quad's corner (rectangle coordinates from the bottom-left).
    void SetStartPosition(engine::Vector3 position);
};

class CacheItem {
public:
    virtual ~CacheItem() = default;
    bool Used = false;
};

class CacheImage : public CacheItem {
public:
    static const engine::Vector2 HIDE_POSITION;

    // A new image object (Used, under `parent`, shown).
    explicit CacheImage(engine::Transform* parent);
    // Hands the pooled object to `parent`.
    void InitFromPool(engine::Transform* parent);
    // Moves the object under the pool parent (when there is one) and out of sight.
    void Hide();
    bool alive() const { return Go.alive() && Image.alive(); }

    engine::Ref<engine::GameObject> Go;
    engine::Ref<engine::RectTransform> RectTrans;
    engine::Ref<engine::Image> Image;

    // The parent of hidden items, looked up on first use; tests reset it.
    static engine::Ref<engine::Transform> _poolTransform;
    static engine::Transform* PoolTransform();
};

class EmojiText : public engine::Text {
public:
    // Reads one field ("imgPath", "abPath") of the scripts' emoji settings; "" when missing.
    using SettingsSource = std::function<std::string(std::string_view field)>;
    static void SetSettingsSource(SettingsSource source);

    // Parses and shows a text with codes (see above).
    void SetText(std::string value);
    // The text as last set, with its codes.
    const std::string& getRealText() const { return _lastText; }

    bool _dirty = false;
    std::string _lastText;
    int _lastSize = -1;
    std::unique_ptr<std::vector<std::shared_ptr<CacheImage>>> _showImageList;
    std::map<int, TagData> _tagDict;
    engine::Vector2 _zero{0, 0};
    engine::UIVertex m_TempVerts[4];

    static std::vector<std::shared_ptr<CacheImage>> _imagePoolList;
    static constexpr const char* _regex = "/[0-9]{3}";
    static std::string abPath;
    static std::string imgPath;
    static const engine::Vector2 _one;

    // The shown text for `source` at the current font size; fills `_tagDict`.
    std::string Parse(const std::string& source);
    // The image path of an emoji id; "" when `imgPath` is empty or not a valid format text.
    static std::string ImagePath(const std::string& id);
    // Forgets the settings and the shared pool (tests; a restart of the scripts).
    static void ResetShared();

    EmojiText();
    EmojiText(const EmojiText& other);

protected:
    void OnPopulateMesh(engine::Mesh& mesh) override;
    void Update() override;
    void OnDestroy() override;

private:
    static void ReadSettings();
    void PlaceImages();
    std::shared_ptr<CacheImage> TakeImage();
    void ReleaseShown();
};

}  // namespace host
