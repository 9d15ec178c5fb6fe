#pragma once
// Image: a sprite (nullptr: a plain rectangle of the colour) drawn in one of these kinds:
//   Simple  the sprite stretched over the rectangle (with preserveAspect: fitted inside it,
//           keeping the sprite's proportions, placed by the pivot);
//   Sliced  nine-slice by the sprite's borders: corners at their size, edges stretched along
//           one axis, the centre both ways (fillCenter off leaves the centre out); borders
//           shrink proportionally when the rectangle is smaller than they are;
//   Tiled   the sprite's borders kept as for Sliced, the centre and the edges repeated at the
//           sprite's size in units (the last tile of a row or column cut short); without
//           borders the whole sprite repeats; a rectangle that would need more tiles than
//           kMaxTiles gets fewer, larger ones;
//   Filled  a part of the sprite: Horizontal (origin 0 left, 1 right), Vertical (0 bottom,
//           1 top), Radial90 (origin 0..3: bottom-left, top-left, top-right, bottom-right
//           corner), Radial180 (0..3: bottom, left, top, right edge) or Radial360 (0..3:
//           starting at the bottom, right, top, left), clockwise or not, fillAmount 0..1.
// Units: a sprite's pixels per unit over the canvas's reference pixels per unit (100 and 100:
// one sprite pixel is one unit); SetNativeSize sizes the rectangle to the sprite.
//
// As a layout element (priority 0): minimum 0; preferred the sprite's size in units (Sliced and
// Tiled: its borders' size); no flexible size; 0 without a sprite. Changing the sprite or the
// kind marks the layout for a rebuild.
//
// Setters refuse non-finite numbers with a warning. NOT thread safe: main thread only.

#include <memory>

#include "engine/asset/Asset.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {

class Image : public Graphic, public ILayoutElement {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    // The most tiles a Tiled image draws (the centre and the edges together).
    static constexpr int kMaxTiles = 4096;
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    const std::shared_ptr<const Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<const Sprite> sprite) {
        sprite_ = std::move(sprite);
        SetVerticesDirty();
        SetLayoutDirty();
    }
    Type type() const { return type_; }
    void SetType(Type type) {
        type_ = type;
        SetVerticesDirty();
        SetLayoutDirty();
    }
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod method) {
        fillMethod_ = method;
        SetVerticesDirty();
    }
    // Clamped to 0..1.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    int fillOrigin() const { return fillOrigin_; }
    // 0..3 (see above); other values are taken modulo 4.
    void SetFillOrigin(int origin) {
        fillOrigin_ = ((origin % 4) + 4) % 4;
        SetVerticesDirty();
    }
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool clockwise) {
        fillClockwise_ = clockwise;
        SetVerticesDirty();
    }
    bool fillCenter() const { return fillCenter_; }
    void SetFillCenter(bool fill) {
        fillCenter_ = fill;
        SetVerticesDirty();
    }
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool preserve) {
        preserveAspect_ = preserve;
        SetVerticesDirty();
    }

    // Sprite pixels per unit of the canvas (see above); 1 without a sprite.
    float pixelsPerUnit() const;
    // Sizes the rectangle to the sprite's size in units (nothing without a sprite).
    void SetNativeSize();

    float minWidth() const override { return 0; }
    float preferredWidth() const override { return PreferredSize(0); }
    float minHeight() const override { return 0; }
    float preferredHeight() const override { return PreferredSize(1); }

    std::shared_ptr<const Texture2D> mainTexture() const override {
        return sprite_ ? sprite_->texture : nullptr;
    }

protected:
    void OnPopulateMesh(Mesh& mesh) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    float PreferredSize(int axis) const;
    void PopulateSlicedOrTiled(Mesh& mesh, bool tiled) const;
    std::shared_ptr<const Sprite> sprite_;
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    bool fillCenter_ = true;
    bool preserveAspect_ = false;
};

// RawImage: a texture (nullptr: white) drawn over the rectangle with a texture rectangle
// (uvRect, in 0..1 of the texture; default all of it).
class RawImage : public Graphic {
public:
    const std::shared_ptr<const Texture2D>& texture() const { return texture_; }
    void SetTexture(std::shared_ptr<const Texture2D> texture) {
        texture_ = std::move(texture);
        SetVerticesDirty();
    }
    Rect uvRect() const { return uvRect_; }
    // Non-finite values are refused with a warning.
    void SetUvRect(Rect rect);
    std::shared_ptr<const Texture2D> mainTexture() const override { return texture_; }

protected:
    void OnPopulateMesh(Mesh& mesh) override;

private:
    std::shared_ptr<const Texture2D> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
