#pragma once
// AnimationCurve: a curve of keys (time, value, in- and out-tangent) evaluated as cubic Hermite
// segments between neighbouring keys. Before the first key it holds the first value, after the
// last the last value; with no keys it is 0. Keys are kept sorted by time (AddKey inserts in
// place). A tween may use a curve as its ease (progress 0..1 on the time axis).
//
// NOT thread safe: main thread only.

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Inserts the key in time order; returns its index. A key at a time that already has one
    // replaces it.
    int AddKey(Keyframe key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    // Replaces key `index` (its time may move it); false when out of range.
    bool MoveKey(int index, Keyframe key);
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }

    float Evaluate(float time) const;

private:
    std::vector<Keyframe> keys_;
};

}  // namespace engine
