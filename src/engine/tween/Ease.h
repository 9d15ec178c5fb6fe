#pragma once
// Ease: how a tween's progress (0..1 of its time) maps to the progress of its value. The numbers
// are the ones the scripts pass; Unset means the tween library's default (OutQuad).
//
// The formulas are those of the tweeny library (Robert Penner's easing equations). Every ease
// maps 0 to 0 and 1 to 1 exactly; Back and Elastic overshoot in between.

#include <string_view>

namespace engine {

enum class Ease : int {
    Unset = 0,
    Linear = 1,
    InSine = 2,
    OutSine = 3,
    InOutSine = 4,
    InQuad = 5,
    OutQuad = 6,
    InOutQuad = 7,
    InCubic = 8,
    OutCubic = 9,
    InOutCubic = 10,
    InQuart = 11,
    OutQuart = 12,
    InOutQuart = 13,
    InQuint = 14,
    OutQuint = 15,
    InOutQuint = 16,
    InExpo = 17,
    OutExpo = 18,
    InOutExpo = 19,
    InCirc = 20,
    OutCirc = 21,
    InOutCirc = 22,
    InElastic = 23,
    OutElastic = 24,
    InOutElastic = 25,
    InBack = 26,
    OutBack = 27,
    InOutBack = 28,
    InBounce = 29,
    OutBounce = 30,
    InOutBounce = 31,
};

inline constexpr int kEaseCount = 32;
// The ease that Unset stands for.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased progress for progress `t`, clamped to 0..1 first. An unknown value acts as the
// default ease.
float EaseValue(Ease ease, float t);
// "InQuad" and so on; "" for a value outside the enumeration.
std::string_view EaseName(Ease ease);
// True for a number of the enumeration.
bool IsEase(int value);

}  // namespace engine
