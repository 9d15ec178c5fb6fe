/*
 * Puts both halves of the interface registration, graphics first, then toolkit, behind one call.
 */
#include "engine/ui/UiComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/GraphicComponents.h"

namespace engine {

void RegisterUiComponents() {
    RegisterGraphicComponents();
    RegisterToolkitComponents();
}

}  // namespace engine
