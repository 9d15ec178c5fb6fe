/*
 * Replaces emoji codes in a text with quad tags and lays pooled image objects over the quads.
 * SetText runs Parse, which keys each accepted tag in `_tagDict` by its character index in the
 * shown text. OnPopulateMesh looks up the same index as a quad number, records the position and
 * sets `_dirty`; a later Update then calls PlaceImages. The two indices must agree, or images land
 * on the wrong characters. The image pool and the settings are static, so every EmojiText shares
 * them, and an image's `Used` flag tells whether some text holds it.
 */
#include "host/widgets/EmojiText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"

namespace host {
namespace {

EmojiText::SettingsSource& SettingsHook() {
    static EmojiText::SettingsSource source;
    return source;
}

// Whether `imgPath` formats; checked once per value read.
bool& ImgPathValid() {
    static bool valid = true;
    return valid;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Characters as the text layout counts them (code points; every byte of a bad sequence is one).
int CharacterCount(const std::string& text) {
    // Keys have to be counted in characters, not bytes: "é" takes two bytes but one layout
    // position, so a code right behind it gets key 1.
    return static_cast<int>(engine::DecodeUtf8(text).size());
}

}  // namespace

// --- TagData ----------------------------------------------------------------------------------

TagData::TagData(std::string_view code, int size)
    : Id(code.substr(2, 2)),
      PopulateText(fmt::format("<quad Size={0} Width={1}>", size, "2")),
      Width(static_cast<float>(size) * IMAGE_SCALE),
      Height(static_cast<float>(size) * IMAGE_SCALE),
      Size(size),
      typeDigit(code[1] - '0') {
    Type = static_cast<TagType>(typeDigit);
    // Counted in bytes: at font size 20 the tag is "<quad Size=20 Width=2>", so Length is 22.
    Length = static_cast<int>(PopulateText.size());
}

void TagData::SetStartPosition(engine::Vector3 position) {
    // Lowers the image by half of what it exceeds the font size, plus 2. At size 20 the height is
    // 40, so y drops by (40 - 20) * 0.5 + 2 = 12.
    position.y -= (Height - static_cast<float>(Size)) * 0.5f + 2;
    StartPosition = position;
}

// --- CacheImage -------------------------------------------------------------------------------

const engine::Vector2 CacheImage::HIDE_POSITION{-10000, -10000};
engine::Ref<engine::Transform> CacheImage::_poolTransform;

// A failed search stores nothing, so the look-up is repeated on the next call until the pool
// object exists.
engine::Transform* CacheImage::PoolTransform() {
    if (!_poolTransform) {
        if (auto* go =
                engine::GameObject::Find("Canvas/Container/sysContainer/EmojiTextPool/Image"))
            _poolTransform = go->transform();
    }
    return _poolTransform.get();
}

CacheImage::CacheImage(engine::Transform* parent) {
    engine::GameObject* go = engine::GameObject::CreateUi("EmojiImage");
    Go = go;
    engine::RectTransform* rect = go->EnsureRectTransform();
    RectTrans = rect;
    // With anchors and pivot at zero, the anchored position runs from the parent's bottom-left
    // corner to the image's own. OnPopulateMesh records its positions in that same system.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({0, 0});
    rect->SetPivot({0, 0});
    auto* image = go->AddComponent<engine::Image>();
    image->SetRaycastTarget(false);
    Image = image;
    InitFromPool(parent);
}

void CacheImage::InitFromPool(engine::Transform* parent) {
    Used = true;
    if (auto* go = Go.get()) {
        go->transform()->SetParent(parent, false);
        go->SetActive(true);
    }
}

// Leaves `Used` as it is and keeps the object active; only the far-off position hides it. Without
// a pool parent the object stays under its last text. The next PlaceImages that takes it sets a
// new position.
void CacheImage::Hide() {
    engine::GameObject* go = Go.get();
    if (go == nullptr) return;
    if (engine::Transform* pool = PoolTransform()) go->transform()->SetParent(pool, false);
    if (auto* rect = RectTrans.get()) rect->SetAnchoredPosition(HIDE_POSITION);
}

// --- EmojiText --------------------------------------------------------------------------------

std::vector<std::shared_ptr<CacheImage>> EmojiText::_imagePoolList;
std::string EmojiText::abPath;
std::string EmojiText::imgPath;
const engine::Vector2 EmojiText::_one{1, 1};

EmojiText::EmojiText() : _showImageList(widgets::ListPool<std::shared_ptr<CacheImage>>::Get()) {}

// A copy (Instantiate) has the original's text and shows its own images.
EmojiText::EmojiText(const EmojiText& other)
    : engine::Text(other),
      _lastText(other._lastText),
      _lastSize(other._lastSize),
      _showImageList(widgets::ListPool<std::shared_ptr<CacheImage>>::Get()),
      _tagDict(other._tagDict) {}

// Values already read stay in force under a new source; ResetShared has to clear them before they
// are read again.
void EmojiText::SetSettingsSource(SettingsSource source) {
    SettingsHook() = std::move(source);
}

void EmojiText::ResetShared() {
    imgPath.clear();
    abPath.clear();
    ImgPathValid() = true;
    // Texts that still show images keep them through their own `_showImageList`; the pool only
    // gives up its share.
    _imagePoolList.clear();
    CacheImage::_poolTransform = nullptr;
}

void EmojiText::ReadSettings() {
    if (!SettingsHook()) return;
    if (imgPath.empty()) {
        imgPath = SettingsHook()("imgPath");
        if (!imgPath.empty()) {
            // Trial run with a two-digit id, so that a bad format such as "{1}", which has no
            // matching argument, is caught here and not at each code of each text.
            try {
                (void)fmt::format(fmt::runtime(imgPath), "00");
                ImgPathValid() = true;
            } catch (const std::exception& ex) {
                // The bad value stays in `imgPath`, which is therefore not empty and is not read
                // again before ResetShared.
                ImgPathValid() = false;
                _l::e("EmojiText: imgPath \"{0}\" is not a valid format text: {1}", imgPath,
                      ex.what());
            }
        }
    }
    if (abPath.empty()) abPath = SettingsHook()("abPath");
}

std::string EmojiText::ImagePath(const std::string& id) {
    if (imgPath.empty() || !ImgPathValid()) return {};
    try {
        return fmt::format(fmt::runtime(imgPath), id);
    } catch (const std::exception&) {
        return {};
    }
}

// The settings must be read before Parse, which needs `imgPath` to accept a code. Clearing
// `_dirty` keeps Update from placing images by positions that belong to the previous text; the
// next mesh build sets it again.
void EmojiText::SetText(std::string value) {
    ReadSettings();
    _lastText = std::move(value);
    _lastSize = fontSize();
    _dirty = false;
    engine::Text::SetText(Parse(_lastText));
}

// Builds the output from the spans between accepted codes. "Hi/105/106" at font size 20, with both
// images present, gives keys 2 and 24: the second counts "Hi" and the 22 characters of the first
// tag, because tag characters occupy layout positions too.
std::string EmojiText::Parse(const std::string& source) {
    _tagDict.clear();
    std::string output;
    std::size_t copied = 0;  // the end of the previous valid match
    bool anyValid = false;
    // The bound keeps `source[at + 3]` inside the text; a text of fewer than four bytes never
    // enters the loop.
    for (std::size_t at = 0; at + 4 <= source.size();) {
        if (source[at] != '/' || !IsDigit(source[at + 1]) || !IsDigit(source[at + 2]) ||
            !IsDigit(source[at + 3])) {
            ++at;
            continue;
        }
        const std::string_view code(source.data() + at, 4);
        const std::size_t end = at + 4;
        if (code[1] == '1') {
            TagData tag(code, fontSize());
            const std::string path = ImagePath(tag.Id);
            if (!path.empty() && ResourceMgr::Instance().isExistImg(path)) {
                // The span starts at the end of the last accepted code, so rejected codes in
                // between are copied as typed.
                output.append(source, copied, at - copied);
                // Must be counted before the tag is appended, since the key is the index of the
                // tag's first character.
                const int key = CharacterCount(output);
                tag._startIndex = key;
                output += tag.PopulateText;
                _tagDict.emplace(key, std::move(tag));
                copied = end;
                anyValid = true;
            }
        }
        // Accepted or not, the whole code is skipped. Its digits cannot begin another code, as
        // that needs a "/".
        at = end;
    }
    if (!anyValid) return source;
    output.append(source, copied, std::string::npos);
    return output;
}

void EmojiText::OnPopulateMesh(engine::Mesh& mesh) {
    const engine::TextLayout& layout = cachedTextGenerator();
    if (!layout.face) return;
    // Tags start as not shown, so one whose quad is missing or has no width in this build gets no
    // image.
    for (auto& [key, tag] : _tagDict)
        tag.Valid = false;
    const engine::Rect rect = GetPixelAdjustedRect();
    engine::Vector2 pivot{0.5f, 0.5f};
    if (auto* rt = dynamic_cast<engine::RectTransform*>(transform())) pivot = rt->pivot();
    // Vertex positions are relative to the pivot; these offsets move the origin to the bottom-left
    // corner. With width 200 and pivot 0.5, x = -100 becomes 0.
    const float widthOffset = rect.width * pivot.x, heightOffset = rect.height * pivot.y;
    // The last counted character is left out. With a count of 0 this is -1 and the loop does not
    // run.
    const int quads = layout.characterCount() - 1;
    for (int i = 0; i < quads; ++i) {
        // Works on a copy, because the layout is constant here and the texture coordinates may be
        // changed below.
        for (int k = 0; k < 4; ++k)
            m_TempVerts[k] = layout.verts[static_cast<std::size_t>(i) * 4 + k];
        auto found = _tagDict.find(i);
        // Only a placeholder the layout shows counts: a hidden line collapses it to a point.
        if (found != _tagDict.end() && m_TempVerts[2].position.x > m_TempVerts[0].position.x) {
            TagData& tag = found->second;
            tag.Valid = true;
            float minX = m_TempVerts[0].position.x, minY = m_TempVerts[0].position.y;
            for (engine::UIVertex& v : m_TempVerts) {
                // All four corners sample one texture point, so no glyph picture appears in the
                // placeholder.
                v.uv0 = _zero;
                minX = std::min(minX, v.position.x);
                minY = std::min(minY, v.position.y);
            }
            tag.SetStartPosition({widthOffset + minX, heightOffset + minY, 0});
        }
        mesh.AddQuad(m_TempVerts);
    }
    _dirty = true;
}

void EmojiText::Update() {
    if (!cachedTextGenerator().face) return;
    // -1 means SetText has not run yet. The size is baked into the tags and image dimensions, so a
    // change needs a new parse, and placing has to wait for the mesh built from it.
    if (_lastSize != -1 && _lastSize != fontSize()) {
        SetText(_lastText);
        return;
    }
    if (!_dirty) return;
    _dirty = false;
    PlaceImages();
}

std::shared_ptr<CacheImage> EmojiText::TakeImage() {
    // Dropping dead entries first means the search below can only hand out an image whose objects
    // still exist.
    std::erase_if(_imagePoolList, [](const auto& item) { return !item->alive(); });
    for (auto it = _imagePoolList.rbegin(); it != _imagePoolList.rend(); ++it) {
        if (!(*it)->Used) {
            (*it)->InitFromPool(transform());
            return *it;
        }
    }
    auto created = std::make_shared<CacheImage>(transform());
    // The pool lists images in use as well as free ones; the constructor has already set `Used`,
    // so no other text can take this one.
    _imagePoolList.push_back(created);
    return created;
}

// Only clears the flags. Hiding is left to PlaceImages, so an image taken again in the same pass
// is not sent to the pool parent first.
void EmojiText::ReleaseShown() {
    if (!_showImageList) return;
    for (const auto& image : *_showImageList)
        image->Used = false;
    _showImageList->clear();
}

void EmojiText::PlaceImages() {
    // Releasing before taking lets this text reuse the images it showed a moment ago.
    ReleaseShown();
    for (const auto& [key, tag] : _tagDict) {
        if (!tag.Valid || tag.Type != TagType::image) continue;
        std::shared_ptr<CacheImage> image = TakeImage();
        _showImageList->push_back(image);
        if (auto* graphic = image->Image.get())
            graphic->SetSprite(ResourceMgr::Instance().LoadSprite(ImagePath(tag.Id)));
        if (auto* rect = image->RectTrans.get()) {
            rect->SetSizeDelta({tag.Width, tag.Height});
            rect->SetAnchoredPosition({tag.StartPosition.x, tag.StartPosition.y});
        }
    }
    // Covers the whole shared pool, so images left by destroyed texts, which OnDestroy merely
    // marks as free, are hidden here too.
    for (const auto& image : _imagePoolList) {
        if (!image->Used) image->Hide();
    }
}

void EmojiText::OnDestroy() {
    // Has to come before the list is moved away, as it is the only record of which images this
    // text holds.
    ReleaseShown();
    widgets::ListPool<std::shared_ptr<CacheImage>>::Release(std::move(_showImageList));
}

}  // namespace host
