#include "platform/hid_collection_path.h"

#include <charconv>

#include <fmt/format.h>

#include "platform/hid_bus.h"

namespace telvoran::platform {

namespace {

constexpr std::string_view kCollectionSuffix = "&col";

std::string suffixedPath(std::string_view nodePath, size_t collection) {
    return fmt::format("{}{}{:02}", nodePath, kCollectionSuffix, collection + 1);
}

} // namespace

std::vector<std::string> collectionInterfacePaths(std::string_view nodePath, std::span<const uint8_t> descriptor) {
    const size_t count = countTopLevelCollections(descriptor).value_or(1);
    if (count <= 1) {
        return {std::string(nodePath)};
    }
    std::vector<std::string> paths;
    paths.reserve(count);
    for (size_t collection = 0; collection < count; ++collection) {
        paths.push_back(suffixedPath(nodePath, collection));
    }
    return paths;
}

HidCollectionAddress collectionAddressOf(std::string_view interfacePath) {
    const size_t at = interfacePath.rfind(kCollectionSuffix);
    if (at == std::string_view::npos) {
        return {std::string(interfacePath), 0};
    }
    const std::string_view digits = interfacePath.substr(at + kCollectionSuffix.size());
    size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Only the form suffixedPath writes: anything else is part of a node path.
    if (error != std::errc{} || end != digits.data() + digits.size() || number == 0) {
        return {std::string(interfacePath), 0};
    }
    const std::string_view nodePath = interfacePath.substr(0, at);
    if (suffixedPath(nodePath, number - 1) != interfacePath) {
        return {std::string(interfacePath), 0};
    }
    return {std::string(nodePath), number - 1};
}

} // namespace telvoran::platform
