#pragma once
// Registers the interface components with the component registry so that scene and template
// documents can use them. Idempotent; the App calls it at start. The fields of each type are
// listed where it is registered (GraphicComponents.cpp, ToolkitComponents.cpp).

namespace engine {

void RegisterUiComponents();
// The toolkit's own part (canvases, events, controls, layout, cameras; ToolkitComponents.cpp).
void RegisterToolkitComponents();

}  // namespace engine
