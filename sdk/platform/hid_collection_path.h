#pragma once
// Interface paths of HID nodes whose report descriptor declares several
// top-level collections. Every collection is an interface of its own: a
// node with one collection keeps its own path; otherwise collection i
// (counted from 0) is "<node path>&col" followed by i + 1 in two or more
// digits ("/dev/hidraw3&col01", "/dev/hidraw3&col02"), the way the platform
// the library was first written for numbers them. Every backend forms and
// reads its paths with these helpers; a node path must not itself end in
// that suffix.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvoran::platform {

// The interfaces of one node, in collection order: the node path alone for
// a descriptor with one collection or one that cannot be parsed (its open
// then fails on the descriptor), else one suffixed path per collection.
std::vector<std::string> collectionInterfacePaths(std::string_view nodePath, std::span<const uint8_t> descriptor);

// The node and collection an interface path names. A path without the
// suffix names the node itself and collection 0. Whether the node has that
// collection is the backend's to check: open the path only when
// collectionInterfacePaths of the node's descriptor lists it.
struct HidCollectionAddress {
    std::string nodePath;
    size_t collection = 0;
};
HidCollectionAddress collectionAddressOf(std::string_view interfacePath);

} // namespace telvoran::platform
