#pragma once
// JumpingNumber: a number shown as a row of single-digit texts that roll like an odometer.
//
// `_numbers` are the visible cells (index 0 the ones digit), `_unactiveNumbers` one spare cell
// per digit that rolls the new digit in. Change(from, to) steps the shown number by `_speed`
// every `_rollingDuration` game seconds (the first step at once) until it reaches the target,
// then calls OnComplete. Each step shows the number rolling: a changed digit's cell slides one
// cell height out (up when counting up, down when counting down) while its spare slides in,
// later for higher digits by `_delay` per position.
//
// When the component starts, empty cell lists log the error "[JumpingNumber] 还未设置Text组件!"
// and leave it inert. A `duration` of 0 or less makes a change jump in one step.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class Text;
}

namespace host {

class JumpingNumber : public engine::Component {
public:
    std::vector<engine::Ref<engine::Text>> _numbers;
    std::vector<engine::Ref<engine::Text>> _unactiveNumbers;
    float _duration = 1.5f;
    float _rollingDuration = 0.05f;
    int _speed = 0;
    float _delay = 0.008f;
    engine::Vector2 _numberSize{};
    int _curNumber = 0;
    int _fromNumber = 0;
    int _toNumber = 0;
    std::vector<std::shared_ptr<engine::Tween>> _tweener;
    bool _isJumping = false;
    std::function<void()> OnComplete;
    float _different = 0;

    float duration() const { return _duration; }
    void SetDuration(float value) { _duration = value; }
    float different() const { return _different; }
    // The target of the current (or last) change.
    int number() const { return _toNumber; }
    // Rolls from the number shown to `value` when it differs from the target.
    void SetNumber(int value);

    void Change(int from, int to);
    void SetNumber(int v, bool isTween);
    // The stepping frame routine.
    engine::Routine DoJumpNumber();
    // Tweens the cell's vertical position to `endValue` after `delay` game seconds, over
    // `_rollingDuration` − `delay`.
    std::shared_ptr<engine::Tween> Glide(engine::Text& text, float endValue, float delay);

    // False after the missing-cells error (the component does nothing).
    bool ready() const { return ready_; }

    static void Register();

protected:
    void Start() override;

private:
    bool ready_ = false;
    engine::RoutineHandle routine_;
};

}  // namespace host
