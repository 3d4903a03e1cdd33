#pragma once
// The byte buffer and the colour-space code that the JPEG functions pass
// across library boundaries.
#include <cstdint>
#include <cstdlib>

// Colour space of a still.
enum EColorspaceEx : std::uint32_t {
    eColorspaceEx_sRGB = 1,
    eColorspaceEx_AdobeRGB = 2,
};

// Bytes from the process heap (std::malloc, which every library of the
// process shares) and their count. The holder owns the bytes; the destructor
// frees them. One holder at a time: the buffer moves but is never copied.
struct PNXSimpleBinaryData {
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;

    PNXSimpleBinaryData() = default;
    ~PNXSimpleBinaryData() { Free(); }
    PNXSimpleBinaryData(const PNXSimpleBinaryData&) = delete;
    PNXSimpleBinaryData& operator=(const PNXSimpleBinaryData&) = delete;
    PNXSimpleBinaryData(PNXSimpleBinaryData&& other) noexcept : data(other.data), size(other.size) {
        other.data = nullptr;
        other.size = 0;
    }
    PNXSimpleBinaryData& operator=(PNXSimpleBinaryData&& other) noexcept {
        if (this != &other) {
            Free();
            data = other.data;
            size = other.size;
            other.data = nullptr;
            other.size = 0;
        }
        return *this;
    }

    // Frees the bytes and leaves the buffer empty.
    void Free() {
        std::free(data);
        data = nullptr;
        size = 0;
    }
};
