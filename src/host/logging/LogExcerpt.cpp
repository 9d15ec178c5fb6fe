#include "host/logging/LogExcerpt.h"

namespace host {

std::string LogExcerpt(std::string_view body, std::size_t head) {
    if (body.size() <= head) return std::string(body);
    std::size_t cut = head;
    // Step back over continuation bytes so that the excerpt stays valid UTF-8 when the body is.
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80)
        --cut;
    std::string out(body.substr(0, cut));
    out += "...(" + std::to_string(body.size()) + " bytes)";
    return out;
}

}  // namespace host
