// Textures made in code, render targets, blits through the built-in materials, fonts and their
// glyph atlases, and the loose-file resolver.

#include <gtest/gtest.h>

#include <memory>

#include "engine/asset/AssetDecoder.h"
#include "engine/asset/AssetSamples.h"
#include "engine/asset/Font.h"
#include "engine/asset/LooseAssetResolver.h"
#include "engine/base/Log.h"
#include "support/TempDir.h"

namespace engine {
namespace {

TEST(Texture, MadeInCodeRoundTripsItsPixelsAndPng) {
    auto texture = Texture2D::Create(3, 2);
    ASSERT_TRUE(texture);
    texture->SetPixel(0, 0, {1, 0, 0, 1});     // bottom-left
    texture->SetPixel(2, 1, {0, 0, 1, 0.5f});  // top-right
    texture->SetPixel(5, 5, {1, 1, 1, 1});     // outside: ignored
    // The version is read after the SetPixel calls, so the check ties exactly one step to Apply,
    // whatever the writes before it did to the counter.
    const auto before = texture->version();
    texture->Apply();
    EXPECT_EQ(texture->version(), before + 1);
    EXPECT_EQ(texture->GetPixel(0, 0), (Color{1, 0, 0, 1}));
    // Rows from the top in `pixels`: the bottom-left pixel is in the last row.
    EXPECT_EQ(texture->pixels[(1 * 3 + 0) * 4], 255);
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    auto decoded = DecodeTexture("back", std::string(png.begin(), png.end()));
    ASSERT_TRUE(decoded);
    // PNG is lossless, so the whole buffer must match byte for byte. That also holds the encoder
    // and the decoder to the same row order.
    EXPECT_EQ(decoded.asset->pixels, texture->pixels);
    // An alpha of 0.5 has no exact 8-bit value (0.5 * 255 = 127.5). Stored as 127 or 128 it reads
    // back as 0.498 or 0.502, hence the tolerance.
    EXPECT_NEAR(decoded.asset->GetPixel(2, 1).a, 0.5f, 0.01f);
}

TEST(Texture, AbsurdSizesAreRefusedWithAnError) {
    LogCapture log;
    // A zero side, a negative side, one past the limit, and a height of 2^30, whose byte count 1 *
    // 2^30 * 4 = 2^32 no longer fits in 32 bits.
    const std::pair<int, int> sizes[] = {{0, 4}, {4, -1}, {kMaxTextureSide + 1, 1}, {1, 1 << 30}};
    for (const auto& [w, h] : sizes) {
        EXPECT_FALSE(Texture2D::Create(w, h)) << w << "x" << h;
        EXPECT_FALSE(RenderTexture::Create(w, h)) << w << "x" << h;
        EXPECT_FALSE(RenderTexture::GetTemporary(w, h)) << w << "x" << h;
    }
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "refused"));
    auto texture = Texture2D::Create(4, 4);
    EXPECT_FALSE(Sprite::Create(texture, {2, 2, 4, 4}));  // outside the texture
    EXPECT_FALSE(Sprite::Create(nullptr, {0, 0, 1, 1}));
    texture->SetPixels(std::vector<Color>(3));  // wrong count: refused, logged
    // A 4 x 4 texture needs 16 colours. The pixel is still clear, so the refused call wrote
    // nothing.
    EXPECT_EQ(texture->GetPixel(0, 0), Color::Clear());
}

TEST(Texture, TemporaryTargetsAreReused) {
    auto first = RenderTexture::GetTemporary(8, 8);
    ASSERT_TRUE(first);
    RenderTexture::ReleaseTemporary(first);
    // The test still holds `first`, so no new target can be allocated at its address and equal
    // pointers prove reuse. This second handle is dropped without ReleaseTemporary, which is why
    // the next call gets another target.
    EXPECT_EQ(RenderTexture::GetTemporary(8, 8), first);
    EXPECT_NE(RenderTexture::GetTemporary(8, 8), first);  // the pool is empty again
}

TEST(Font, DefaultFaceIsTheSimplifiedChineseNotoFace) {
    ASSERT_FALSE(FontFace::DefaultFontPath().empty()) << "fonts-noto-cjk is not installed";
    auto face = FontFace::Get(nullptr, 24, FontStyle::Normal);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->Metrics(U'中').provided);
    EXPECT_TRUE(face->Metrics(U'A').provided);
    // The collection decodes as a font of several faces.
    const std::string bytes = asset_samples::DefaultFontBytes();
    auto decoded = DecodeAsset("fonts/NotoSansCJK.ttc", bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    // The static cast below checks nothing itself, so a wrong type has to stop the test here.
    ASSERT_EQ(decoded.asset->type(), AssetType::Font);
    EXPECT_GT(std::static_pointer_cast<const FontAsset>(decoded.asset)->faceCount, 1);
}

TEST(Font, GlyphsAreRasterisedOncePerFaceSizeAndStyle) {
    auto face = FontFace::Get(nullptr, 31, FontStyle::Normal);
    ASSERT_TRUE(face);
    // The counter is static and covers every face, so only differences from `start` mean anything.
    // No other test here uses size 31, so the glyph cannot have been drawn by one of them.
    const auto start = FontFace::rasterizations();
    const AtlasGlyph* glyph = face->Glyph(U'字');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(face->Glyph(U'字'), glyph);
    EXPECT_EQ(FontFace::rasterizations(), start + 1);
    // Another style is another face and atlas.
    auto bold = FontFace::Get(nullptr, 31, FontStyle::Bold);
    EXPECT_NE(bold, face);
    bold->Glyph(U'字');
    EXPECT_EQ(FontFace::rasterizations(), start + 2);
    // The glyph has ink in the atlas.
    int ink = 0;
    // Counts the pixels of the glyph's rectangle whose alpha, the fourth byte, is above 128. In an
    // atlas 256 wide, pixel (2, 1) has its alpha at (1 * 256 + 2) * 4 + 3 = 1035.
    for (int y = glyph->y; y < glyph->y + glyph->height; ++y)
        for (int x = glyph->x; x < glyph->x + glyph->width; ++x)
            ink += face->atlas()
                       ->pixels[(static_cast<std::size_t>(y) * face->atlas()->width + x) * 4 + 3] >
                   128;
    EXPECT_GT(ink, 20);
}

TEST(Font, ManyGlyphsGrowTheAtlasAndChangeItsGeneration) {
    auto face = FontFace::Get(nullptr, 60, FontStyle::Normal);
    ASSERT_TRUE(face);
    const auto generation = face->atlasGeneration();
    // If each filled its square, 80 glyphs at size 60 would take 80 * 60 * 60 = 288000 pixels,
    // against the 65536 of a 256 x 256 sheet.
    for (char32_t c = U'一'; c < U'一' + 80; ++c)
        face->Glyph(c);
    EXPECT_GT(face->atlasGeneration(), generation);
    EXPECT_GT(face->atlas()->height, 256);
}

TEST(LooseResolver, GivesAssetsByPathInsideTheDataFolderOnly) {
    testing_support::TempDir dir;
    dir.Write("data/UI/panel.png", asset_samples::Png(8, 8));
    dir.Write("data/UI/panel.png.sprite.json", R"({"border": [2, 3, 2, 3], "pixelsPerUnit": 50})");
    dir.Write("data/Templates/Box.json", R"({"objects": []})");
    // This file exists beside the data folder, so the lookups of it below fail because of their
    // path and not because nothing is there.
    dir.Write("secret.png", asset_samples::Png(2, 2));
    const AssetResolver resolve = MakeLooseAssetResolver((dir / "data").string() + "/");
    auto sprite =
        std::dynamic_pointer_cast<const Sprite>(resolve("UI/panel.png", AssetType::Sprite));
    ASSERT_TRUE(sprite);
    // The border and the scale come from the JSON file named after the image with ".sprite.json"
    // added.
    EXPECT_EQ(sprite->border, (Vector4{2, 3, 2, 3}));
    EXPECT_EQ(sprite->pixelsPerUnit, 50);
    EXPECT_EQ(resolve("UI/panel.png", AssetType::Sprite), sprite);  // loaded once
    EXPECT_TRUE(resolve("UI/panel.png", AssetType::Texture));
    // A template is found by its bare name, without the Templates folder or the extension.
    EXPECT_TRUE(resolve("Box", AssetType::Template));
    // Climbing out directly, an absolute path, climbing out from a subfolder, and a backslash,
    // which is refused although the same file opens with a forward slash.
    for (const char* outside :
         {"../secret.png", "/etc/hostname", "UI/../../secret.png", "UI\\panel.png"})
        EXPECT_FALSE(resolve(outside, AssetType::Texture)) << outside;
    EXPECT_FALSE(resolve("UI/missing.png", AssetType::Texture));
    EXPECT_FALSE(resolve("UI/panel.png", AssetType::Font));  // wrong type
}

}  // namespace
}  // namespace engine
