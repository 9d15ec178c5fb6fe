#pragma once
// GalleryDirector: the sound of samples/gallery, a project of plain files. It puts the run in the
// loose-file mode (the gallery has no bundles, so the audio manager's clips come from its files
// through the installed loose-file resolver), sets the music volume and starts the looping music
// at start, and plays the effect at each touch that begins, never otherwise.
// With "scripts" on it also starts the gallery's Lua scripts at start: the Lua manager runs the
// main module (Modular/main.lua below the data folder) and its "appInit", which set the
// toolkit's properties on the gallery's objects.
// Fields (scene document): "music" and "effect" (paths below the data folder, such as
// "Audio/music.mp3"), "musicVolume" (0.5), "scripts" (false).

#include <string>

#include "engine/scene/Component.h"

namespace gamehost {

class GalleryDirector : public engine::Component {
public:
    std::string music;
    std::string effect;
    float musicVolume = 0.5f;
    bool scripts = false;

    static void Register();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace gamehost
