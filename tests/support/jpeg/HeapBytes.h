#pragma once
// A caller's buffer for the JPEG functions, made the way callers make them:
// bytes from the process heap.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/mxkfront/PNXSimpleBinaryData.h"

namespace hlx::testjpeg {

inline PNXSimpleBinaryData HeapCopy(const std::vector<std::uint8_t>& bytes) {
    PNXSimpleBinaryData b;
    b.data = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(bytes.size(), 1)));
    if (!b.data)
        return b;
    std::memcpy(b.data, bytes.data(), bytes.size());
    b.size = bytes.size();
    return b;
}

inline std::vector<std::uint8_t> Bytes(const PNXSimpleBinaryData& b) {
    return std::vector<std::uint8_t>(b.data, b.data + b.size);
}

}  // namespace hlx::testjpeg
