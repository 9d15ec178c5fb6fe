/*
 * Holds the configured key path and reads the whole key file afresh on each GetKey call, so
 * SetKeyResource has to run first.
 */
#include "host/util/API.h"

#include <fstream>
#include <iterator>

#include "host/logging/_l.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

std::string& Resource() {
    static std::string path;
    return path;
}

}  // namespace

void API::SetKeyResource(std::string relativePath) {
    Resource() = std::move(relativePath);
}

const std::string& API::KeyResource() {
    return Resource();
}

std::optional<std::vector<std::uint8_t>> API::GetKey() {
    if (Resource().empty()) {
        _l::e("API.GetKey: no key resource is configured");
        return std::nullopt;
    }
    // The two parts are joined as they stand; no separator is added.
    const std::string path = FileUtils::Instance().DataPath() + Resource();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        _l::e("API.GetKey: cannot read the key resource " + path);
        return std::nullopt;
    }
    // The buffer iterators take raw bytes, whitespace included. An empty file gives an empty
    // vector, not nullopt.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

}  // namespace host
