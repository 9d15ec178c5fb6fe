#pragma once
// API: the key source of the byte cipher, and one component helper.
//
// GetKey reads the built-in key resource "k": a file packaged with the application whose path,
// relative to the application data folder, is a deployment setting handed over with
// SetKeyResource. The start-up scenes pass its bytes to CEnc::SetKey.
//
// SetKeyResource is NOT thread safe (call it at start-up); GetKey is safe from any thread once
// the settings are in place.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"

namespace host {

class API {
public:
    static void SetKeyResource(std::string relativePath);
    static const std::string& KeyResource();
    // The resource's bytes; nothing (after an error log that names the file, not its contents)
    // when no resource is configured or it cannot be read.
    static std::optional<std::vector<std::uint8_t>> GetKey();

    // The object's component of type T, added when it has none; nullptr for a null object.
    // Main thread only.
    template <typename T>
    static T* AddOrGetComponent(engine::GameObject* object) {
        if (!object) return nullptr;
        if (T* existing = object->GetComponent<T>()) return existing;
        return object->AddComponent<T>();
    }
};

}  // namespace host
