/*
 * Writes bundles, which are zip archives behind a 32-byte prefix, with BundleWriter and reads them
 * back with AssetBundle from files, from memory and through asynchronous requests. The fixture
 * writes one bundle of known entries before each of its tests; the tests of damage, sizes and
 * archive endings make their own bytes. A load goes from a name to an entry and on to a decoded
 * asset, which later loads share. Asynchronous requests must be polled until done, and their
 * errors and scene announcements appear on the polling thread. Scenes are announced to the static
 * SceneManager, whose state outlives a test.
 */
#include "engine/bundle/AssetBundle.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/asset/AssetSamples.h"
#include "engine/base/Log.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/scene/SceneManager.h"
#include "support/TempDir.h"

namespace engine {
namespace {

using namespace asset_samples;

// A bundle file holding one asset of every type, written at offset 32.
class BundleFixture : public ::testing::Test {
protected:
    // The tests depend on the number and order of these entries: three of them expect 12 names,
    // and the listing is expected to begin with the panel. An entry added here changes those
    // counts.
    void SetUp() override {
        BundleWriter writer;
        writer.Add("Assets/Res/UI/Panel.prefab.json", R"({"objects": [{"name": "Panel"}]})");
        writer.Add("Assets/Res/UI/Icon.png", Png(4, 2));
        writer.Add("Assets/Res/UI/photo.jpg", Jpg(8, 8));
        // The atlas names its texture by file name alone, and the sub-asset test expects that to
        // lead to the same texture object as loading "icon".
        writer.Add("Assets/Res/UI/ui.atlas.json", R"({"texture": "Icon.png",
            "sprites": [{"name": "a", "rect": [0, 0, 2, 2]}, {"name": "b", "rect": [2, 0, 2, 2]}]})");
        writer.Add("Assets/Res/Sound/click.wav", Wav16({100, -100, 200}));
        writer.Add("Assets/Res/Sound/tone.ogg", Ogg());
        writer.Add("Assets/Res/Anim/run.anim.json", R"({"length": 2, "loop": true})");
        writer.Add(
            "Assets/Res/Anim/hero.model.json",
            R"({"clips": [{"name": "idle", "length": 1}, {"name": "jump", "length": 0.5}]})");
        // The length is given because the literal holds zero bytes; without it the string would
        // end after the first byte.
        writer.Add("Assets/Res/Lua/scripts.bytes", std::string("\x01\x00\x00\x00", 4));
        writer.Add("Assets/Res/Config/notes.txt", "hello");
        writer.Add("Assets/Scenes/LoginScene.scene.json", R"({"objects": []})");
        // The entry itself is stored intact and only its JSON is broken, so the bundle opens and
        // just this one load fails.
        writer.Add("Assets/Res/Broken/bad.prefab.json", "{ not json");
        path = (dir / "ui.abc").string();
        std::string error;
        // A fatal failure in SetUp keeps the test body from running without a bundle.
        ASSERT_TRUE(writer.WriteFile(path, &error)) << error;
    }

    testing_support::TempDir dir;
    std::string path;
};

TEST_F(BundleFixture, OpensAtOffset32AndListsLowerCaseNames) {
    const auto bundle = AssetBundle::LoadFromFile(path, AssetBundle::kPrefixSize);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "ui.abc");
    const auto names = bundle->GetAllAssetNames();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[0], "assets/res/ui/panel.prefab.json");
    // Asset names are listed in lower case, but scene paths keep the case they were written with.
    EXPECT_EQ(bundle->GetAllScenePaths(),
              std::vector<std::string>{"Assets/Scenes/LoginScene.scene.json"});
    // A name may be the full path, the file name or the file name without its extensions, in any
    // case.
    EXPECT_TRUE(bundle->Contains("ASSETS/RES/UI/PANEL.PREFAB.JSON"));
    EXPECT_TRUE(bundle->Contains("panel.prefab.json"));
    EXPECT_TRUE(bundle->Contains("Panel"));
    EXPECT_FALSE(bundle->Contains("assets/res/ui/missing.png"));
}

TEST_F(BundleFixture, LoadsEveryAssetType) {
    const auto bundle = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(bundle);
    const auto prefab = bundle->LoadAsset<TemplateAsset>("assets/res/ui/panel.prefab.json");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->name(), "Panel");
    EXPECT_EQ(prefab->document["objects"][0]["name"], "Panel");

    const auto texture = bundle->LoadAsset<Texture2D>("icon");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 4);
    EXPECT_EQ(texture->height, 2);
    // The same PNG entry serves as a texture and as a sprite. The sprite wraps the shared texture
    // and covers all of it.
    const auto sprite = bundle->LoadAsset<Sprite>("Assets/Res/UI/Icon.png");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture, texture);  // the same decoded texture
    EXPECT_EQ(sprite->rect, (Rect{0, 0, 4, 2}));
    EXPECT_TRUE(bundle->LoadAsset<Texture2D>("photo.jpg"));

    const auto wav = bundle->LoadAsset<AudioClip>("click");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->frameCount(), 3u);
    const auto ogg = bundle->LoadAsset<AudioClip>("tone.ogg");
    ASSERT_TRUE(ogg);
    EXPECT_EQ(ogg->channels, 2);

    const auto clip = bundle->LoadAsset<AnimationClip>("run");
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->loop);
    const auto bytes = bundle->LoadAsset<TextAsset>("scripts.bytes");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->bytes(), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("notes")->text(), "hello");
    const auto scene = bundle->LoadAsset<SceneAsset>("loginscene");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->name(), "LoginScene");

    EXPECT_EQ(bundle->LoadAsset<TemplateAsset>("panel"), prefab) << "loads share one object";
    // Asking for the base type accepts whatever type the entry has and still gives the shared
    // object.
    EXPECT_EQ(bundle->LoadAsset<Asset>("panel"), prefab);
}

TEST_F(BundleFixture, LoadsSubAssetsOfModelsAndImages) {
    const auto bundle = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(bundle);
    const auto sprites = bundle->LoadAssetWithSubAssets<Sprite>("ui.atlas.json");
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[1]->name(), "b");
    // Both ways of reaching the texture, through the atlas and by name, have to end at one object.
    EXPECT_EQ(sprites[1]->texture, bundle->LoadAsset<Texture2D>("icon"));

    const auto clips = bundle->LoadAssetWithSubAssets<AnimationClip>("hero");
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]->name(), "idle");
    // Asked for as plain assets, the model itself comes first and its two clips follow, which
    // makes three.
    const auto all = bundle->LoadAssetWithSubAssets<Asset>("hero");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->type(), AssetType::Model);

    // An image without an atlas yields a single sprite over its whole width.
    const auto imageSprites = bundle->LoadAssetWithSubAssets<Sprite>("icon.png");
    ASSERT_EQ(imageSprites.size(), 1u);
    EXPECT_EQ(imageSprites[0]->rect.width, 4);
}

TEST_F(BundleFixture, MissingWrongTypeAndDamagedAssetsFailWithAnError) {
    const auto bundle = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(bundle);
    // The capture starts after the bundle has opened, so it holds only what the loads below
    // report.
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset<Texture2D>("assets/res/ui/nothing.png"));
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "nothing.png"));
    EXPECT_FALSE(bundle->LoadAsset<AudioClip>("panel"));
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "expected audio clip, found template"));
    EXPECT_FALSE(bundle->LoadAsset<TemplateAsset>("bad"));
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "damaged JSON"));
    // A load of sub-assets reports failure by an empty list, as there is no single pointer to be
    // null.
    EXPECT_TRUE(bundle->LoadAssetWithSubAssets<Sprite>("bad").empty());
    // The bundle keeps working after a damaged asset.
    EXPECT_TRUE(bundle->LoadAsset<TemplateAsset>("panel"));
}

TEST_F(BundleFixture, DamagedBundleFilesFailCleanly) {
    std::ifstream in(path, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string flipped = good;
    // Damage the central directory near the end (signature of the end record included).
    for (std::size_t i = flipped.size() - 40; i < flipped.size(); ++i)
        flipped[i] ^= 0x5a;
    struct Case {
        const char* label;
        std::string bytes;
        std::uint64_t offset;
    };
    // The first three cases damage the bytes. The next three keep them whole and vary only the
    // offset, so they show that the archive must begin exactly there: even one byte early, at 31,
    // is refused.
    const Case cases[] = {
        {"not a zip", std::string(200, 'x'), 32},
        {"truncated", good.substr(0, good.size() / 2), 32},
        {"damaged directory", flipped, 32},
        {"offset 0", good, 0},
        {"offset 31", good, 31},
        {"offset past the end", good, good.size() + 10},
        {"empty file", "", 32},
    };
    for (const Case& c : cases) {
        const std::string file = (dir / "damaged.abc").string();
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // out and closed before it is opened below.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        // A new capture for each case keeps an error of an earlier case from satisfying this one's
        // check.
        LogCapture log;
        EXPECT_FALSE(AssetBundle::LoadFromFile(file, c.offset)) << c.label;
        EXPECT_TRUE(log.Contains(LogSeverity::Error, "AssetBundle.LoadFromFile")) << c.label;
        EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, c.offset)) << c.label;
    }
    LogCapture log;
    EXPECT_FALSE(AssetBundle::LoadFromFile((dir / "missing.abc").string(), 32));
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "missing.abc"));
}

TEST_F(BundleFixture, DamagedEntryDataFailsItsCrcCheck) {
    // A stored (uncompressed) entry whose bytes are changed after writing: the archive opens,
    // the entry's CRC does not match.
    BundleWriter writer(BundleWriter::Compression::Store);
    writer.Add("assets/a.txt", std::string(64, 'A'));
    writer.Add("assets/b.txt", "fine");
    std::string bytes = *writer.ToBytes();
    // Stored data appears in the archive as it is, so the run of 64 letters can be searched for.
    // The entry names contain only a lower-case "a" and cannot match.
    const auto at = bytes.find(std::string(64, 'A'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 10] = 'B';
    const auto bundle = AssetBundle::LoadFromMemory(bytes, 32, "mem");
    ASSERT_TRUE(bundle);
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("a.txt"));
    // The check is made for each entry as it is read: this one fails while its neighbour below
    // still loads.
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "damaged entry"));
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("b")->text(), "fine");

    // An entry whose headers claim 200 MB that it does not hold fails without a crash.
    std::string lying = *writer.ToBytes();
    // 200 << 20 is 209715200 bytes, for an entry that holds 64.
    const std::uint32_t claimed = 200u << 20;
    for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
        // Finds the first header of each kind, and both belong to a.txt, the entry added first.
        const std::size_t header = lying.find(signature);
        ASSERT_NE(header, std::string::npos);
        // The uncompressed size is 22 bytes into a local header (PK 3 4) and 24 bytes into a
        // central directory header (PK 1 2), so the signature's third byte picks the offset.
        const std::size_t field = header + (signature[2] == 3 ? 22 : 24);
        std::memcpy(lying.data() + field, &claimed, 4);
    }
    const auto liar = AssetBundle::LoadFromMemory(lying, 32, "liar");
    // Refusing the archive and opening it are both accepted; if it opens, the load has to fail.
    if (liar) {
        EXPECT_FALSE(liar->LoadAsset<TextAsset>("a.txt"));
    }
}

TEST_F(BundleFixture, UnloadFalseKeepsLoadedAssetsAlive) {
    auto bundle = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(bundle);
    const auto sprite = bundle->LoadAsset<Sprite>("icon");
    const auto prefab = bundle->LoadAsset<TemplateAsset>("panel");
    ASSERT_TRUE(sprite && prefab);
    // After this the bundle finds nothing by name, but assets already handed out stay usable, even
    // once the bundle object itself is gone.
    bundle->Unload(false);
    EXPECT_FALSE(bundle->Contains("panel"));
    {
        LogCapture log;
        EXPECT_FALSE(bundle->LoadAsset<TemplateAsset>("panel"));
        EXPECT_TRUE(log.Contains(LogSeverity::Error, "unloaded"));
    }
    bundle.reset();
    // The sprite keeps its texture alive, and the texture its pixels: 4 * 2 pixels of 4 bytes, 32
    // in all.
    EXPECT_EQ(sprite->texture->pixels.size(), 4u * 2u * 4u);
    EXPECT_EQ(prefab->document["objects"][0]["name"], "Panel");

    // The same file loads again after unloading.
    const auto again = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->LoadAsset<TemplateAsset>("panel"));
}

// Polls like a frame loop: at most `frames` polls, 1 ms apart.
template <class Request>
bool PollUntilDone(Request& request, std::vector<float>* progress = nullptr, int frames = 5000) {
    // With the default of 5000 polls this gives up after at least 5 seconds, so a request that
    // never ends fails the test and does not hang it.
    for (int frame = 0; frame < frames; ++frame) {
        // Progress is read before isDone, so the last value recorded may still be below 1. A
        // caller that wants the final value reads it after this returns.
        if (progress) progress->push_back(request.progress());
        if (request.isDone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(BundleFixture, AsyncBundleAndAssetLoadsArePolledToDone) {
    const auto open = AssetBundle::LoadFromFileAsync(path, 32);
    std::vector<float> progress;
    ASSERT_TRUE(PollUntilDone(*open, &progress));
    EXPECT_FLOAT_EQ(open->progress(), 1.0f);
    // Progress may stand still between polls but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const auto bundle = open->assetBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetAllAssetNames().size(), 12u);

    const auto request = bundle->LoadAssetAsync<Sprite>("icon");
    ASSERT_TRUE(PollUntilDone(*request));
    ASSERT_TRUE(request->asset<Sprite>());
    EXPECT_EQ(request->asset<Sprite>()->rect.height, 2);
    EXPECT_TRUE(request->error().empty());

    const auto subAssets = bundle->LoadAssetWithSubAssetsAsync<Sprite>("ui.atlas.json");
    ASSERT_TRUE(PollUntilDone(*subAssets));
    ASSERT_EQ(subAssets->allAssets().size(), 2u);
    EXPECT_EQ(subAssets->allAssets()[0]->name(), "a");

    // Many requests at once share decoded assets.
    std::vector<std::shared_ptr<AssetBundleRequest>> requests;
    for (int i = 0; i < 8; ++i)
        requests.push_back(bundle->LoadAssetAsync<AudioClip>("tone"));
    // All eight are started before any is waited for, so their loads may overlap. They must still
    // end with the same clip object.
    for (auto& r : requests)
        ASSERT_TRUE(PollUntilDone(*r));
    for (auto& r : requests)
        EXPECT_EQ(r->asset(), requests[0]->asset());
}

TEST_F(BundleFixture, AsyncFailuresEndWithoutResultAndLogOnTheMainThread) {
    const auto open = AssetBundle::LoadFromFileAsync((dir / "missing.abc").string(), 32);
    // The capture begins after the request was made and still gets the error, because the error is
    // logged on this thread when the request is polled.
    LogCapture log;
    ASSERT_TRUE(PollUntilDone(*open));
    EXPECT_FALSE(open->assetBundle());
    EXPECT_FALSE(open->error().empty());
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "LoadFromFileAsync"));

    const auto bundle = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(bundle);
    const auto damaged = bundle->LoadAssetAsync<TemplateAsset>("bad");
    const auto missing = bundle->LoadAssetAsync<TemplateAsset>("nothing");
    // Both requests are under way together, and each is polled to its own end, so one failure does
    // not hold up the other.
    ASSERT_TRUE(PollUntilDone(*damaged));
    ASSERT_TRUE(PollUntilDone(*missing));
    EXPECT_FALSE(damaged->asset());
    EXPECT_FALSE(missing->asset());
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "nothing"));

    // A request started before Unload and one started after both end cleanly.
    const auto before = bundle->LoadAssetAsync<Texture2D>("photo");
    // The request made before this may end with or without a texture, so only its ending is
    // checked. The one made after it must end without an asset.
    bundle->Unload(false);
    const auto after = bundle->LoadAssetAsync<Texture2D>("photo");
    ASSERT_TRUE(PollUntilDone(*before));
    ASSERT_TRUE(PollUntilDone(*after));
    EXPECT_FALSE(after->asset());
}

TEST_F(BundleFixture, RequestsDroppedUnfinishedAreAbandonedWithoutBlockingTheWorkers) {
    for (int i = 0; i < 20; ++i) {
        auto open = AssetBundle::LoadFromFileAsync(path, 32);
        // Drops the only handle at once, most likely before a worker has finished with the
        // request.
        open.reset();
    }
    const auto bundle = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(bundle);
    for (int i = 0; i < 20; ++i)
        bundle->LoadAssetAsync<AudioClip>("tone").reset();
    // The shared workers still serve new requests, and the bundle is unharmed.
    const auto open = AssetBundle::LoadFromFileAsync(path, 32);
    // If dropped requests kept the workers occupied, these two would never get their turn and the
    // polls below would run out.
    const auto tone = bundle->LoadAssetAsync<AudioClip>("tone");
    ASSERT_TRUE(PollUntilDone(*open));
    ASSERT_TRUE(PollUntilDone(*tone));
    EXPECT_TRUE(open->assetBundle());
    EXPECT_TRUE(tone->asset<AudioClip>());
}

// The reference CRC-32 (reflected, polynomial 0xEDB88320) of a whole file, bit by bit.
std::int64_t FileCrc(const std::string& file) {
    // The result is returned as 64 bits, so every 32-bit checksum is a non-negative number, and
    // the tests can also form expected values that no file can have.
    std::ifstream in(file, std::ios::binary);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c; in.get(c);) {
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final inversion belongs to the standard CRC-32; without it no value would match the one
    // computed when the bundle opens.
    return static_cast<std::int64_t>(crc ^ 0xFFFFFFFFu);
}

TEST_F(BundleFixture, OpenWithAnExpectedCrcChecksTheWholeFile) {
    const std::int64_t crc = FileCrc(path);
    // Same archive, one prefix byte changed: it opens unchecked, but it is not the file the
    // manifest describes.
    const std::string touched = (dir / "touched.abc").string();
    std::filesystem::copy_file(path, touched);
    {
        // Opening for both reading and writing keeps the rest of the file; an output stream alone
        // would empty it. Offset 3 lies in the 32-byte prefix, so the archive itself is unchanged.
        std::fstream file(touched, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(3);
        file.put('\x7f');
    }
    // An absent expected value means no check, while -1 is a value like any other and fails. The
    // checksum plus 2^32 has the right lower 32 bits, so it is refused only if the comparison uses
    // all 64.
    struct Case {
        const char* label;
        std::string file;
        std::optional<std::int64_t> expected;
        const char* error;  // nullptr: the bundle opens
    } cases[] = {
        {"matching", path, crc, nullptr},
        {"unchecked", touched, std::nullopt, nullptr},
        {"one bit off", path, crc ^ 1, "fails its checksum"},
        {"prefix changed", touched, crc, "fails its checksum"},
        {"negative", path, -1, "fails its checksum"},
        {"beyond 32 bits", path, crc + (std::int64_t{1} << 32), "fails its checksum"},
        {"missing file", (dir / "missing.abc").string(), crc, "cannot open bundle file"},
    };
    // Both forms check the same way: the worker's, and the one that opens on this thread.
    for (const bool async : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (async ? ", async" : ", sync"));
            // Created inside the loop, so the message looked for below must come from this very
            // case and form.
            LogCapture log;
            std::shared_ptr<AssetBundle> bundle;
            if (async) {
                const auto open = AssetBundle::LoadFromFileAsync(c.file, 32, c.expected);
                ASSERT_TRUE(PollUntilDone(*open));
                bundle = open->assetBundle();
                if (c.error) {
                    EXPECT_NE(open->error().find(c.error), std::string::npos);
                }
            } else {
                bundle = AssetBundle::LoadFromFile(c.file, 32, c.expected);
            }
            // The bundle must open exactly when the case names no error.
            ASSERT_EQ(bundle != nullptr, c.error == nullptr);
            if (bundle) {
                EXPECT_EQ(bundle->GetAllAssetNames().size(), 12u);
                // Entries are still read from the file after the checksum pass.
                EXPECT_EQ(bundle->LoadAsset<TextAsset>("notes.txt")->text(), "hello");
                bundle->Unload(false);
            } else {
                EXPECT_TRUE(log.Contains(LogSeverity::Error, c.error));
            }
        }
    }
}

// A bundle larger than the bytes an open reads ahead from the end of the file, with a central
// directory larger than them too: the directory, the first and the last entries still read
// back whole, with the checksum pass and without; and a bundle opened before on the same thread
// still reads its own bytes.
TEST(BundleArchive, LargeBundlesWithLargeDirectoriesReadBackWhole) {
    testing_support::TempDir dir;
    BundleWriter writer(BundleWriter::Compression::Store);
    std::string big(300 * 1024, '\0');
    // The i / 4096 term makes each 4 KiB block differ from the next. As 7 * 4096 is a multiple of
    // 256, i * 7 alone would repeat in every block, and blocks read from the wrong place would go
    // unnoticed.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    writer.Add("Assets/Res/Data/first.bytes", big);
    constexpr int kSmall = 3000;  // about 100 bytes of directory each: some 300 KiB in all
    for (int i = 0; i < kSmall; ++i) {
        writer.Add("Assets/Res/Data/a/rather/long/folder/name/to/grow/the/directory/entry" +
                       std::to_string(i) + ".txt",
                   "entry " + std::to_string(i));
    }
    // Shifted by 1000 bytes against the first entry, so one returned in place of the other fails
    // both the length and the content.
    writer.Add("Assets/Res/Data/last.bytes", big.substr(1000));
    const std::string file = (dir / "big.abc").string();
    std::string error;
    ASSERT_TRUE(writer.WriteFile(file, &error)) << error;
    // A small bundle opened first keeps reading its own bytes after the big one's opens.
    BundleWriter smallWriter;
    smallWriter.Add("Assets/small.txt", "small bundle");
    const std::string smallFile = (dir / "small.abc").string();
    ASSERT_TRUE(smallWriter.WriteFile(smallFile, &error)) << error;
    // Stays open while the big bundle is opened and read twice, and its entry is first loaded at
    // the very end.
    const auto small = AssetBundle::LoadFromFile(smallFile, 32);
    ASSERT_TRUE(small);
    for (const std::optional<std::int64_t> crc :
         {std::optional(FileCrc(file)), std::optional<std::int64_t>()}) {
        SCOPED_TRACE(crc ? "checked" : "unchecked");
        const auto bundle = AssetBundle::LoadFromFile(file, 32, crc);
        ASSERT_TRUE(bundle);
        // The 3000 small entries and the two large ones, 3002 in all.
        EXPECT_EQ(bundle->GetAllAssetNames().size(), kSmall + 2u);
        const auto first = bundle->LoadAsset<TextAsset>("first");
        const auto last = bundle->LoadAsset<TextAsset>("last");
        const auto middle = bundle->LoadAsset<TextAsset>("entry1500");
        ASSERT_TRUE(first && last && middle);
        // Compared inside EXPECT_TRUE so that a failure does not print some 300 KB of bytes.
        EXPECT_TRUE(first->bytes() == big);
        EXPECT_TRUE(last->bytes() == big.substr(1000));
        EXPECT_EQ(middle->text(), "entry 1500");
    }
    const auto smallText = small->LoadAsset<TextAsset>("small");
    ASSERT_TRUE(smallText);
    EXPECT_EQ(smallText->text(), "small bundle");
}

// The checksum pass reads a file in blocks and then its rest at once: files whose sizes fall
// on either side of those block edges (256 KiB blocks, a rest of at most 388 KiB) open checked,
// read back, and still fail with a checksum one bit off.
TEST(BundleArchive, ChecksumPassOpensFilesOfEverySizeAroundItsBlocks) {
    testing_support::TempDir dir;
    const std::string file = (dir / "sized.abc").string();
    auto writeSized = [&](std::size_t total) {
        // The bundle's size besides its one stored entry, then the entry grown to reach `total`.
        auto write = [&](std::size_t dataSize) {
            BundleWriter writer(BundleWriter::Compression::Store);
            std::string data(dataSize, '\0');
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<char>(i * 131 + i / 977);
            writer.Add("Assets/blob.bytes", data);
            std::string error;
            EXPECT_TRUE(writer.WriteFile(file, &error)) << error;
            return data;
        };
        // An empty entry leaves only the prefix and the zip records. Since the data is stored and
        // the size fields have a fixed width, each byte of data then adds exactly one byte to the
        // file.
        write(0);
        const std::size_t overhead = std::filesystem::file_size(file);
        return write(total - overhead);
    };
    constexpr std::size_t kKiB = 1024;
    // By the figures above, 388 KiB is read as the rest alone, and one byte more takes a block
    // first and leaves 132 KiB + 1. 644 KiB is one block and a full rest, 256 + 388, and one byte
    // more needs a second block. The last size takes three blocks and leaves 260 KiB + 1.
    for (const std::size_t total : {388 * kKiB - 1, 388 * kKiB, 388 * kKiB + 1, 644 * kKiB,
                                    644 * kKiB + 1, 1024 * kKiB + 4097}) {
        SCOPED_TRACE(total);
        const std::string data = writeSized(total);
        // Confirms the arithmetic of writeSized; with a size even one byte off, the case would
        // miss the edge it is meant for.
        ASSERT_EQ(std::filesystem::file_size(file), total);
        const std::int64_t crc = FileCrc(file);
        const auto bundle = AssetBundle::LoadFromFile(file, 32, crc);
        ASSERT_TRUE(bundle);
        const auto blob = bundle->LoadAsset<TextAsset>("blob");
        ASSERT_TRUE(blob);
        EXPECT_TRUE(blob->bytes() == data);
        LogCapture log;
        // The same file with the lowest checksum bit flipped, so the refusal can only come from
        // the comparison.
        EXPECT_FALSE(AssetBundle::LoadFromFile(file, 32, crc ^ 1));
        EXPECT_TRUE(log.Contains(LogSeverity::Error, "fails its checksum"));
    }
}

// An open reads the end of the archive once and hands libzip only what its search for the end
// record needs. Archives whose end is not the writer's plain form (a comment, bytes between the
// directory and the end record, a signature of an end record or a zip64 locator where only
// data may be) must open, or fail, exactly as libzip does over all of their bytes in memory:
// checked and unchecked, with the directory among the last bytes read.
TEST(BundleArchive, ArchivesOfEveryEndFormOpenAsOverTheirWholeBytes) {
    testing_support::TempDir dir;
    // An end record is 22 bytes and its comment at most 65535, so it begins within the last 65557
    // bytes. At 71680 bytes this entry is longer than that, and the search area begins inside the
    // archive's own data.
    std::string data(70 * 1024, 'P');  // a "P" at every byte of the end-record search
    for (std::size_t i = 0; i < data.size(); i += 4096)
        data.replace(i, 4, "PK\x05\x06");
    // A complete end record that claims one entry, a directory of 16 bytes at offset 0 and no
    // comment. The length is given because the literal contains zero bytes.
    const std::string fakeEnd("PK\x05\x06\0\0\0\0\x01\0\x01\0\x10\0\0\0\0\0\0\0\0\0", 22);
    const std::string locator = "PK\x06\x07" + std::string(16, '\0');
    BundleWriter writer(BundleWriter::Compression::Store);
    writer.Add("Assets/first.txt", "first entry");
    writer.Add("Assets/data.bytes", data);
    // Added last, so these false records lie directly before the real directory.
    writer.Add("Assets/fake.bytes", locator + fakeEnd);
    const std::string plain = *writer.ToBytes();
    // The writer adds no comment, so its end record is exactly the last 22 bytes of the archive.
    constexpr std::size_t kEnd = 22;
    auto withEnd = [&](std::string_view beforeEnd, std::string_view comment) {
        std::string bytes = plain.substr(0, plain.size() - kEnd);
        bytes += beforeEnd;
        std::string end = plain.substr(plain.size() - kEnd);
        // Bytes 20 and 21 of the end record hold the comment's length, low byte first: "built by
        // hand" gives 13 and 0. They must agree with the text appended after the record.
        end[20] = static_cast<char>(comment.size());
        end[21] = static_cast<char>(comment.size() >> 8);
        return bytes + end + std::string(comment);
    };
    struct Case {
        const char* label;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"plain", plain, true},
        {"a comment", withEnd("", "built by hand"), true},
        {"a comment that looks like an end record", withEnd("", fakeEnd), true},
        {"bytes between the directory and the end record", withEnd("gap of sixteen b", ""), true},
        {"a zip64 locator's signature before the end record", withEnd(locator, ""), false},
    };
    const std::vector<std::string> names{"assets/first.txt", "assets/data.bytes",
                                         "assets/fake.bytes"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The open from memory is the reference. It is checked against the table first, and then
        // the file must give the same answer both with and without a checksum.
        const auto reference = AssetBundle::LoadFromMemory(c.bytes, 32, "ends");
        ASSERT_EQ(reference != nullptr, c.opens);
        const std::string file = (dir / "ends.abc").string();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        for (const std::optional<std::int64_t> crc :
             {std::optional(FileCrc(file)), std::optional<std::int64_t>()}) {
            SCOPED_TRACE(crc ? "checked" : "unchecked");
            LogCapture log;
            const auto bundle = AssetBundle::LoadFromFile(file, 32, crc);
            ASSERT_EQ(bundle != nullptr, c.opens);
            // A refusal was expected here, so there is nothing to read back.
            if (!bundle) continue;
            // Comparing the full list also covers the order of the entries and catches a directory
            // read only in part.
            EXPECT_EQ(bundle->GetAllAssetNames(), names);
            const auto first = bundle->LoadAsset<TextAsset>("first");
            const auto read = bundle->LoadAsset<TextAsset>("data");
            ASSERT_TRUE(first && read);
            EXPECT_EQ(first->text(), "first entry");
            EXPECT_TRUE(read->bytes() == data);
        }
    }
}

// The name index is built by the first lookup, which may come from several threads at once.
TEST_F(BundleFixture, FirstLookupsFromSeveralThreadsFindTheSameEntries) {
    BundleWriter writer;
    writer.Add("Assets/A/Icon.png", Png(2, 2));
    writer.Add("Assets/B/icon.png", Png(4, 4));  // the same file name: the first entry wins
    writer.Add("Assets/B/icon.prefab.json", R"({"objects": []})");
    const std::string file = (dir / "dup.abc").string();
    std::string error;
    ASSERT_TRUE(writer.WriteFile(file, &error)) << error;
    const auto bundle = AssetBundle::LoadFromFile(file, 32);
    ASSERT_TRUE(bundle);
    // Nothing has been looked up in this bundle yet, so the threads' first calls meet while the
    // index is still to be built.
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread adds up three answers, all expected to be true, so four threads give 12.
            // The sum is added to the atomic in one step.
            found += bundle->Contains("ICON.PNG") + bundle->Contains("assets/b/icon.png") +
                     !bundle->Contains("icon.jpg");
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found, 12);
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("icon.png")->width, 2);
    // A full path still reaches the second icon, which the shared file name hides.
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("Assets/B/Icon.png")->width, 4);
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("icon")->width, 2);
    // The bare name "icon" goes to the first image, so the prefab needs its extension to be found.
    EXPECT_TRUE(bundle->LoadAsset<TemplateAsset>("icon.prefab.json"));
}

TEST_F(BundleFixture, AnnouncesItsScenesToTheSceneManagerUntilUnloaded) {
    // Forgets scenes announced by other bundles, so that the answers below depend on this one
    // alone.
    SceneManager::ClearSources();
    auto bundle = AssetBundle::LoadFromFile(path, 32);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(SceneManager::HasScene("LoginScene"));
    ASSERT_TRUE(SceneManager::LoadScene("LoginScene"));
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "LoginScene");

    // A fresh load replacing the bundle keeps the scene; the old bundle's end does not remove it.
    bundle = AssetBundle::LoadFromFile(path, 32);
    // The new bundle was opened before the assignment let go of the old one, so for a moment both
    // offered the scene. Removing it by name alone when the old one ended would have lost it here.
    EXPECT_TRUE(SceneManager::HasScene("LoginScene"));
    bundle->Unload(false);
    EXPECT_FALSE(SceneManager::HasScene("LoginScene"));

    const auto open = AssetBundle::LoadFromFileAsync(path, 32);
    EXPECT_FALSE(SceneManager::HasScene("LoginScene")) << "announced on the main thread when done";
    // Polling to the end is what announces the scene; until then it stays unknown even if the
    // worker has already finished.
    ASSERT_TRUE(PollUntilDone(*open));
    EXPECT_TRUE(SceneManager::HasScene("LoginScene"));
    open->assetBundle()->Unload(true);
    EXPECT_FALSE(SceneManager::HasScene("LoginScene"));
    // A scene was made active above, and that state is static as well, so both the state and the
    // sources are cleared for later tests.
    SceneManager::ResetState();
    SceneManager::ClearSources();
}

TEST(BundleWriter, WritesPrefixAndReplacesEntries) {
    BundleWriter writer;
    writer.SetPrefix("HEAD");
    writer.Add("a/x.txt", "one");
    // Adding a name again replaces the entry; the listing below shows one name, not two.
    writer.Add("a/x.txt", "two");
    const auto bytes = writer.ToBytes();
    ASSERT_TRUE(bytes);
    // A prefix shorter than 32 bytes is filled up with zeros, 4 + 28 here, so the archive begins
    // at 32 whatever its length.
    EXPECT_EQ(bytes->substr(0, 32), std::string("HEAD").append(28, '\0'));
    EXPECT_EQ(bytes->substr(32, 2), "PK");
    const auto bundle = AssetBundle::LoadFromMemory(*bytes, 32, "mem");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"a/x.txt"});
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("x")->text(), "two");

    // A writer without entries still produces a valid archive, which opens as an empty bundle and
    // not as an error.
    const auto empty = AssetBundle::LoadFromMemory(*BundleWriter().ToBytes(), 32, "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->GetAllAssetNames().empty());
}

TEST(BundleWriter, EntryTimesAreFixedSoTheSameFilesGiveTheSameBytes) {
    BundleWriter writer;
    writer.Add("a/x.txt", "one");
    const auto bytes = writer.ToBytes();
    ASSERT_TRUE(bytes);
    // The local header after the prefix: signature, version, flags, method, then the DOS time
    // and date, each little-endian. A date taken from the clock would change the bundle's CRC
    // with every build.
    const auto u16 = [&](std::size_t at) {
        // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended and
        // filling the upper bits.
        return static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at])) |
               static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 1])) << 8;
    };
    EXPECT_EQ(u16(32 + 10), 0u);                                       // 00:00:00
    // A DOS date holds the years since 1980 from bit 9 up, the month from bit 5 and the day below:
    // 20 * 512 + 32 + 1 = 10273.
    EXPECT_EQ(u16(32 + 12), ((2000u - 1980u) << 9) | (1u << 5) | 1u);  // 2000-01-01
    // A copied writer gives the same bytes, so the output depends on the entries and not on when
    // or by which object it is made.
    EXPECT_EQ(*BundleWriter(writer).ToBytes(), *bytes);
}

}  // namespace
}  // namespace engine
