// Stand-in for the outside colour-management library: the five entry points
// of outside/klr/Klr.h over Little CMS 2. Each transform has its own Little
// CMS context, so transforms made on different threads share nothing.
#include <lcms2.h>

#include <atomic>
#include <new>

#include "outside/klr/Klr.h"
#include "platform/bytes/ByteReader.h"
#include "platform/hlx_export.h"

// What a KLRXform points to. Either member may be null, which lets a half-built object be deleted
// when creation fails. The transform is deleted before the context it was made in.
struct KLRXformData {
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;

    ~KLRXformData() {
        if (transform)
            cmsDeleteTransform(transform);
        if (context)
            cmsDeleteContext(context);
    }
};

namespace {

// Atomic because calls on different threads read it while another may initialise or terminate.
std::atomic<bool> g_initialized{false};

// Smallest ICC profile: the 128-byte header and the tag count.
constexpr std::uint32_t kIccHeaderBytes = 132;

using hlx::bytes::LoadBE32;

// Opens the profile a description names.
std::uint32_t OpenProfile(const KLRProfileDesc* desc, cmsContext context, cmsHPROFILE* profile) {
    if (!desc)
        return kKLRErrInvalidArg;
    // The versions come first, since the other fields have their meaning only in a record of this
    // version.
    if (desc->recordVersion != kKLRProfileRecordVersion || desc->interfaceVersion != kKLRInterfaceVersion)
        return kKLRErrVersion;
    if (desc->location != kKLRProfileInMemory || desc->access != kKLRProfileRead || !desc->bytes)
        return kKLRErrInvalidArg;
    // An ICC profile begins with its own size as a big-endian number. A byteCount of 0 adopts it;
    // with a byteCount of 500, a stated 600 is refused, while a stated 400 passes and all 500
    // bytes are handed on.
    const std::uint32_t stated = LoadBE32(desc->bytes);
    std::uint32_t size = desc->byteCount;
    if (size == 0)
        size = stated;
    else if (stated > size)
        return kKLRErrProfile;  // the header claims more than the caller holds
    if (size < kIccHeaderBytes || size > kKLRMaxProfileBytes)
        return kKLRErrProfile;
    *profile = cmsOpenProfileFromMemTHR(context, desc->bytes, size);
    return *profile ? kKLROk : kKLRErrProfile;
}

// Zero is a valid set of flags, so an unknown precision has to be reported through the separate
// result.
cmsUInt32Number PrecisionFlags(std::uint32_t precision, bool* known) {
    *known = true;
    switch (precision) {
    case 0: return 0;
    case 8: return cmsFLAGS_LOWRESPRECALC;
    case kKLRPrecisionHigh: return cmsFLAGS_HIGHRESPRECALC;
    default: *known = false; return 0;
    }
}

// A map of 8-bit interleaved RGB as this library matches it.
bool UsableMap(const KLRPixmap* map) {
    if (!map || map->layout != kKLRPixmapRGB || map->channelBits != kKLRPixmapBits8 ||
        map->sampleBits != kKLRPixmapSampleBits || map->pixelStride != 3)
        return false;
    // The samples must lie as R, G, B in neighbouring bytes, because the transform is built for
    // TYPE_RGB_8 and is given only the first pointer.
    std::uint8_t* first = map->channel[0];
    if (!first || map->channel[1] != first + 1 || map->channel[2] != first + 2)
        return false;
    if (map->pixelsPerRow == 0)
        return true;
    // Only whole rows are taken: 250 pixels at 100 per row are refused. The product is widened to
    // 64 bits so that a huge row can't wrap around and pass as a small stride.
    return map->pixelCount % map->pixelsPerRow == 0 && map->rowStride >= std::uint64_t(map->pixelsPerRow) * 3;
}

// Holds a profile handle and closes it at the end of the scope; the handle stays null if opening
// fails.
class Profile {
public:
    ~Profile() {
        if (h_)
            cmsCloseProfile(h_);
    }
    cmsHPROFILE* out() { return &h_; }
    cmsHPROFILE get() const { return h_; }

private:
    cmsHPROFILE h_ = nullptr;
};

}  // namespace

// May be called again while initialised; it just sets the flag once more.
HLX_EXTERN_C std::uint32_t KLRInitialize(const KLRInitRecord* record) {
    if (!record)
        return kKLRErrInvalidArg;
    if (record->interfaceVersion != kKLRInterfaceVersion)
        return kKLRErrVersion;
    g_initialized.store(true);
    return kKLROk;
}

HLX_EXTERN_C std::uint32_t KLRTerminate() {
    // Test and reset are one atomic step, so of two simultaneous calls only one succeeds. Existing
    // transforms are not freed: KLRMatchPixmap refuses them until the next KLRInitialize, but they
    // can still be disposed of.
    return g_initialized.exchange(false) ? kKLROk : kKLRErrNotInitialized;
}

HLX_EXTERN_C std::uint32_t KLRCreateColorMatchingXform(const KLRProfileDesc* source, const KLRProfileDesc* destination,
                                                       const void* reserved, KLRXform* xform, std::uint64_t flags,
                                                       std::uint32_t intent, std::uint32_t precision,
                                                       std::uint16_t check) {
    // No C++ exception may leave this C entry point, so each one becomes a status.
    try {
        if (!xform)
            return kKLRErrInvalidArg;
        *xform = nullptr;
        if (!g_initialized.load())
            return kKLRErrNotInitialized;
        bool knownPrecision = false;
        const cmsUInt32Number lcmsFlags = PrecisionFlags(precision, &knownPrecision);
        if (reserved || flags != 0 || intent > kKLRIntentAbsoluteColorimetric || !knownPrecision || check > kKLRCheckRGB)
            return kKLRErrInvalidArg;
        auto* data = new (std::nothrow) KLRXformData();
        if (!data)
            return kKLRErrOutOfMemory;
        data->context = cmsCreateContext(nullptr, nullptr);
        if (!data->context) {
            delete data;
            return kKLRErrOutOfMemory;
        }
        Profile from, to;
        std::uint32_t status = OpenProfile(source, data->context, from.out());
        // The destination is opened only if the source was, so the first error is the one
        // returned.
        if (status == kKLROk)
            status = OpenProfile(destination, data->context, to.out());
        if (status == kKLROk && check == kKLRCheckRGB &&
            (cmsGetColorSpace(from.get()) != cmsSigRgbData || cmsGetColorSpace(to.get()) != cmsSigRgbData))
            status = kKLRErrProfile;
        if (status == kKLROk) {
            // The KLR intents use the same ICC numbers 0 to 3 as Little CMS, so the value is
            // passed on unchanged after the range check above.
            data->transform = cmsCreateTransformTHR(data->context, from.get(), TYPE_RGB_8, to.get(), TYPE_RGB_8, intent,
                                                    lcmsFlags);
            if (!data->transform)
                status = kKLRErrProfile;
        }
        if (status != kKLROk) {
            delete data;
            return status;
        }
        *xform = data;
        return kKLROk;
    } catch (...) {
        return kKLRErrOutOfMemory;
    }
}

HLX_EXTERN_C std::uint32_t KLRMatchPixmap(KLRXform xform, const KLRPixmap* source, const KLRPixmap* destination,
                                          const void* reserved, std::uint32_t reserved2) {
    if (!xform || !xform->transform || reserved || reserved2 != 0)
        return kKLRErrInvalidArg;
    if (!g_initialized.load())
        return kKLRErrNotInitialized;
    // Both maps need the same number of pixels and the same row length, but their row strides may
    // differ.
    if (!UsableMap(source) || !UsableMap(destination) || source->pixelCount != destination->pixelCount ||
        source->pixelsPerRow != destination->pixelsPerRow)
        return kKLRErrPixmap;
    if (source->pixelCount == 0)
        return kKLROk;
    if (source->pixelsPerRow == 0) {
        cmsDoTransform(xform->transform, source->channel[0], destination->channel[0], source->pixelCount);
        return kKLROk;
    }
    // Converts row by row and leaves the padding between rows alone: 1000 pixels at 100 per row
    // make 10 lines. The two final zeros are plane strides, which interleaved pixels don't use.
    cmsDoTransformLineStride(xform->transform, source->channel[0], destination->channel[0], source->pixelsPerRow,
                             source->pixelCount / source->pixelsPerRow, source->rowStride, destination->rowStride, 0, 0);
    return kKLROk;
}

// Does not ask whether the library is initialised, so transforms can be freed after KLRTerminate.
// The handle must not be used again afterwards.
HLX_EXTERN_C std::uint32_t KLRDisposeXform(KLRXform xform) {
    if (!xform)
        return kKLRErrInvalidArg;
    delete xform;
    return kKLROk;
}
