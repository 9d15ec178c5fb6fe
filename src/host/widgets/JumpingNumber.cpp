/*
 * Rolls a number from one value to another by stepping it in a routine and sliding digit texts
 * vertically. Change works out the step size and starts DoJumpNumber, which advances _curNumber
 * and has SetNumber(v, true) roll the cells that differ. Each digit place has two texts, the shown
 * one in _numbers and a spare in _unactiveNumbers, which swap roles at every roll. Start must have
 * succeeded first, since the other methods do nothing until ready_ is set.
 */
#include "host/widgets/JumpingNumber.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/RectTransform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Text.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"

namespace host {
namespace {

engine::RectTransform* RectOf(engine::Text& text) {
    return dynamic_cast<engine::RectTransform*>(text.transform());
}

// Places a cell vertically and keeps its other coordinates. Texts without a RectTransform use the
// local position, and CellY reads from the same source.
void SetCellY(engine::Text& text, float y) {
    if (auto* rect = RectOf(text)) {
        rect->SetAnchoredPosition({rect->anchoredPosition().x, y});
    } else {
        engine::Vector3 p = text.transform()->localPosition();
        text.transform()->SetLocalPosition({p.x, y, p.z});
    }
}

float CellY(engine::Text& text) {
    if (auto* rect = RectOf(text)) return rect->anchoredPosition().y;
    return text.transform()->localPosition().y;
}

// The digit of `digits` (the decimal text read from the end) at position i; "0" beyond it.
std::string DigitAt(const std::string& digits, std::size_t i) {
    // Places past the number show leading zeros: 305 in five cells reads 00305.
    if (i >= digits.size()) return "0";
    return std::string(1, digits[digits.size() - 1 - i]);
}

}  // namespace

void JumpingNumber::Register() {
    engine::ComponentRegistry::Register<JumpingNumber>("JumpingNumber")
        .Field("_numbers", &JumpingNumber::_numbers)
        .Field("_unactiveNumbers", &JumpingNumber::_unactiveNumbers)
        .Field("_duration", &JumpingNumber::_duration)
        .Field("_rollingDuration", &JumpingNumber::_rollingDuration)
        .Field("_delay", &JumpingNumber::_delay);
}

void JumpingNumber::Start() {
    if (_numbers.empty() || _unactiveNumbers.empty() || !_numbers.front()) {
        _l::e("[JumpingNumber] 还未设置Text组件!");
        return;
    }
    ready_ = true;
    if (auto* rect = RectOf(*_numbers.front())) {
        const engine::Rect r = rect->rect();
        _numberSize = {r.width, r.height};
    }
}

void JumpingNumber::SetNumber(int value) {
    // Compared with the target, not the value on show, so repeating the target during a run
    // changes nothing.
    if (value != _toNumber) Change(_curNumber, value);
}

void JumpingNumber::Change(int from, int to) {
    if (!ready_) return;
    if (_isJumping && from == _fromNumber && to == _toNumber) return;
    const bool up = to >= from;
    const bool runningUp = _toNumber >= _fromNumber;
    // A run that is extended in the same direction from its own target keeps its start and current
    // value. While 0 to 100 stands at 40, Change(100, 150) continues from 40 towards 150. In other
    // cases the count restarts at `from`.
    if (!(_isJumping && from == _toNumber && up == runningUp)) {
        _curNumber = from;
        _fromNumber = from;
    }
    _toNumber = to;
    _different = static_cast<float>(to - _fromNumber);
    const float steps = _duration / _rollingDuration;
    // A duration of 0 or less (or no rolling time) would divide by 0 or go the wrong way: the
    // change then takes one step.
    if (std::isfinite(steps) && steps > 0) {
        // With duration 2 and rolling time 0.5 there are 4 steps, so 0 to 10 gives ceil(2.5) = 3
        // and shows 3, 6, 9, 10. The clamp keeps the cast to int in range.
        const double speed = std::ceil(static_cast<double>(_different) / steps);
        _speed = static_cast<int>(std::clamp(speed, -2147483647.0, 2147483647.0));
    } else {
        _speed = static_cast<int>(_different);
    }
    // Going from 3 to 0 in 4 steps gives ceil(-0.75) = 0, which would never arrive. When both ends
    // are equal, -1 is limited to the target and the run ends at its first step.
    if (_speed == 0) _speed = _different > 0 ? 1 : -1;
    SetNumber(_curNumber, false);
    _isJumping = true;
    // Two routines at once would both advance _curNumber.
    if (routine_.valid()) StopRoutine(routine_);
    routine_ = StartRoutine([this]() -> engine::Routine { return DoJumpNumber(); });
}

engine::Routine JumpingNumber::DoJumpNumber() {
    while (true) {
        // Added as long long so that a step near the limits of int cannot overflow before it is
        // limited to the target.
        const long long next = static_cast<long long>(_curNumber) + _speed;
        _curNumber = static_cast<int>(_speed > 0 ? std::min<long long>(next, _toNumber)
                                                 : std::max<long long>(next, _toNumber));
        SetNumber(_curNumber, true);
        if (_curNumber == _toNumber) {
            // The state is cleared before OnComplete, so a handler may call Change without
            // stopping the routine it runs in. The call comes as the last roll begins, not when it
            // has finished.
            _isJumping = false;
            routine_ = {};
            CallSafely("JumpingNumber.OnComplete", OnComplete);
            co_return;
        }
        co_await engine::WaitForSeconds(_rollingDuration);
    }
}

void JumpingNumber::SetNumber(int v, bool isTween) {
    if (!ready_) return;
    const std::string digits = std::to_string(v);
    if (!isTween) {
        for (std::size_t i = 0; i < _numbers.size(); ++i) {
            if (_numbers[i]) _numbers[i]->SetText(DigitAt(digits, i));
        }
        return;
    }
    // Unfinished glides are completed first, as they would go on moving cells that are about to be
    // placed anew.
    for (auto& tween : _tweener) {
        if (tween) tween->Kill(true);
    }
    _tweener.clear();
    const bool up = _speed >= 0;
    const float height = _numberSize.y;
    const std::size_t cells = std::min(_numbers.size(), _unactiveNumbers.size());
    for (std::size_t i = 0; i < cells; ++i) {
        engine::Text* shown = _numbers[i].get();
        engine::Text* spare = _unactiveNumbers[i].get();
        if (shown == nullptr || spare == nullptr) continue;
        spare->SetText(DigitAt(digits, i));
        // Counting up with height 40, the spare rises from -40 to 0 while the shown cell leaves
        // from 0 to 40. Counting down mirrors this.
        SetCellY(*spare, up ? -height : height);
        SetCellY(*shown, 0);
        // An unchanged digit stays still, and its spare waits outside.
        if (spare->text() == shown->text()) continue;
        const float delay = _delay * static_cast<float>(i);
        if (auto out = Glide(*shown, up ? height : -height, delay)) _tweener.push_back(out);
        if (auto in = Glide(*spare, 0, delay)) _tweener.push_back(in);
        // After the swap _numbers again holds the text that ends at 0.
        std::swap(_numbers[i], _unactiveNumbers[i]);
    }
}

std::shared_ptr<engine::Tween> JumpingNumber::Glide(engine::Text& text, float endValue,
                                                    float delay) {
    engine::Text* cell = &text;
    // The delay is taken off the duration so that all cells arrive together: with rolling time 0.5
    // and delay 0.2 the glide lasts 0.3.
    auto tween = std::make_shared<engine::ValueTween<float>>(
        [cell] { return CellY(*cell); }, [cell](const float& y) { SetCellY(*cell, y); }, endValue,
        _rollingDuration - delay);
    tween->SetDelay(delay).SetTarget(engine::Ref<engine::Object>(cell));
    engine::TweenManager::Add(tween);
    return tween;
}

}  // namespace host
