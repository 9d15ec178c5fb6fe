/*
 * Switches two referenced widget groups to their dark and grey looks at start, skipping a
 * reference that resolves to nothing.
 */
#include "GalleryEffects.h"

#include "engine/scene/ComponentRegistry.h"

namespace gamehost {

void GalleryEffects::Register() {
    engine::ComponentRegistry::Register<GalleryEffects>("GalleryEffects")
        .Field("dark", &GalleryEffects::dark)
        .Field("grey", &GalleryEffects::grey);
}

void GalleryEffects::Start() {
    if (host::UIGroupDark* group = dark.get()) group->SetGroupDark();
    if (host::UIGroupGrey* group = grey.get()) group->SetGroupGrey();
}

}  // namespace gamehost
