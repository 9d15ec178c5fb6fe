#pragma once
// Image: a sprite tinted by the colour; a Filled image shows fillAmount (0..1) of it.

#include <memory>

#include "engine/asset/Asset.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };

    const std::shared_ptr<const Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<const Sprite> sprite) {
        sprite_ = std::move(sprite);
        SetVerticesDirty();
    }
    // Clamped to 0..1.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount) {
        fillAmount_ = amount < 0 ? 0 : (amount > 1 ? 1 : amount);
        SetVerticesDirty();
    }
    Type type() const { return type_; }
    void SetType(Type type) {
        type_ = type;
        SetVerticesDirty();
    }

private:
    std::shared_ptr<const Sprite> sprite_;
    float fillAmount_ = 1;
    Type type_ = Type::Simple;
};

}  // namespace engine
