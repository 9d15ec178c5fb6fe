// Faces and glyph atlases on SDL2_ttf. One process-wide lock serialises every FreeType call:
// SDL2_ttf keeps one FreeType library for all fonts, and FreeType allows no concurrent use of
// it (DecodeFont runs on bundle workers, drawing on the main thread).
#include "engine/asset/Font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/base/Log.h"

namespace engine {
namespace {

// Compared whole with the family name SDL2_ttf reports, so the other regional faces of the same
// collection do not match.
constexpr const char* kDefaultFamily = "Noto Sans CJK SC";
constexpr int kAtlasStart = 256;
constexpr int kAtlasMax = 4096;

// The mutex is not recursive: code that holds it must not call anything that takes it again, such
// as Metrics, the FontFace constructor or the destructor of a Handle.
std::mutex& TtfLock() {
    static std::mutex lock;
    return lock;
}

// Call with the lock held.
bool EnsureTtf() {
    // Asking first keeps SDL2_ttf's own start count from rising with each caller. A failed start
    // is not remembered, so the next call tries again.
    if (TTF_WasInit()) return true;
    if (TTF_Init() != 0) {
        Log::Error(std::string("fonts: SDL2_ttf cannot start: ") + TTF_GetError());
        return false;
    }
    return true;
}

std::uint64_t rasterCount = 0;

// When no face is found the path stays empty and the index stays -1, which Get tests before it
// opens anything.
struct DefaultFace {
    std::string path;
    int index = -1;
};

// Call with the lock held.
const DefaultFace& FindDefaultFace() {
    // The search runs once and its result is kept for the process, a failure included. Changing
    // the environment variable afterwards has no effect.
    static const DefaultFace face = [] {
        DefaultFace found;
        std::vector<std::string> candidates;
        if (const char* env = std::getenv("GAMEHOST_DEFAULT_FONT"); env && *env)
            candidates.emplace_back(env);
        candidates.emplace_back("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
        candidates.emplace_back("/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc");
        // The file from the environment comes first and the first match wins. A file that is
        // missing, unreadable as a font or without the family is passed over, so the standard
        // paths still get their turn.
        for (const std::string& path : candidates) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            TTF_Font* probe = TTF_OpenFont(path.c_str(), 12);
            if (!probe) continue;
            // The face count is known only from an open font, so the file is opened once to count
            // and then once per index to read the family name.
            const long faces = TTF_FontFaces(probe);
            TTF_CloseFont(probe);
            for (long i = 0; i < faces; ++i) {
                TTF_Font* font = TTF_OpenFontIndex(path.c_str(), 12, i);
                if (!font) continue;
                const char* family = TTF_FontFaceFamilyName(font);
                // The name belongs to the open font, so it is compared before TTF_CloseFont.
                const bool match = family && std::string_view(family) == kDefaultFamily;
                TTF_CloseFont(font);
                if (match) return DefaultFace{path, static_cast<int>(i)};
            }
        }
        Log::Error(std::string("fonts: no font file with the family '") + kDefaultFamily +
                   "' (install fonts-noto-cjk)");
        return found;
    }();
    return face;
}

int TtfStyle(FontStyle style) {
    switch (style) {
        case FontStyle::Bold:
            return TTF_STYLE_BOLD;
        case FontStyle::Italic:
            return TTF_STYLE_ITALIC;
        case FontStyle::BoldAndItalic:
            return TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
        case FontStyle::Normal:
            break;
    }
    return TTF_STYLE_NORMAL;
}

using FaceKey = std::tuple<const FontAsset*, int, int>;
// The key holds a raw pointer. This works because a cached face owns a reference to its FontAsset,
// so the address cannot pass to another asset while the entry exists. A null pointer stands for
// the default face.
std::map<FaceKey, std::shared_ptr<FontFace>>& Faces() {
    static std::map<FaceKey, std::shared_ptr<FontFace>> faces;
    return faces;
}

}  // namespace

struct FontFace::Handle {
    TTF_Font* font = nullptr;
    // Takes the lock itself, so a Handle must not be destroyed by a thread that already holds it.
    // Once SDL2_ttf has shut down the font is left alone, since TTF_CloseFont needs the library
    // running.
    ~Handle() {
        std::lock_guard lock(TtfLock());
        if (font && TTF_WasInit()) TTF_CloseFont(font);
    }
};

int CountFontFaces(std::string_view bytes, std::string& error) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        error = "not a font: empty or too large";
        return 0;
    }
    std::lock_guard lock(TtfLock());
    if (!EnsureTtf()) {
        error = "fonts are not available";
        return 0;
    }
    // SDL reads the caller's bytes in place, so they must last until TTF_CloseFont below. The
    // argument 1 hands the stream to SDL2_ttf, which closes it even when the open fails.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, 12) : nullptr;
    if (!font) {
        error = std::string("damaged font: ") + TTF_GetError();
        return 0;
    }
    const long faces = TTF_FontFaces(font);
    TTF_CloseFont(font);
    // The count is capped at 65536 before it is narrowed to int. An open font counts as at least
    // one face, which leaves 0 to mean failure.
    return faces > 0 ? static_cast<int>(std::min<long>(faces, 1 << 16)) : 1;
}

const std::string& FontFace::DefaultFontPath() {
    std::lock_guard lock(TtfLock());
    EnsureTtf();
    return FindDefaultFace().path;
}

std::uint64_t FontFace::rasterizations() {
    std::lock_guard lock(TtfLock());
    return rasterCount;
}

// Releases the map's references only: a face still held elsewhere lives on, and the next Get for
// its key builds a separate object with its own atlas.
void FontFace::ClearCache() {
    Faces().clear();
}

std::shared_ptr<FontFace> FontFace::Get(const std::shared_ptr<const FontAsset>& font, int pixelSize,
                                        FontStyle style) {
    // Clamping comes before the key is built, so sizes 500 and 900 share one face.
    pixelSize = std::clamp(pixelSize, 1, 500);
    const FaceKey key{font.get(), pixelSize, static_cast<int>(style)};
    auto& faces = Faces();
    if (auto found = faces.find(key); found != faces.end()) return found->second;

    // Declared outside the locked block on purpose. On an early return the lock is released first
    // and the handle destroyed after it; the other way round, its destructor would wait for a lock
    // its own thread holds.
    auto handle = std::make_unique<Handle>();
    {
        std::lock_guard lock(TtfLock());
        if (!EnsureTtf()) return nullptr;
        if (font) {
            SDL_RWops* rw =
                SDL_RWFromConstMem(font->bytes.data(), static_cast<int>(font->bytes.size()));
            handle->font = rw ? TTF_OpenFontIndexRW(rw, 1, pixelSize, 0) : nullptr;
        } else {
            const DefaultFace& face = FindDefaultFace();
            if (face.index >= 0)
                handle->font = TTF_OpenFontIndex(face.path.c_str(), pixelSize, face.index);
        }
        if (!handle->font) {
            // Failures are not cached in Faces, so each later Get tries to open the font again.
            // This set keeps the log to one line per asset, whatever the size or style.
            static std::set<const FontAsset*> reported;
            if (reported.insert(font.get()).second) {
                Log::Error("fonts: cannot open the font '" +
                           (font ? font->name() : std::string(kDefaultFamily)) +
                           "': " + TTF_GetError());
            }
            return nullptr;
        }
        // Style and hinting are set before the constructor measures the font and before any glyph
        // is drawn, so measurements and bitmaps agree.
        TTF_SetFontStyle(handle->font, TtfStyle(style));
        TTF_SetFontHinting(handle->font, TTF_HINTING_LIGHT);
    }
    // The lock is free again here because the constructor takes it.
    std::shared_ptr<FontFace> face(new FontFace(std::move(handle), font, pixelSize));
    faces.emplace(key, face);
    return face;
}

FontFace::FontFace(std::unique_ptr<Handle> handle, std::shared_ptr<const FontAsset> font, int size)
    : handle_(std::move(handle)), font_(std::move(font)), pixelSize_(size) {
    std::lock_guard lock(TtfLock());
    ascent_ = TTF_FontAscent(handle_->font);
    descent_ = TTF_FontDescent(handle_->font);
    height_ = TTF_FontHeight(handle_->font);
    lineSkip_ = TTF_FontLineSkip(handle_->font);
    atlas_ = std::make_shared<Texture2D>(
        "font atlas", kAtlasStart, kAtlasStart,
        std::vector<std::uint8_t>(static_cast<std::size_t>(kAtlasStart) * kAtlasStart * 4, 0));
    atlas_->Apply();
}

FontFace::~FontFace() = default;

// Answers are kept by code point, including those for characters the face lacks, so FreeType is
// asked once for each.
GlyphMetrics FontFace::Metrics(char32_t codepoint) {
    if (auto found = metrics_.find(codepoint); found != metrics_.end()) return found->second;
    GlyphMetrics m;
    {
        std::lock_guard lock(TtfLock());
        m.provided = TTF_GlyphIsProvided32(handle_->font, codepoint) != 0;
        if (TTF_GlyphMetrics32(handle_->font, codepoint, &m.minX, &m.maxX, &m.minY, &m.maxY,
                               &m.advance) != 0) {
            // Clears `provided` too, so a failed query never leaves half-filled metrics.
            m = GlyphMetrics{};
        }
    }
    metrics_.emplace(codepoint, m);
    return m;
}

// Packs glyphs left to right on shelves, one pixel apart, and gives the top-left corner in x and
// y. Each turn of the loop places the glyph, enlarges the atlas or gives up, so it ends. Call it
// before using atlas_, which it may replace.
bool FontFace::Place(int width, int height, int& x, int& y) {
    for (;;) {
        // With a 256 wide atlas, shelfX_ at 250 and a glyph 10 wide, 260 is too far: the next
        // shelf starts one pixel below the tallest glyph of this one.
        if (shelfX_ + width > atlas_->width) {
            shelfY_ += shelfHeight_ + 1;
            shelfX_ = 0;
            shelfHeight_ = 0;
        }
        if (width <= atlas_->width && shelfY_ + height <= atlas_->height) {
            x = shelfX_;
            y = shelfY_;
            shelfX_ += width + 1;
            shelfHeight_ = std::max(shelfHeight_, height);
            return true;
        }
        // Grow: taller first, then wider; the glyphs keep their pixel places.
        const int newWidth = atlas_->height >= kAtlasMax || width > atlas_->width
                                 ? std::min(atlas_->width * 2, kAtlasMax)
                                 : atlas_->width;
        const int newHeight = std::min(atlas_->height * 2, kAtlasMax);
        // Neither side can grow any more. A glyph wider than the atlas doubles both sides at once,
        // for example 256x256 to 512x512.
        if (newWidth == atlas_->width && newHeight == atlas_->height) return false;
        // Copied row by row, because a wider atlas has longer rows and a single block copy would
        // shear the picture.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(newWidth) * newHeight * 4, 0);
        for (int row = 0; row < atlas_->height; ++row) {
            std::copy_n(atlas_->pixels.begin() + static_cast<std::size_t>(row) * atlas_->width * 4,
                        atlas_->width * 4,
                        pixels.begin() + static_cast<std::size_t>(row) * newWidth * 4);
        }
        // A new texture object replaces the old one, so a holder of the earlier atlas() keeps the
        // old picture. Stored glyph positions in pixels stay valid; coordinates divided by the
        // atlas size do not.
        atlas_ = std::make_shared<Texture2D>("font atlas", newWidth, newHeight, std::move(pixels));
        atlas_->Apply();
        ++generation_;
    }
}

// Renders outside the cache only once per code point. A null result is stored as well, so a space,
// or a glyph that found no room, is not rendered again.
const AtlasGlyph* FontFace::Glyph(char32_t codepoint) {
    if (auto found = glyphs_.find(codepoint); found != glyphs_.end()) return found->second.get();
    std::unique_ptr<AtlasGlyph> glyph;
    SDL_Surface* rgba = nullptr;
    int minX = 0;
    {
        std::lock_guard lock(TtfLock());
        int maxX = 0, minY = 0, maxY = 0, advance = 0;
        TTF_GlyphMetrics32(handle_->font, codepoint, &minX, &maxX, &minY, &maxY, &advance);
        SDL_Surface* surface =
            TTF_RenderGlyph32_Blended(handle_->font, codepoint, SDL_Color{255, 255, 255, 255});
        // Counts attempts, including those that give no surface.
        ++rasterCount;
        if (surface) {
            // On a little-endian machine this format lies in memory as R, G, B, A, the byte order
            // of the atlas.
            rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
            SDL_FreeSurface(surface);
        }
    }
    if (rgba && rgba->w > 0 && rgba->h > 0) {
        int x = 0, y = 0;
        if (Place(rgba->w, rgba->h, x, y)) {
            glyph = std::make_unique<AtlasGlyph>();
            glyph->x = x;
            glyph->y = y;
            glyph->width = rgba->w;
            glyph->height = rgba->h;
            // Only a negative minX moves the bitmap: -2 gives -2, while 3 gives 0.
            glyph->offsetX = std::min(0, minX);
            SDL_LockSurface(rgba);
            for (int row = 0; row < rgba->h; ++row) {
                // Steps by pitch, since SDL may pad its rows beyond width times 4.
                const auto* src = static_cast<const std::uint8_t*>(rgba->pixels) +
                                  static_cast<std::size_t>(row) * rgba->pitch;
                std::copy_n(src, rgba->w * 4,
                            atlas_->pixels.begin() +
                                (static_cast<std::size_t>(y + row) * atlas_->width + x) * 4);
            }
            SDL_UnlockSurface(rgba);
            atlas_->Apply();
        } else {
            Log::Error("fonts: the glyph atlas is full; a glyph is left out");
        }
    }
    if (rgba) SDL_FreeSurface(rgba);
    const AtlasGlyph* out = glyph.get();
    glyphs_.emplace(codepoint, std::move(glyph));
    return out;
}

}  // namespace engine
