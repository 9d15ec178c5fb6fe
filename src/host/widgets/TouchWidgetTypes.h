#pragma once
// Registers the touch, drag and paging widgets (TouchEventListener, RockerEventListener, UIDrag,
// UIDropDown, PageView) and the small behaviours and relays (Rotate ... QRCodeMaker) with the
// component registry, with their fields, so that scene and template documents can carry them.
// Idempotent; main thread, at start-up.

namespace host {

void RegisterTouchWidgets();
void RegisterBehaviourWidgets();

}  // namespace host
