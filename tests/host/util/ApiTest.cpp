/*
 * Tests key loading through the data folder and get-or-add of a component. Both tests work on
 * process-wide state, namely folders, key path, cipher key, console logging and the world, so each
 * one cleans up before it ends.
 */
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/scene/World.h"
#include "host/util/API.h"
#include "host/util/CEnc.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"

namespace {

class Marker final : public engine::Component {};

TEST(Api, KeyResourceIsReadFromTheDataFolder) {
    testing_support::TempDir dir;
    engine::PlatformInfo::SetFolders(dir.str() + "data", dir.str() + "data/sa", dir.str() + "w");
    host::FileUtils::Dispose();
    // Saved so the last lines can put it back; the path is static and would otherwise leak into
    // later tests.
    const std::string previous = host::API::KeyResource();
    host::API::SetKeyResource("Resources/k.txt");
    engine::Log::SetConsole(false);
    EXPECT_FALSE(host::API::GetKey());
    dir.Write("data/Resources/k.txt", "0123456789abcdefXYZ");
    // The same call failed before the file existed, so a miss must not be remembered.
    const auto key = host::API::GetKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(std::string(key->begin(), key->end()), "0123456789abcdefXYZ");
    host::CEnc::ClearKey();
    host::CEnc::SetKey(*key);
    EXPECT_EQ(host::CEnc::Key()->at(15), 'f');
    host::CEnc::ClearKey();
    engine::Log::SetConsole(true);
    host::API::SetKeyResource(previous);
    host::FileUtils::Dispose();
}

TEST(Api, AddOrGetComponentAddsOnce) {
    engine::GameObject* object = engine::GameObject::Create("audio");
    Marker* first = host::API::AddOrGetComponent<Marker>(object);
    ASSERT_NE(first, nullptr);
    // Pointer equality shows the second call returned the existing component.
    EXPECT_EQ(host::API::AddOrGetComponent<Marker>(object), first);
    EXPECT_EQ(host::API::AddOrGetComponent<Marker>(nullptr), nullptr);
    engine::World::DestroyAll();
}

}  // namespace
