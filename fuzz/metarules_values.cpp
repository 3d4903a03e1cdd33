// Arbitrary bytes as a typed value converted to another type, as a property
// item read at an offset, as a path of the core's grammar and as a path asked
// of the memory store. Input: source type, target type, offset, count, then
// the bytes (see metarules_values_seeds.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libs/metarules/ValueTypes.h"
#include "outside/mxkcore/MxkPath.h"
#include "outside/mxkcore/MxkPluginObjects.h"
#include "outside/mxkcore/MxkValueBuffer.h"

namespace {

namespace t = mxkplug;

// The low four bits carry over as the element type and bit 4 becomes the array flag 0x1000; the
// top three bits are ignored. So 0x14 gives 0x1004, and 0xE4 gives plain 4.
std::uint32_t TypeFrom(std::uint8_t b) { return (b & 0x0F) | ((b & 0x10) ? 0x1000u : 0u); }

void Fill(t::ValueBuffer* b, std::uint32_t type, const std::uint8_t* data, std::size_t size) {
    const std::uint32_t element = type & 0xFF;
    const bool array = type & 0x1000;
    // The copy gives the typed pointers below 8-byte alignment, which the raw input does not
    // promise. The extra words leave zero padding behind the data, so a scalar read of up to 8
    // bytes stays inside the vector even when size is 0 (two zero words).
    std::vector<std::uint64_t> aligned(size / 8 + 2, 0);
    std::memcpy(aligned.data(), data, size);
    const void* p = aligned.data();
    auto w = static_cast<const std::uint32_t*>(p);
    // Whole elements only, a remainder is dropped: 10 bytes as 4-byte elements give 2. An empty
    // input gives an array of 0.
    auto n = [&](std::size_t bytes) { return static_cast<std::uint32_t>(array ? size / bytes : 1); };
    switch (element) {
    case 1: array ? b->SetUInt8Array(static_cast<const std::uint8_t*>(p), n(1)) : b->SetUInt8(*static_cast<const std::uint8_t*>(p)); break;
    case 7: array ? b->SetByteArray(static_cast<const std::uint8_t*>(p), n(1)) : b->SetByte(*static_cast<const std::uint8_t*>(p)); break;
    case 6: array ? b->SetInt8Array(static_cast<const std::int8_t*>(p), n(1)) : b->SetInt8(*static_cast<const std::int8_t*>(p)); break;
    case 3: array ? b->SetUInt16Array(static_cast<const std::uint16_t*>(p), n(2)) : b->SetUInt16(*static_cast<const std::uint16_t*>(p)); break;
    case 8: array ? b->SetInt16Array(static_cast<const std::int16_t*>(p), n(2)) : b->SetInt16(*static_cast<const std::int16_t*>(p)); break;
    case 4: array ? b->SetUInt32Array(w, n(4)) : b->SetUInt32(*w); break;
    case 9: array ? b->SetInt32Array(static_cast<const std::int32_t*>(p), n(4)) : b->SetInt32(static_cast<std::int32_t>(*w)); break;
    case 11: array ? b->SetFloatArray(static_cast<const float*>(p), n(4)) : b->SetFloat(*static_cast<const float*>(p)); break;
    case 12: array ? b->SetDoubleArray(static_cast<const double*>(p), n(8)) : b->SetDouble(*static_cast<const double*>(p)); break;
    // Rationals and 64-bit integers go in as pairs of 32-bit words, so their count divides by 8
    // although the pointer is to words.
    case 5: array ? b->SetRationalArray(w, n(8)) : b->SetRational(w[0], w[1]); break;
    case 10: array ? b->SetSRationalArray(w, n(8)) : b->SetSRational(w[0], w[1]); break;
    case 14: array ? b->SetUInt64Array(w, n(8)) : b->SetUInt64(w[0], w[1]); break;
    case 15: array ? b->SetInt64Array(w, n(8)) : b->SetInt64(w[0], w[1]); break;
    case 2: {
        // Texts split at zero bytes, one unit per byte.
        std::vector<std::u16string> texts(1);
        // The list starts with one empty text, so back() is valid from the first byte. The bytes
        // 7, 0, 8 (as characters) give two texts, and a trailing zero adds an empty one.
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0)
                texts.emplace_back();
            else
                texts.back().push_back(static_cast<char16_t>(data[i]));
        }
        // Pointers are taken only after the split is done, because a growing vector moves its
        // strings and would leave earlier pointers dangling.
        std::vector<const char16_t*> pointers;
        for (const auto& s : texts)
            pointers.push_back(s.c_str());
        // A scalar takes just the text before the first zero byte.
        array ? b->SetTextArray(pointers.data(), static_cast<std::uint32_t>(pointers.size())) : b->SetText(pointers[0]);
        break;
    }
    // Element types 0 and 13 end here and leave the buffer as it was created.
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly four bytes pass and run everything below with an empty payload.
    if (size < 4)
        return 0;
    const std::uint32_t from = TypeFrom(data[0]), to = TypeFrom(data[1]);
    const std::uint32_t offset = data[2], count = data[3];
    data += 4;
    size -= 4;

    t::ValueBuffer* buffer = nullptr;
    if (hlx::mxk::CreateValueBuffer(&buffer) < 0)
        return 0;
    Fill(buffer, from, data, size);
    metarules::ConvertTo(buffer, to);
    // The shift of 0 to 7 turns the source type into varied masks; the largest, 0x100F << 7, still
    // fits 32 bits.
    metarules::TypeMaskAccepts(static_cast<std::uint32_t>(from) << (to & 7), buffer);

    hlx::mxk::PropertyItemImpl* item = nullptr;
    if (hlx::mxk::PropertyItemImpl::Create(&item) >= 0) {
        item->WriteBytes(0, data, static_cast<std::uint32_t>(size));
        // Offset and count go up to 255 whatever the payload's length, so reads past the item's
        // end are exercised too. The buffer is reused, so WriteValue gets whatever this read left
        // in it.
        item->ReadArray(offset, to, count, buffer);
        item->WriteValue(offset, buffer);
        item->Release();
    }

    // The bytes as a path of the core, one unit per byte.
    const std::u16string text(data, data + size);
    hlx::mxk::StorePath storePath;
    hlx::mxk::ParseStorePath(text, storePath);
    hlx::mxk::MetadataPath exifPath;
    hlx::mxk::ParseMetadataPath(text, exifPath);

    auto* store = new hlx::mxk::MemoryMetadataStore(0x0201, 0);
    store->SetValue(u"/ImageProp/A", buffer);
    // The stored name is the prefix, so an empty payload, or one starting with a zero byte, asks
    // for the stored path itself; other payloads extend it by up to 24 units.
    std::u16string path(u"/ImageProp/A");
    for (std::size_t i = 0; i < size && i < 24; ++i)
        path.push_back(static_cast<char16_t>(data[i]));
    store->GetValue(path.c_str(), buffer);
    // Removal follows the read, which could otherwise find nothing.
    store->RemoveValue(path.c_str());
    store->Release();
    buffer->Release();
    return 0;
}
