// QR codes for the scripts: QRCodeMaker's operations as statics, and the textures they give.
//
//   local code = QRCodeMaker.GenerateQRImageConstantSize("https://example.com/", 256, 256)
//   QRCodeMaker.saveMainTextureToPng(FileUtils.Instance.WritablePath .. "code.png", code)
//   local mixed = QRCodeMaker.MixImagAndQRCode(base, code)
//   code.width, code.height
//
// A code that cannot be made is nil (with the error line of the maker).
#include <memory>
#include <string>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/Image.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaSceneObject.h"
#include "host/widgets/QRCodeMaker.h"
#include "host/widgets/TouchWidgetTypes.h"

namespace host {

void BindQRCodeMaker(engine::LuaState& state) {
    using engine::Texture2D;
    RegisterBehaviourWidgets();
    engine::LuaClass c = BindComponentClass<QRCodeMaker>(state, "QRCodeMaker");
    c.Static("GenerateQRImageConstantSize",
             [](std::string content, int width, int height) {
                 return QRCodeMaker::GenerateQRImageConstantSize(content, width, height);
             })
        .Static("TextureToTexture2D",
                [](Texture2D* texture) { return QRCodeMaker::TextureToTexture2D(texture); })
        .Static("saveMainTextureToPng",
                [](std::string filePath, Texture2D* texture) {
                    return QRCodeMaker::saveMainTextureToPng(filePath, texture);
                })
        .Static("MixImagAndQRCode", [](Texture2D* base, Texture2D* code) {
            return QRCodeMaker::MixImagAndQRCode(base, code);
        });
    AddComponentRef(c, "Raw_QRCode", &QRCodeMaker::Raw_QRCode, "QRCodeMaker.Raw_QRCode");
    AddComponentRef(c, "Raw_Bg", &QRCodeMaker::Raw_Bg, "QRCodeMaker.Raw_Bg");
    AddComponentRef(c, "Raw_Result", &QRCodeMaker::Raw_Result, "QRCodeMaker.Raw_Result");
}

}  // namespace host
