// Every text check of GTools answers for any bytes, without faults: the identity card checks
// (also called directly with any length), the character classes and lengths, the substring and
// split helpers, and the colour parser (always a colour with channels in 0..1).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/util/GTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using host::GTools;
    const bool id = GTools::checkIDCard(text);
    if (id && size != 15 && size != 18) std::abort();
    GTools::IsIDCard15(text);
    GTools::CheckIDCard18(text);
    GTools::isNull(text);
    GTools::isHaveChinese(text);
    GTools::isHaveSpecial(text);
    GTools::checkAllNumber(text);
    GTools::isLettersAndNumbers(text);
    if (GTools::strLenChiniese(text) < 0) std::abort();
    GTools::isChinese(text);
    const std::string_view half = text.substr(0, size / 2);
    GTools::subBetweenString(text, half, text.substr(size / 2));
    GTools::splitString(text, half);
    GTools::subStringByLength(text, static_cast<int>(size % 7), static_cast<int>(size % 5));
    // The code points of the text re-encode to valid UTF-8 of the same count.
    if (GTools::CodePoints(GTools::FromCodePoints(GTools::CodePoints(text))).size() !=
        GTools::CodePoints(text).size())
        std::abort();
    const engine::Color c = GTools::getHexToRGBA(text);
    for (float v : {c.r, c.g, c.b, c.a})
        if (!(v >= 0 && v <= 1)) std::abort();
    return 0;
}
