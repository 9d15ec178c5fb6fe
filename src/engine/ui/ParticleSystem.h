#pragma once
// ParticleSystem: the model the widgets drive (no simulation): the start colour, as one colour,
// two colours or a gradient, and the playing state. Play(withChildren) also plays the systems
// on the objects below.
//
// NOT thread safe: main thread only.

#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"

namespace engine {

struct GradientColorKey {
    Color color;
    float time = 0;  // 0..1
};
struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

// Colour over 0..1: linear between the keys (sorted by time), held beyond the ends.
class Gradient {
public:
    std::vector<GradientColorKey> colorKeys{{Color::White(), 0}, {Color::White(), 1}};
    std::vector<GradientAlphaKey> alphaKeys{{1, 0}, {1, 1}};
    Color Evaluate(float time) const;
};

struct MinMaxGradient {
    enum class Mode { Color = 0, Gradient = 1, TwoColors = 2 };
    Mode mode = Mode::Color;
    Color color = Color::White();  // Color; colorMax of TwoColors
    Color colorMin = Color::White();
    Gradient gradient;
    MinMaxGradient() = default;
    MinMaxGradient(Color c) : color(c) {}
    MinMaxGradient(Gradient g) : mode(Mode::Gradient), gradient(std::move(g)) {}
};

class ParticleSystem : public Component {
public:
    const MinMaxGradient& startColor() const { return startColor_; }
    // NaN or infinite colours are refused with a warning.
    void SetStartColor(MinMaxGradient color);
    bool playOnAwake = true;
    bool loop = true;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);
    bool isPlaying() const { return playing_ && isActiveAndEnabled(); }
    // Play calls since creation.
    int playCount() const { return plays_; }

protected:
    void Start() override;

private:
    MinMaxGradient startColor_;
    bool playing_ = false;
    int plays_ = 0;
};

}  // namespace engine
