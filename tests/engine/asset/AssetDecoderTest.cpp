/*
 * Checks how file names and raw bytes become assets: textures, audio clips, JSON documents and
 * models. Most inputs are built in memory by the sample helpers, and the tone clips are loaded as
 * samples. A decode result converts to true when it holds an asset and carries an error text
 * otherwise, so the tests assert the result before they touch the asset. Audio is checked in two
 * stages, since a clip first reports the figures from its header and yields samples only when
 * Decode is called. The last test feeds damaged input through the same entry point and expects an
 * error each time.
 */
#include "engine/asset/AssetDecoder.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/asset/AssetSamples.h"

namespace engine {
namespace {

using namespace asset_samples;

TEST(AssetDecoder, FileNamesChooseTypeAndName) {
    struct Case {
        const char* file;
        AssetType type;
        const char* name;
    };
    // Suffixes match in any letter case, while the name keeps the case it was written in. A double
    // suffix such as ".prefab.json" is removed whole and decides the type, whereas a plain ".json"
    // is text. A file without a known suffix is text too, and a name that is nothing but ".png"
    // counts as having no suffix, so it stays whole.
    const Case cases[] = {
        {"assets/res/ui/Panel.prefab.json", AssetType::Template, "Panel"},
        {"assets/res/ui/panel.PREFAB", AssetType::Template, "panel"},
        {"assets/scenes/LoginScene.scene.json", AssetType::Scene, "LoginScene"},
        {"assets/scenes/Main.unity", AssetType::Scene, "Main"},
        {"a/run.anim.json", AssetType::AnimationClip, "run"},
        {"a/ui.atlas.json", AssetType::Model, "ui"},
        {"a/hero.model.json", AssetType::Model, "hero"},
        {"a/Hero.Model.JSON", AssetType::Model, "Hero"},
        {"a/Icon.PNG", AssetType::Texture, "Icon"},
        {"a/photo.jpeg", AssetType::Texture, "photo"},
        {"a/click.wav", AssetType::AudioClip, "click"},
        {"a/music.ogg", AssetType::AudioClip, "music"},
        {"a/bgm.MP3", AssetType::AudioClip, "bgm"},
        {"a/lua.bytes", AssetType::Text, "lua"},
        {"a/config.json", AssetType::Text, "config"},
        {"a/README", AssetType::Text, "README"},
        {".png", AssetType::Text, ".png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssetTypeForFile(c.file), c.type) << c.file;
        EXPECT_EQ(AssetNameForFile(c.file), c.name) << c.file;
    }
}

TEST(AssetDecoder, DecodesPngAndJpgIntoRgba) {
    const auto png = DecodeTexture("icon", Png(5, 3));
    ASSERT_TRUE(png) << png.error;
    EXPECT_EQ(png.asset->width, 5);
    EXPECT_EQ(png.asset->height, 3);
    // PNG is lossless, so the pixels can be compared exactly.
    EXPECT_EQ(png.asset->pixels, Pixels(5, 3));

    // JPEG changes pixel values, so only the size, the byte count (16 x 8 x 4 = 512) and the alpha
    // are checked.
    const auto jpg = DecodeAsset("a/photo.jpg", Jpg(16, 8));
    ASSERT_TRUE(jpg) << jpg.error;
    // DecodeAsset hands back the base type. The cast is unchecked and relies on the ".jpg" name
    // having selected a texture.
    const auto& texture = static_cast<const Texture2D&>(*jpg.asset);
    EXPECT_EQ(texture.width, 16);
    EXPECT_EQ(texture.height, 8);
    EXPECT_EQ(texture.pixels.size(), 16u * 8u * 4u);
    EXPECT_EQ(texture.pixels[3], 255);  // alpha filled in
}

TEST(AssetDecoder, DecodesWavSampleFormats) {
    // Takes ints because values such as 0x80 do not fit a signed char and would be rejected as
    // narrowing in a braced list.
    auto bytes = [](std::initializer_list<int> values) {
        std::string out;
        for (int v : values)
            out += static_cast<char>(v);
        return out;
    };
    float half = 0.5f, quarter = -0.25f;
    double eighth = 0.125;
    std::string float32, float64;
    AppendBytes(float32, &half, 4);
    AppendBytes(float32, &quarter, 4);
    AppendBytes(float64, &eighth, 8);
    struct Case {
        const char* label;
        std::string file;
        std::vector<float> expected;
    };
    // Integer samples are divided by half their range. Unsigned 8-bit is centred on 128, so 0xC0
    // gives (192 - 128) / 128 = 0.5 and 0x00 gives -1. The wider formats are signed and
    // little-endian: 16384 / 32768 = 0.5, and the 24-bit bytes 0, 0, 0x40 are 0x400000 / 0x800000
    // = 0.5. Float samples pass through unchanged.
    const Case cases[] = {
        {"8-bit unsigned", Wav(1, 1, 8000, 8, bytes({0x80, 0xC0, 0x00})), {0.0f, 0.5f, -1.0f}},
        {"16-bit", Wav16({16384, -32768}), {0.5f, -1.0f}},
        {"24-bit", Wav(1, 1, 8000, 24, bytes({0, 0, 0x40, 0, 0, 0x80})), {0.5f, -1.0f}},
        {"32-bit", Wav(1, 1, 8000, 32, bytes({0, 0, 0, 0x40})), {0.5f}},
        {"float 32", Wav(3, 1, 8000, 32, float32), {0.5f, -0.25f}},
        {"float 64", Wav(3, 1, 8000, 64, float64), {0.125f}},
    };
    for (const Case& c : cases) {
        const auto clip = DecodeWav("clip", c.file);
        ASSERT_TRUE(clip) << c.label << ": " << clip.error;
        const AudioSamples decoded = clip.asset->Decode();
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(decoded.samples.size(), c.expected.size()) << c.label << decoded.error;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(decoded.samples[i], c.expected[i], 1e-6) << c.label << " #" << i;
        }
    }
}

TEST(AssetDecoder, WavReportsChannelsFrequencyAndLength) {
    // 32000 bytes at 2 channels of 2 bytes each make 8000 frames, which last one second at 8000
    // Hz. A frame holds one sample for each channel, so counting single samples would double the
    // length.
    std::string samples(8000 * 2 * 2, '\0');  // one second of 16-bit stereo
    const auto clip = DecodeWav("stereo", Wav(1, 2, 8000, 16, samples));
    ASSERT_TRUE(clip) << clip.error;
    EXPECT_EQ(clip.asset->channels, 2);
    EXPECT_EQ(clip.asset->frequency, 8000);
    EXPECT_EQ(clip.asset->frameCount(), 8000u);
    EXPECT_FLOAT_EQ(clip.asset->length(), 1.0f);
}

TEST(AssetDecoder, DecodesOggVorbis) {
    const std::string ogg = Ogg();
    // An empty string stands for a file that could not be read; stopping here keeps that apart
    // from a decoder failure.
    ASSERT_FALSE(ogg.empty()) << "tests/engine/asset/data/tone.ogg is missing";
    const auto clip = DecodeAsset("sound/tone.ogg", ogg);
    ASSERT_TRUE(clip) << clip.error;
    const auto& audio = static_cast<const AudioClip&>(*clip.asset);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.frequency, 22050);
    EXPECT_NEAR(audio.length(), 0.25f, 0.01f);
    float peak = 0;
    for (float s : audio.Decode().samples)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.2f);  // the tone is there, not silence
    // Decoded samples are expected to stay within -1 to 1.
    EXPECT_LE(peak, 1.0f);
}

// One 0.25 s full-scale tone in three formats: the header gives the figures without decoding,
// the clip keeps its bytes, and decoding gives the samples the header promised.
TEST(AssetDecoder, ToneInEveryFormatKeepsItsBytesAndDecodesOnDemand) {
    struct Case {
        const char* file;
        AudioEncoding encoding;
        // In seconds. At 22050 Hz, 0.0001 s is about two samples and 0.01 s about 220.
        float lengthTolerance;
    };
    const Case cases[] = {
        {"tone.wav", AudioEncoding::Wav, 0.0001f},
        {"tone.ogg", AudioEncoding::Ogg, 0.0001f},
        {"tone.mp3", AudioEncoding::Mp3, 0.01f},  // the encoder's padding frame
    };
    for (const Case& c : cases) {
        const std::string bytes = SampleClip(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        const auto decoded = DecodeAsset(std::string("assets/audio/") + c.file, bytes);
        ASSERT_TRUE(decoded) << c.file << ": " << decoded.error;
        const auto& clip = static_cast<const AudioClip&>(*decoded.asset);
        EXPECT_EQ(clip.name(), "tone");
        EXPECT_EQ(clip.encoding(), c.encoding) << c.file;
        // The clip holds the encoded file byte for byte, not a converted form.
        EXPECT_EQ(clip.encodedBytes(), bytes) << c.file;
        EXPECT_EQ(clip.channels, 1) << c.file;
        EXPECT_EQ(clip.frequency, 22050) << c.file;
        EXPECT_NEAR(clip.length(), 0.25f, c.lengthTolerance) << c.file;
        const AudioSamples samples = clip.Decode();
        ASSERT_TRUE(samples.error.empty()) << c.file << ": " << samples.error;
        // The count known before decoding must equal the number of samples that decoding delivers,
        // for MP3 with its padding as well.
        EXPECT_EQ(samples.samples.size(), clip.samples()) << c.file;
        float peak = 0;
        for (float s : samples.samples)
            peak = std::max(peak, std::fabs(s));
        // Catches a decoder that returns the right number of samples but silence or a wrong scale.
        EXPECT_GT(peak, 0.9f) << c.file;
    }
}

TEST(AssetDecoder, ClipFromMemoryFindsTheFormatInTheBytes) {
    for (const char* file : {"tone.wav", "tone.ogg", "tone.mp3"}) {
        // No file name is passed, so the format can only come from the bytes; "download" serves
        // merely as the clip's name.
        const auto clip = DecodeAudioClip("download", SampleClip(file));
        ASSERT_TRUE(clip) << file << ": " << clip.error;
        EXPECT_EQ(clip.asset->name(), "download");
        EXPECT_NEAR(clip.asset->length(), 0.25f, 0.01f) << file;
    }
    // A file name, when given, takes part in the choice: valid WAV bytes under an image name are
    // refused.
    EXPECT_FALSE(DecodeAudioClip("x", SampleClip("tone.wav"), "x.png"));
    EXPECT_FALSE(DecodeAudioClip("x", "plain text, no audio"));
}

TEST(AssetDecoder, WavOfNoSamplesIsAClipOfNoFrames) {
    // The data chunk is present but has no content, which is valid. The damaged-data test below
    // covers a file that lacks the chunk, and that is an error.
    const auto clip = DecodeWav("empty", Wav(1, 1, 8000, 16, ""));
    ASSERT_TRUE(clip) << clip.error;
    EXPECT_EQ(clip.asset->samples(), 0u);
    EXPECT_EQ(clip.asset->length(), 0.0f);
}

TEST(AssetDecoder, DecodesJsonDocuments) {
    // The suffix picks the kind of document, so prefab and scene can share the same JSON layout
    // and still give different asset types.
    const auto prefab = DecodeAsset("ui/Panel.prefab.json", R"({"objects": [{"name": "Panel"}]})");
    ASSERT_TRUE(prefab) << prefab.error;
    EXPECT_EQ(prefab.asset->type(), AssetType::Template);
    EXPECT_EQ(static_cast<const TemplateAsset&>(*prefab.asset).document["objects"][0]["name"],
              "Panel");

    const auto scene = DecodeAsset("s/Login.scene.json", R"({"objects": []})");
    ASSERT_TRUE(scene) << scene.error;
    EXPECT_EQ(scene.asset->type(), AssetType::Scene);
    EXPECT_EQ(scene.asset->name(), "Login");

    const auto clip = DecodeAsset("a/run.anim.json",
                                  R"({"length": 1.5, "loop": true, "curves": [{"path": "x"}]})");
    ASSERT_TRUE(clip) << clip.error;
    const auto& animation = static_cast<const AnimationClip&>(*clip.asset);
    EXPECT_FLOAT_EQ(animation.length, 1.5f);
    EXPECT_TRUE(animation.loop);
    // Only the number of curves is checked; the single curve here has nothing but a path.
    EXPECT_EQ(animation.curves.size(), 1u);
}

TEST(AssetDecoder, ModelHoldsSpritesOfItsTextureAndClips) {
    const auto texture = DecodeTexture("atlas", Png(8, 4)).asset;
    int lookups = 0;
    // Answers to one path only. The model asks for "Atlas.png", so the sprites get their texture
    // only if the decoder joins that name to the model's folder and lower-cases it.
    const TextureLookup textures = [&](const std::string& path) {
        ++lookups;
        return path == "assets/ui/atlas.png" ? texture : nullptr;
    };
    const auto model = DecodeModel("ui", R"({
        "texture": "Atlas.png",
        "sprites": [{"name": "left", "rect": [0, 0, 4, 4]},
                    {"name": "right", "rect": [4, 0, 4, 4], "pivot": [0, 1]}],
        "clips": [{"name": "blink", "length": 0.5}]})",
                                   "assets/ui/ui.atlas.json", textures);
    ASSERT_TRUE(model) << model.error;
    // Sub-assets keep the order of the file, sprites before clips: left is 0, right is 1 and blink
    // is 2.
    ASSERT_EQ(model.asset->subAssets.size(), 3u);
    const auto& right = static_cast<const Sprite&>(*model.asset->subAssets[1]);
    EXPECT_EQ(right.name(), "right");
    // The sprite refers to the very texture the lookup returned, not to a copy of it.
    EXPECT_EQ(right.texture, texture);
    EXPECT_EQ(right.rect, (Rect{4, 0, 4, 4}));
    EXPECT_EQ(right.pivot, (Vector2{0, 1}));
    EXPECT_EQ(model.asset->subAssets[2]->type(), AssetType::AnimationClip);
    EXPECT_GE(lookups, 2);  // tried as a full path, then beside the model
}

TEST(AssetDecoder, DamagedDataGivesAnErrorNotAnAsset) {
    const std::string png = Png(4, 4);
    const std::string ogg = Ogg();
    const std::string wav = Wav16({1, 2, 3, 4});
    const std::string font = DefaultFontBytes();
    std::string hugePng = png;
    // The 8-byte signature, the chunk length and the chunk type take up the first 16 bytes. The
    // width is big-endian, so this sets its top byte and turns 4 into 0x7f000004.
    hugePng[16] = 0x7f;  // width field of the IHDR chunk: about 2 billion pixels
    // The first 36 bytes are the RIFF header (12) and the format chunk (24), so the data chunk is
    // gone entirely.
    std::string wavNoData = wav.substr(0, 36);
    std::string wavBadFormat = wav;
    // Offset 20 is the low byte of the format code and offset 22 that of the channel count. Both
    // fields are little-endian, so changing one byte is enough.
    wavBadFormat[20] = 2;  // ADPCM
    std::string wavNoChannels = wav;
    wavNoChannels[22] = 0;
    // Four 16-bit samples make the 8 bytes, of which 6 are left.
    std::string wavCutOff = wav.substr(0, wav.size() - 2);  // the header still says 8 bytes
    const std::string mp3 = SampleClip("tone.mp3");
    const auto texture = DecodeTexture("t", png).asset;
    // Finds a 4 x 4 texture for any path, so an atlas case that names a texture must fail for its
    // own reason and not because the lookup came back empty.
    const TextureLookup textures = [&](const std::string&) { return texture; };
    struct Case {
        const char* file;
        std::string bytes;
    };
    // The cases cover empty input, wrong content, files cut short and headers with impossible
    // values. WAV bytes named ".mp3" fail too, since here the name selects the decoder. The JSON
    // cases are broken syntax, a top level that is no object, invalid UTF-8, a missing or negative
    // length, a loop flag that is no boolean, sprites without a texture or a name, and a rect that
    // leaves the texture: 2 + 4 = 6 is past the edge at 4.
    const Case cases[] = {
        {"a.png", ""},
        {"a.png", "not an image"},
        {"a.png", png.substr(0, png.size() / 2)},
        {"a.png", hugePng},
        {"a.jpg", std::string("\xFF\xD8\xFF\xE0", 4)},
        {"a.jpg", Jpg(8, 8).substr(0, 40)},
        {"a.ttf", "not a font"},
        {"a.ttc", "ttcf\0\0\0\0"},
        {"a.otf", font.substr(0, 600)},
        {"a.wav", "RIFF"},
        {"a.wav", wavNoData},
        {"a.wav", wavBadFormat},
        {"a.wav", wavNoChannels},
        {"a.ogg", "OggS but not really"},
        {"a.ogg", ogg.substr(0, 200)},
        {"a.wav", wavCutOff},
        {"a.wav", ""},
        {"a.ogg", ""},
        {"a.mp3", ""},
        {"a.mp3", "ID3"},
        {"a.mp3", "plain text, no audio"},
        {"a.mp3", wav},
        {"a.mp3", mp3.substr(0, 4)},
        {"a.prefab.json", "{\"objects\": ["},
        {"a.prefab.json", "[1, 2]"},
        {"a.scene.json", "\xff\xfe"},
        {"a.anim.json", "{\"loop\": true}"},
        {"a.anim.json", "{\"length\": -1}"},
        {"a.anim.json", "{\"length\": 1, \"loop\": 3}"},
        {"a.atlas.json", "{\"sprites\": [{\"name\": \"x\", \"rect\": [0, 0, 1, 1]}]}"},
        {"a.atlas.json",
         "{\"texture\": \"t.png\", \"sprites\": [{\"name\": \"x\", \"rect\": [2, 2, 4, 4]}]}"},
        {"a.atlas.json", "{\"texture\": \"t.png\", \"sprites\": [{\"rect\": [0, 0, 1, 1]}]}"},
        {"a.model.json", "{\"clips\": [{\"name\": \"c\"}]}"},
    };
    for (const Case& c : cases) {
        const auto decoded = DecodeAsset(c.file, c.bytes, textures);
        EXPECT_FALSE(decoded) << c.file << " decoded from damaged bytes";
        // A failure must also say why, so an empty error text counts as a defect even when no
        // asset came back.
        EXPECT_FALSE(decoded.error.empty()) << c.file;
    }
}

}  // namespace
}  // namespace engine
