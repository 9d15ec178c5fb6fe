/*
 * Makes QR code textures, mixes them into pictures and writes pictures as PNG. The static methods
 * share no state and report failure by nullptr or false, so they can be chained: Start passes a
 * generated code to MixImagAndQRCode, which copies the base through TextureToTexture2D, and then
 * gives the result to saveMainTextureToPng. Pixels are four bytes each, in rows counted from the
 * bottom.
 */
#include "host/widgets/QRCodeMaker.h"

#include <qrencode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/render/Graphics.h"
#include "engine/ui/Image.h"
#include "host/logging/_l.h"
#include "host/util/FileUtils.h"

namespace host {

using engine::Texture2D;

namespace {

// libqrencode allocates the code, so it must go back through QRcode_free and not delete; the
// unique_ptr does this on every return path.
struct CodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

constexpr int kMargin = 1;  // modules of white around the code

}  // namespace

std::shared_ptr<Texture2D> QRCodeMaker::GenerateQRImageConstantSize(const std::string& content,
                                                                    int width, int height) {
    if (width <= 0 || height <= 0) {
        _l::e("QRCodeMaker: the code size {0}x{1} must be positive", width, height);
        return nullptr;
    }
    if (content.empty()) {
        _l::e("QRCodeMaker: no content for a code");
        return nullptr;
    }
    // The library reports its reason through errno, and a stale ERANGE from an earlier call would
    // give the wrong message below.
    errno = 0;
    std::unique_ptr<QRcode, CodeDeleter> code(
        QRcode_encodeData(static_cast<int>(content.size()),
                          reinterpret_cast<const unsigned char*>(content.data()), 0, QR_ECLEVEL_L));
    if (!code) {
        if (errno == ERANGE) {
            _l::e("QRCodeMaker: the content ({0} bytes) is too long for a code", content.size());
        } else {
            _l::e("QRCodeMaker: the code cannot be made: {0}", std::strerror(errno));
        }
        return nullptr;
    }
    auto texture = Texture2D::Create(width, height, "QRCode");
    if (!texture) return nullptr;
    // A code 21 modules wide becomes 23 with its margins. At 256 pixels, x = 11 gives 253 / 256 =
    // 0, column -1, which is margin; x = 12 gives 276 / 256 = 1, column 0, the first module.
    // Multiplying before dividing spreads the remainder, so modules differ by at most one pixel in
    // width.
    const int modules = code->width + 2 * kMargin;
    for (int y = 0; y < height; ++y) {
        // Texture rows count from the bottom; the code's first row is its top.
        const int row = (height - 1 - y) * modules / height - kMargin;
        for (int x = 0; x < width; ++x) {
            const int column = x * modules / width - kMargin;
            // The range checks must come before the data lookup, since margin pixels have a row or
            // column outside the code. Only the lowest bit of a module's byte says dark or light;
            // the others carry the library's own flags.
            const bool dark = row >= 0 && row < code->width && column >= 0 &&
                              column < code->width &&
                              (code->data[row * code->width + column] & 1) != 0;
            const std::uint8_t v = dark ? 0 : 255;
            std::uint8_t* p = &texture->pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    texture->Apply();
    return texture;
}

std::shared_ptr<Texture2D> QRCodeMaker::TextureToTexture2D(const Texture2D* texture) {
    if (texture == nullptr) {
        _l::e("QRCodeMaker.TextureToTexture2D: no texture");
        return nullptr;
    }
    // From here on the target must be released whether or not the draw or the copy succeeds, so
    // the steps below nest and do not return early.
    auto target = engine::RenderTexture::GetTemporary(texture->width, texture->height);
    if (!target) return nullptr;
    std::shared_ptr<Texture2D> copy;
    if (engine::Graphics::Blit(texture, target.get())) {
        copy = Texture2D::Create(texture->width, texture->height, texture->name());
        if (copy) {
            copy->pixels = target->pixels;
            copy->Apply();
        }
    }
    engine::RenderTexture::ReleaseTemporary(target);
    return copy;
}

bool QRCodeMaker::saveMainTextureToPng(const std::string& filePath, const Texture2D* teture) {
    // A render target is itself a Texture2D here, so only the cast can tell it apart.
    if (teture == nullptr || dynamic_cast<const engine::RenderTexture*>(teture) != nullptr) {
        _l::e("QRCodeMaker.saveMainTextureToPng: {0} is not a plain texture", filePath);
        return false;
    }
    auto copy = Texture2D::Create(teture->width, teture->height, teture->name());
    if (!copy) return false;
    copy->pixels = teture->pixels;
    const std::vector<std::uint8_t> png = copy->EncodeToPNG();
    if (png.empty()) {
        _l::e("QRCodeMaker.saveMainTextureToPng: the texture cannot be encoded");
        return false;
    }
    return FileUtils::Instance().WriteBytes(filePath, png);
}

std::shared_ptr<Texture2D> QRCodeMaker::MixImagAndQRCode(const Texture2D* tex_base,
                                                         const Texture2D* tex_code) {
    if (tex_base == nullptr || tex_code == nullptr) {
        _l::e("QRCodeMaker.MixImagAndQRCode: a picture is missing");
        return nullptr;
    }
    // Drawing into a copy leaves the caller's base picture as it was.
    auto mixed = TextureToTexture2D(tex_base);
    if (!mixed) return nullptr;
    // The code's centre on the base's centre; what falls outside the base is left out.
    const int left = (mixed->width - tex_code->width) / 2;
    const int bottom = (mixed->height - tex_code->height) / 2;
    // Bounds are in the code's own coordinates. A code of 256 on a base of 200 gives left = -28,
    // so x runs from 28 to 227 and fills base columns 0 to 199. On a base of 300, left is 22 and
    // the whole width is kept.
    const int x0 = std::max(0, -left), x1 = std::min(tex_code->width, mixed->width - left);
    const int y0 = std::max(0, -bottom), y1 = std::min(tex_code->height, mixed->height - bottom);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* from =
                &tex_code->pixels[(static_cast<std::size_t>(y) * tex_code->width + x) * 4];
            std::uint8_t* to =
                &mixed->pixels[(static_cast<std::size_t>(y + bottom) * mixed->width + (x + left)) *
                               4];
            // Alpha is copied too, without blending, so the code's white margin replaces the
            // picture beneath it.
            std::copy(from, from + 4, to);
        }
    }
    mixed->Apply();
    return mixed;
}

void QRCodeMaker::Start() {
    if (engine::RawImage* shown = Raw_QRCode.get())
        shown->SetTexture(GenerateQRImageConstantSize(kSampleAddress, kSampleSize, kSampleSize));
    engine::RawImage* background = Raw_Bg.get();
    if (background == nullptr || !background->texture()) {
        _l::w("QRCodeMaker: no background picture to mix a code into");
        return;
    }
    auto code = GenerateQRImageConstantSize(kShareAddress, kSampleSize, kSampleSize);
    // A failed code arrives as nullptr, which MixImagAndQRCode logs and turns into nullptr, so one
    // check after it covers both steps.
    auto mixed = MixImagAndQRCode(background->texture().get(), code.get());
    if (!mixed) return;
    // Raw_Result is optional: without it the mixed picture is still saved.
    if (engine::RawImage* result = Raw_Result.get()) result->SetTexture(mixed);
    const std::string path = FileUtils::Instance().WritablePath() + kShareFile;
    if (saveMainTextureToPng(path, mixed.get())) {
        _l::l("QRCodeMaker: saved {0}", path);
    } else {
        _l::e("QRCodeMaker: saving {0} failed", path);
    }
}

}  // namespace host
