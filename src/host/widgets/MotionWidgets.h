#pragma once
// Registers the component types of the motion widgets (GameObjectShake, GravityAnimation,
// JumpingNumber) with the component registry, so that scene and template documents and
// AddComponent by name can create them. Safe to call more than once.

namespace host {

void RegisterMotionWidgets();

}  // namespace host
