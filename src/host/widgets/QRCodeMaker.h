#pragma once
// QRCodeMaker: QR code pictures, made with libqrencode.
//
//   GenerateQRImageConstantSize(content, width, height)
//       a width x height texture of the QR code of `content` (UTF-8 bytes, margin of one
//       module, black on white, each pixel taking the module it falls in); nullptr and an
//       error line for empty content, content too long for a code, or a size of 0 or less
//   TextureToTexture2D(texture)
//       a readable RGBA copy of any texture, drawn into a temporary render target and read
//       back; nullptr for a null texture
//   saveMainTextureToPng(filePath, teture)
//       for a plain texture (not a render target): its pixels as PNG in `filePath`, replacing
//       an existing file atomically (a failed write leaves the old file); false for other
//       kinds of texture and on an input/output failure
//   MixImagAndQRCode(tex_base, tex_code)
//       a copy of the base picture with the code's pixels written into its centre; the parts
//       of a code larger than the base are clipped
//
// On its first frame the component shows the 256 x 256 code of kSampleAddress in Raw_QRCode,
// writes the 256 x 256 code of kShareAddress into a copy of Raw_Bg's picture, shows it in
// Raw_Result, saves it as "ShotShare.png" in the writable data folder and logs whether saving
// succeeded.
//
// NOT thread safe: main thread only.

#include <memory>
#include <string>

#include "engine/asset/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class RawImage;
}

namespace host {

class QRCodeMaker : public engine::Component {
public:
    static constexpr const char* kSampleAddress = "https://example.com/";
    static constexpr const char* kShareAddress = "https://example.com/share";
    static constexpr const char* kShareFile = "ShotShare.png";
    static constexpr int kSampleSize = 256;

    engine::Ref<engine::RawImage> Raw_QRCode;
    engine::Ref<engine::RawImage> Raw_Bg;
    engine::Ref<engine::RawImage> Raw_Result;

    static std::shared_ptr<engine::Texture2D> GenerateQRImageConstantSize(
        const std::string& content, int width, int height);
    static std::shared_ptr<engine::Texture2D> TextureToTexture2D(const engine::Texture2D* texture);
    static bool saveMainTextureToPng(const std::string& filePath, const engine::Texture2D* teture);
    static std::shared_ptr<engine::Texture2D> MixImagAndQRCode(const engine::Texture2D* tex_base,
                                                               const engine::Texture2D* tex_code);

protected:
    void Start() override;
};

}  // namespace host
