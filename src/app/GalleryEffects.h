#pragma once
// GalleryEffects: shows the dark and grey groups of samples/gallery in their changed state: at
// start it sets the group of "dark" dark and the group of "grey" grey (the scripts of a game
// would do it behind a dialog or on a disabled button).
// Fields (scene document): "dark" and "grey" (references to the groups' objects).

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "host/widgets/UIGroupDark.h"
#include "host/widgets/UIGroupGrey.h"

namespace gamehost {

class GalleryEffects : public engine::Component {
public:
    engine::Ref<host::UIGroupDark> dark;
    engine::Ref<host::UIGroupGrey> grey;

    static void Register();

protected:
    void Start() override;
};

}  // namespace gamehost
