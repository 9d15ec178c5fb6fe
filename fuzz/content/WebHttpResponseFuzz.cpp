// An entrance server answer of any content, verified and read by key.
#include <cstdint>
#include <string>

#include "host/http/WebHttpResponseData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    host::WebHttpResponseData response(std::string(reinterpret_cast<const char*>(data), size));
    if (response.parse("fuzzEntranceSignKey001")) {
        response.GetS("status");
        response.GetI("status");
        response.GetList("resDatas");
        response.Get("notice");
    }
    return 0;
}
