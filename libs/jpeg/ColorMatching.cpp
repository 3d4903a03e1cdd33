#include "libs/jpeg/ColorMatching.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/jpeg/ColourTableLookup.h"
#include "outside/klr/Klr.h"
#include "platform/bytes/ByteReader.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/sysinfo/WorkerCount.h"
#include "platform/text/Text.h"
#include "platform/debug/Debug.h"

namespace hlx::jpeg {

namespace {

// The entry points, in the order they are resolved; all are required.
enum EntryPoint : std::size_t { kInitialize, kTerminate, kCreateXform, kMatchPixmap, kDisposeXform, kEntryPointCount };
constexpr const char* kEntryPointNames[kEntryPointCount] = {
    "KLRInitialize", "KLRTerminate", "KLRCreateColorMatchingXform", "KLRMatchPixmap", "KLRDisposeXform"};

// The options every transform is made with: perceptual intent, full
// precision, both profiles checked to be RGB.
constexpr std::uint32_t kIntent = kKLRIntentPerceptual;
constexpr std::uint32_t kPrecision = kKLRPrecisionHigh;
constexpr std::uint16_t kCheck = kKLRCheckRGB;

struct ColorLibraryBinding {
    std::string path;
    std::map<std::string, void*> entryPoints;
    bool loaded = false;
};

struct Profiles {
    ProfileBytes srgb;
    ProfileBytes adobeRgb;
};

// Process-wide state. The binding changes only under the lock; what the
// conversions read without it (the flag, the published profiles and the
// cached entry points) is atomic. Published profiles are never replaced
// while they may be in use: superseded sets are retired until exit.
struct State {
    std::mutex lock;
    std::unique_ptr<ColorLibraryBinding> binding;
    std::atomic<bool> initialized{false};
    std::atomic<const Profiles*> kept{nullptr};
    std::atomic<const Profiles*> stores{nullptr};
    std::vector<std::unique_ptr<Profiles>> owned;
    std::atomic<void*> cached[kEntryPointCount] = {};
};

State& TheState() {
    static State state;
    return state;
}

// Transforms kept from one conversion to the next, so that a read does not
// pay for building them (tens of milliseconds each). All were made from one
// source profile to the kept sRGB profile; each is used by one thread at a
// time and goes back to the store afterwards. A store that no longer
// matches (another profile, another binding of the library) disposes of its
// transforms with the function of the library that made them.
struct KeptTransform {
    KLRXform xform = nullptr;
    KLRDisposeXformFunc dispose = nullptr;
    std::uint64_t generation = 0;
};

struct TransformStore {
    std::mutex lock;
    ProfileBytes source;
    const Profiles* kept = nullptr;
    KLRCreateColorMatchingXformFunc create = nullptr;
    std::uint64_t generation = 0;
    std::vector<KeptTransform> idle;

    // At exit the idle transforms go back to the library that made them (it
    // is never unloaded); the ones in use then are their threads' to dispose.
    ~TransformStore() {
        for (const KeptTransform& k : idle)
            k.dispose(k.xform);
    }
};

constexpr std::size_t kMaxKeptTransforms = 64;

TransformStore& TheTransformStore() {
    static TransformStore store;
    return store;
}

// Under the store's lock: forgets every idle transform.
void DisposeIdle(TransformStore& t) {
    for (const KeptTransform& k : t.idle)
        k.dispose(k.xform);
    t.idle.clear();
}

void ForgetColourTable();

// Disposes of every idle transform; the ones in use are disposed of when
// they come back.
void ForgetKeptTransforms() {
    TransformStore& t = TheTransformStore();
    std::lock_guard<std::mutex> guard(t.lock);
    DisposeIdle(t);
    ++t.generation;
}

// A transform for the profiles: a kept one when there is one, else a new one
// (made outside the lock). The status is the library's.
std::uint32_t TakeTransform(const ProfileBytes& sourceProfile, const Profiles* kept,
                            KLRCreateColorMatchingXformFunc create, KLRDisposeXformFunc dispose,
                            const KLRProfileDesc& from, const KLRProfileDesc& to, KeptTransform& out) {
    TransformStore& t = TheTransformStore();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (t.kept != kept || t.create != create || t.source != sourceProfile) {
            DisposeIdle(t);
            t.source = sourceProfile;
            t.kept = kept;
            t.create = create;
            ++t.generation;
        }
        out.generation = t.generation;
        if (!t.idle.empty()) {
            out = t.idle.back();
            t.idle.pop_back();
            return kKLROk;
        }
    }
    out.dispose = dispose;
    return create(&from, &to, nullptr, &out.xform, 0, kIntent, kPrecision, kCheck);
}

void ReturnTransform(const KeptTransform& k) {
    if (!k.xform)
        return;
    TransformStore& t = TheTransformStore();
    std::lock_guard<std::mutex> guard(t.lock);
    if (k.generation == t.generation && t.idle.size() < kMaxKeptTransforms) {
        t.idle.push_back(k);
        return;
    }
    k.dispose(k.xform);
}

const Profiles* Publish(std::atomic<const Profiles*>& slot, Profiles profiles) {
    State& s = TheState();
    s.owned.push_back(std::make_unique<Profiles>(std::move(profiles)));
    slot.store(s.owned.back().get(), std::memory_order_release);
    return s.owned.back().get();
}

// A file's bytes; nothing when it cannot be opened or read whole, or is
// empty or larger than a profile can be.
std::optional<ProfileBytes> ReadProfileFile(const char16_t* path) {
    if (!path)
        return std::nullopt;
    hlx::fs::UniqueFd fd(::open(hlx::text::Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) > kKLRMaxProfileBytes)
        return std::nullopt;
    ProfileBytes bytes(static_cast<std::size_t>(st.st_size), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// An ICC profile whose header the colour library can take its size from:
// the stated size lies within the bytes held, and the signature is there.
bool UsableProfile(const ProfileBytes& p) {
    if (p.size() < 132 || std::memcmp(p.data() + 36, "acsp", 4) != 0)
        return false;
    const std::uint32_t stated = hlx::bytes::LoadBE32(p.data());
    return stated >= 132 && stated <= p.size();
}

// Under the lock: binds the library at the path. The new binding replaces
// the old one whatever the outcome; the library is never unloaded.
bool LoadColorLibrary(const char16_t* path) {
    State& s = TheState();
    auto binding = std::make_unique<ColorLibraryBinding>();
    binding->path = path ? hlx::text::Utf16ToUtf8(path) : std::string();
    hlx::dynlib::Library module;
    if (module.Open(binding->path)) {
        binding->loaded = true;
        for (const char* name : kEntryPointNames) {
            void* address = module.Symbol(name);
            if (!address || binding->entryPoints.count(name)) {
                binding->loaded = false;
                break;
            }
            binding->entryPoints[name] = address;
        }
        module.KeepLoaded();
    } else {
        DebugPrint("%s\n", module.LastError().c_str());
    }
    s.binding = std::move(binding);
    for (auto& c : s.cached)
        c.store(nullptr);
    ForgetKeptTransforms();
    ForgetColourTable();
    return s.binding->loaded;
}

// The entry point's address, cached on first use; null when the library is
// not bound.
template <class F>
F Entry(EntryPoint which) {
    State& s = TheState();
    void* address = s.cached[which].load(std::memory_order_acquire);
    if (!address) {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.binding && s.binding->loaded) {
            const auto it = s.binding->entryPoints.find(kEntryPointNames[which]);
            if (it != s.binding->entryPoints.end())
                address = it->second;
        }
        s.cached[which].store(address, std::memory_order_release);
    }
    return reinterpret_cast<F>(address);
}

// Under the lock: the colour library and the kept profiles; 0 when ready,
// 3 when the library cannot be bound, 4 when it does not initialise.
int InitializeColorMatching(const char16_t* libraryPath, const char16_t* srgbPath, const char16_t* adobeRgbPath) {
    State& s = TheState();
    const Profiles* kept = s.kept.load();
    if (s.binding && s.binding->loaded && s.initialized.load() && kept && !kept->srgb.empty() &&
        !kept->adobeRgb.empty())
        return 0;
    Profiles profiles{ReadProfileFile(srgbPath).value_or(ProfileBytes()),
                      ReadProfileFile(adobeRgbPath).value_or(ProfileBytes())};
    if (!LoadColorLibrary(libraryPath))
        return 3;
    const auto initialize = reinterpret_cast<KLRInitializeFunc>(s.binding->entryPoints.at(kEntryPointNames[kInitialize]));
    KLRInitRecord record{};
    record.interfaceVersion = kKLRInterfaceVersion;
    const std::uint32_t status = initialize(&record);
    if (status != kKLROk) {
        hlx::debug::Output(hlx::text::Format("KLRInitialize Error : %u \n", status));
        return 4;
    }
    s.initialized.store(true);
    Publish(s.kept, std::move(profiles));
    return 0;
}

// Under the lock: both profile files read whole into the profile stores.
// The first complete pair is published; later reads only confirm that the
// files are still there.
bool ReadProfileStores(const char16_t* srgbPath, const char16_t* adobeRgbPath) {
    State& s = TheState();
    auto srgb = ReadProfileFile(srgbPath);
    auto adobeRgb = ReadProfileFile(adobeRgbPath);
    if (!srgb || !adobeRgb || !UsableProfile(*srgb) || !UsableProfile(*adobeRgb))
        return false;
    if (!s.stores.load())
        Publish(s.stores, Profiles{std::move(*srgb), std::move(*adobeRgb)});
    return true;
}

KLRProfileDesc DescribeProfile(const ProfileBytes& profile) {
    KLRProfileDesc d{};
    d.recordVersion = kKLRProfileRecordVersion;
    d.location = kKLRProfileInMemory;
    d.byteCount = 0;  // taken from the profile's header
    d.access = kKLRProfileRead;
    d.bytes = profile.data();
    d.interfaceVersion = kKLRInterfaceVersion;
    return d;
}

// Memory for a whole image that std::free releases: a frame-sized block is
// aligned to 2 MiB and offered to the kernel for huge pages, so that
// filling it costs a few page faults rather than tens of thousands.
std::uint8_t* AllocateImageBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kHugePage = std::uint64_t(2) << 20;
    if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage)
        return nullptr;
    if (bytes < 2 * kHugePage)
        return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes == 0 ? 1 : bytes)));
    const std::size_t rounded = static_cast<std::size_t>((bytes + kHugePage - 1) / kHugePage * kHugePage);
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block)
        ::madvise(block, rounded, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(block);
}

KLRPixmap DescribePixels(const std::uint8_t* bytes, std::uint32_t pixels, std::uint32_t rowStride) {
    KLRPixmap m{};
    auto* first = const_cast<std::uint8_t*>(bytes);  // a source map is only read
    m.layout = kKLRPixmapRGB;
    m.channel[0] = first;
    m.channel[1] = first + 1;
    m.channel[2] = first + 2;
    m.pixelCount = pixels;
    m.channelBits = kKLRPixmapBits8;
    m.sampleBits = kKLRPixmapSampleBits;
    m.pixelStride = 3;
    m.rowStride = rowStride;
    return m;
}

}  // namespace

bool InitializeColorManagement(const char16_t* libraryPath, const char16_t* srgbProfilePath,
                               const char16_t* adobeRgbProfilePath) {
    std::lock_guard<std::mutex> guard(TheState().lock);
    if (InitializeColorMatching(libraryPath, srgbProfilePath, adobeRgbProfilePath) != 0)
        return false;
    return ReadProfileStores(srgbProfilePath, adobeRgbProfilePath);
}

const ProfileBytes* StoredAdobeRGBProfile() {
    const Profiles* p = TheState().stores.load(std::memory_order_acquire);
    return p ? &p->adobeRgb : nullptr;
}

namespace {

// Runs body(i) for i in [0, count), on threads of their own where they can
// be had (the calling thread takes i = 0 and any left without a thread).
template <class Body>
void RunOnThreads(std::uint32_t count, Body body) {
    std::vector<std::jthread> workers;
    try {
        for (std::uint32_t i = 1; i < count; ++i)
            workers.emplace_back(body, i);
    } catch (const std::system_error&) {
        for (std::uint32_t i = std::uint32_t(workers.size()) + 1; i < count; ++i)
            body(i);
    }
    body(0);
}  // joined

// Rows go in bands of this many, which the threads take in turn until none
// is left, so that a thread that shares its processor with other work holds
// up no more than a band.
constexpr std::uint32_t kBandRows = 32;

std::uint32_t ThreadsFor(std::uint32_t bands) {
    return std::clamp<std::uint32_t>(std::min(hlx::sysinfo::UsableProcessorCount(), bands / 2), 1u, 64u);
}

// What a matching calls and what it converts between.
struct Matcher {
    const Profiles* kept;
    KLRCreateColorMatchingXformFunc create;
    KLRMatchPixmapFunc match;
    KLRDisposeXformFunc dispose;
    KLRProfileDesc from, to;
};

// The colour library's matching of `image` into `destination` (the image's
// byte size; it may be the image's own bytes), one transform per thread, so
// that no transform is used by two threads at once. Every transform is had
// before any pixel is written, so a refused transform leaves the
// destination as it was.
// One transform per thread, had side by side (making one costs tens of
// milliseconds); kMatchOk when every thread has one. The transforms go back
// with ReturnTransforms whatever the outcome.
int TakeTransforms(std::uint32_t threads, const ProfileBytes& sourceProfile, const Matcher& m,
                   std::vector<KeptTransform>& transforms) {
    transforms.assign(threads, KeptTransform{});
    std::vector<std::uint32_t> createStatus(threads, kKLROk);
    RunOnThreads(threads, [&](std::uint32_t i) {
        createStatus[i] = TakeTransform(sourceProfile, m.kept, m.create, m.dispose, m.from, m.to, transforms[i]);
    });
    for (std::uint32_t status : createStatus) {
        if (status != kKLROk) {
            hlx::debug::Output(hlx::text::Format("KLRCreateColorMatchingXform Error : %u \n", status));
            return status == kKLRErrProfile ? kMatchTransformRefused : kMatchColorLibraryError;
        }
    }
    return kMatchOk;
}

void ReturnTransforms(std::vector<KeptTransform>& transforms) {
    for (const KeptTransform& k : transforms)
        ReturnTransform(k);
    transforms.clear();
}

// The library's matching of one band of rows from `in` into `destination`
// (both laid out as the image).
std::uint32_t MatchBand(const Matcher& m, KLRXform xform, const ImageDescription& image, std::uint32_t band,
                        const std::uint8_t* in, std::uint8_t* destination) {
    const auto stride = static_cast<std::uint32_t>(image.rowStride);
    const std::uint32_t first = band * kBandRows;
    const std::uint32_t last = std::min(image.height, first + kBandRows);
    const std::uint64_t offset = std::uint64_t(first) * image.rowStride;
    const auto count = static_cast<std::uint32_t>(std::uint64_t(last - first) * image.width);
    const KLRPixmap from = DescribePixels(in + offset, count, stride);
    const KLRPixmap matched = DescribePixels(destination + offset, count, stride);
    return m.match(xform, &from, &matched, nullptr, 0);
}

// The match statuses of the threads as a result.
int PixmapResult(const std::vector<std::uint32_t>& matchStatus) {
    for (std::uint32_t status : matchStatus) {
        if (status != kKLROk) {
            hlx::debug::Output(hlx::text::Format("KLRMatchPixmap Error : %u \n", status));
            return status == kKLRErrPixmap ? kMatchPixmapRefused : kMatchColorLibraryError;
        }
    }
    return kMatchOk;
}

// The colour library's matching of `image` into `destination` (the image's
// byte size; it may be the image's own bytes), one transform per thread, so
// that no transform is used by two threads at once. Every transform is had
// before any pixel is written, so a refused transform leaves the
// destination as it was.
int MatchDirect(const ImageDescription& image, const ProfileBytes& sourceProfile, const Matcher& m,
                std::uint8_t* destination) {
    const std::uint32_t bands = (image.height + kBandRows - 1) / kBandRows;
    const std::uint32_t threads = ThreadsFor(bands);
    std::vector<KeptTransform> transforms;
    int result = TakeTransforms(threads, sourceProfile, m, transforms);
    if (result == kMatchOk) {
        std::vector<std::uint32_t> matchStatus(threads, kKLROk);
        std::atomic<std::uint32_t> nextBand{0};
        RunOnThreads(threads, [&](std::uint32_t i) {
            for (std::uint32_t band = nextBand++; band < bands && matchStatus[i] == kKLROk; band = nextBand++)
                matchStatus[i] = MatchBand(m, transforms[i].xform, image, band, image.bytes, destination);
        });
        result = PixmapResult(matchStatus);
    }
    ReturnTransforms(transforms);
    return result;
}

// The colour library's match of every 8-bit colour (R * 65536 + G * 256 + B,
// three bytes each), for large images: a transform gives each colour the same
// match wherever it stands, so looking the colours of an image up gives what
// the library gives, several times faster. Building the table costs about
// as much as matching an image of 2^24 pixels; images of at least
// kColourTablePixels pixels use it.
constexpr std::uint64_t kColourTablePixels = std::uint64_t(8) << 20;
constexpr std::uint32_t kColourTableSide = 4096;  // 2^24 colours as a 4096 x 4096 image

struct ColourTable {
    ProfileBytes source;
    const Profiles* kept = nullptr;
    KLRCreateColorMatchingXformFunc create = nullptr;
    std::uint8_t* rgb = nullptr;
    ~ColourTable() { std::free(rgb); }
};

struct ColourTableStore {
    std::mutex lock;
    std::shared_ptr<const ColourTable> table;
};

ColourTableStore& TheColourTableStore() {
    static ColourTableStore store;
    return store;
}

// The table for the profiles, built on first need (one reader builds it, the
// others wait for it); null when it cannot be built.
std::shared_ptr<const ColourTable> ColourTableFor(const ProfileBytes& sourceProfile, const Matcher& m) {
    ColourTableStore& store = TheColourTableStore();
    std::lock_guard<std::mutex> guard(store.lock);
    const ColourTable* t = store.table.get();
    if (t && t->kept == m.kept && t->create == m.create && t->source == sourceProfile)
        return store.table;
    store.table.reset();
    auto table = std::make_shared<ColourTable>();
    table->source = sourceProfile;
    table->kept = m.kept;
    table->create = m.create;
    constexpr std::uint64_t kBytes = std::uint64_t(3) << 24;
    // Padding after the last entry: the vector lookup reads four bytes an entry.
    table->rgb = AllocateImageBytes(kBytes + 4);
    if (!table->rgb)
        return nullptr;
    for (std::uint32_t c = 0; c < (1u << 24); ++c) {
        table->rgb[3 * std::uint64_t(c)] = static_cast<std::uint8_t>(c >> 16);
        table->rgb[3 * std::uint64_t(c) + 1] = static_cast<std::uint8_t>(c >> 8);
        table->rgb[3 * std::uint64_t(c) + 2] = static_cast<std::uint8_t>(c);
    }
    ImageDescription all = PackedRGB24(kColourTableSide, kColourTableSide, kBytes);
    all.bytes = table->rgb;
    if (MatchDirect(all, sourceProfile, m, table->rgb) != kMatchOk)
        return nullptr;
    store.table = std::move(table);
    return store.table;
}

// Forgets the table (the library was bound anew); readers holding it keep
// theirs until they finish.
void ForgetColourTable() {
    ColourTableStore& store = TheColourTableStore();
    std::lock_guard<std::mutex> guard(store.lock);
    store.table.reset();
}

// The table's colours for one band of rows from `in` into `destination`.
void LookUpBand(const ColourTable& table, const ImageDescription& image, std::uint32_t band, const std::uint8_t* in,
                std::uint8_t* destination) {
    static const auto lookUp = __builtin_cpu_supports("avx2") ? LookUpColoursAvx2 : LookUpColoursPortable;
    const std::uint32_t first = band * kBandRows;
    const std::uint32_t last = std::min(image.height, first + kBandRows);
    const std::uint64_t offset = std::uint64_t(first) * image.rowStride;
    lookUp(table.rgb, in + offset, destination + offset, std::uint64_t(last - first) * image.width);
}

void LookUpColours(const ColourTable& table, const ImageDescription& image, std::uint8_t* destination) {
    const std::uint32_t bands = (image.height + kBandRows - 1) / kBandRows;
    std::atomic<std::uint32_t> nextBand{0};
    RunOnThreads(ThreadsFor(bands), [&](std::uint32_t) {
        for (std::uint32_t band = nextBand++; band < bands; band = nextBand++)
            LookUpBand(table, image, band, image.bytes, destination);
    });
}

}  // namespace

void LookUpColoursPortable(const std::uint8_t* table, const std::uint8_t* in, std::uint8_t* out, std::uint64_t count) {
    for (std::uint64_t i = 0; i < 3 * count; i += 3) {
        const std::uint8_t* match = table + 3 * ((std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2]);
        const std::uint8_t r = match[0], g = match[1], b = match[2];
        out[i] = r;
        out[i + 1] = g;
        out[i + 2] = b;
    }
}

namespace {

// Large images are looked up in the colour table.
bool UsesColourTable(const ImageDescription& image) {
    return std::uint64_t(image.width) * image.height >= kColourTablePixels;
}

// The checks of a matching, its bytes aside: the image's shape, the library
// and the profiles; kMatchOk with what the matching calls in `m`.
int CheckMatch(const ImageDescription& image, const ProfileBytes& sourceProfile, Matcher& m) {
    if (image.channels != 3 || image.bitsPerChannel != 8 || image.width == 0 || image.height == 0)
        return kMatchNotRGB24;
    const std::uint64_t pixels = std::uint64_t(image.width) * image.height;
    if (image.rowStride != std::uint64_t(image.width) * 3 || image.byteSize != image.rowStride * image.height ||
        pixels > 0xFFFFFFFFu || image.rowStride > 0xFFFFFFFFu)
        return kMatchNotRGB24;

    // Without a bound and initialised library there is nothing to call.
    State& s = TheState();
    const Profiles* kept = s.kept.load(std::memory_order_acquire);
    if (!s.initialized.load() || !kept || !UsableProfile(kept->srgb) || !UsableProfile(sourceProfile))
        return kMatchColorLibraryError;
    m = Matcher{kept,
                Entry<KLRCreateColorMatchingXformFunc>(kCreateXform),
                Entry<KLRMatchPixmapFunc>(kMatchPixmap),
                Entry<KLRDisposeXformFunc>(kDisposeXform),
                DescribeProfile(sourceProfile),
                DescribeProfile(kept->srgb)};
    if (!m.create || !m.match || !m.dispose)
        return kMatchColorLibraryError;
    return kMatchOk;
}

// The matching of `image` into `destination` (the image's byte size; it may
// be the image's own bytes). Checks and transforms come before any pixel is
// written, so an image refused for its shape or its profile leaves the
// destination as it was.
int MatchInto(const ImageDescription& image, const ProfileBytes& sourceProfile, std::uint8_t* destination) {
    if (!image.bytes)
        return kMatchNotRGB24;
    Matcher m{};
    if (const int checked = CheckMatch(image, sourceProfile, m); checked != kMatchOk)
        return checked;
    if (!destination)
        return kMatchOutOfMemory;
    if (UsesColourTable(image)) {
        if (const auto table = ColourTableFor(sourceProfile, m)) {
            LookUpColours(*table, image, destination);
            return kMatchOk;
        }
    }
    return MatchDirect(image, sourceProfile, m, destination);
}

}  // namespace

int MatchPixelsToSRGB(const ImageDescription& image, const ProfileBytes& sourceProfile, PNXSimpleBinaryData& output) {
    // Every byte is written by the matching: no zero-fill first.
    PNXSimpleBinaryData out;
    const bool shaped = image.channels == 3 && image.bitsPerChannel == 8 && image.bytes &&
                        image.byteSize == image.rowStride * image.height;
    if (shaped) {
        out.data = AllocateImageBytes(image.byteSize);
        out.size = out.data ? image.byteSize : 0;
    }
    const int result = MatchInto(image, sourceProfile, out.data);
    if (result == kMatchOk)
        output = std::move(out);
    return result;
}

int MatchPixelsToSRGBInPlace(std::uint8_t* bytes, ImageDescription image, const ProfileBytes& sourceProfile) {
    image.bytes = bytes;
    return MatchInto(image, sourceProfile, bytes);
}

// Whole bands are handed to the workers this many at a time (and the
// rest at the bottom): each hand-over wakes a worker, which is what the
// rows' maker pays for, and that worker wakes the next when there is more.
constexpr std::uint32_t kHandOverBands = 4;

// A worker matches a band about as fast as the decoder makes one: two keep
// up with it, and every further thread only costs its start.
constexpr std::uint32_t kBandWorkers = 2;

// A band worker's thread, on a small stack: its work goes no deeper than the
// colour library's matching. With the decoder's page warmers, the stacks of
// a read then stay within what the C library keeps for reuse (40 MiB); a
// read that needs a new stack maps it while the warmers fault pages in, and
// waits for them.
class BandThread {
public:
    static constexpr std::size_t kStackBytes = std::size_t(1) << 20;

    // Starts body; throws std::system_error when no thread can be had.
    explicit BandThread(std::function<void()> body) : body_(std::move(body)) {
        pthread_attr_t attr;
        if (const int rc = pthread_attr_init(&attr); rc != 0)
            throw std::system_error(rc, std::generic_category());
        int rc = pthread_attr_setstacksize(&attr, kStackBytes);
        if (rc == 0)
            rc = pthread_create(&thread_, &attr, &BandThread::Enter, this);
        pthread_attr_destroy(&attr);
        if (rc != 0)
            throw std::system_error(rc, std::generic_category());
    }
    ~BandThread() { pthread_join(thread_, nullptr); }
    BandThread(const BandThread&) = delete;
    BandThread& operator=(const BandThread&) = delete;

private:
    static void* Enter(void* self) {
        static_cast<BandThread*>(self)->body_();
        return nullptr;
    }

    std::function<void()> body_;
    pthread_t thread_{};
};

// What the workers of a band matching share. The rows' maker publishes how
// many rows are final without the lock; the lock guards the taking of bands
// and the waiting for them.
struct BandMatching::Work {
    ImageDescription image;
    std::uint32_t bands = 0;
    Matcher m{};
    std::shared_ptr<const ColourTable> table;  // else the library matches, a transform per worker
    std::vector<KeptTransform> transforms;
    std::vector<std::uint32_t> matchStatus;
    std::vector<std::unique_ptr<BandThread>> workers;  // joined as they go
    std::uint32_t handedOver = 0;  // the maker's own count of rows it has woken a worker for

    std::atomic<std::uint8_t*> bytes{nullptr};
    std::atomic<std::uint32_t> rowsReady{0};
    std::mutex lock;
    std::condition_variable more;
    std::uint32_t nextBand = 0;
    bool stopping = false;

    // Bands [0, n) are whole when `rows` rows are.
    std::uint32_t BandsWhole(std::uint32_t rows) const {
        return rows >= image.height ? bands : rows / kBandRows;
    }

    // Under the lock: a band is there for a worker to take.
    bool BandWaiting() const { return nextBand < BandsWhole(rowsReady.load(std::memory_order_acquire)); }

    // One band in place with worker i's transform; false when the library
    // failed.
    bool MatchOne(std::uint32_t i, std::uint32_t band, std::uint8_t* at) {
        if (table) {
            LookUpBand(*table, image, band, at, at);
            return true;
        }
        matchStatus[i] = MatchBand(m, transforms[i].xform, image, band, at, at);
        return matchStatus[i] == kKLROk;
    }

    // Worker i: takes the next whole band until none is left or the
    // matching stops; a failed band stops them all.
    void Run(std::uint32_t i) {
        for (;;) {
            std::uint32_t band = 0;
            bool another = false;
            {
                std::unique_lock<std::mutex> guard(lock);
                more.wait(guard, [&] { return stopping || nextBand >= bands || BandWaiting(); });
                if (stopping || nextBand >= bands)
                    return;
                band = nextBand++;
                another = BandWaiting() || nextBand >= bands;
            }
            if (another)
                more.notify_one();
            if (!MatchOne(i, band, bytes.load(std::memory_order_relaxed))) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    stopping = true;
                }
                more.notify_all();
                return;
            }
        }
    }

    void Join() {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = stopping || nextBand < bands;
        }
        more.notify_all();
        workers.clear();
    }
};

BandMatching::BandMatching() = default;

BandMatching::~BandMatching() { Stop(); }

int BandMatching::Begin(const ImageDescription& image, const ProfileBytes& sourceProfile) {
    Stop();
    auto work = std::make_unique<Work>();
    work->image = image;
    work->bands = (image.height + kBandRows - 1) / kBandRows;
    if (const int checked = CheckMatch(image, sourceProfile, work->m); checked != kMatchOk)
        return checked;
    const std::uint32_t threads = std::min(ThreadsFor(work->bands), kBandWorkers);
    if (UsesColourTable(image))
        work->table = ColourTableFor(sourceProfile, work->m);
    if (!work->table) {
        if (const int taken = TakeTransforms(threads, sourceProfile, work->m, work->transforms); taken != kMatchOk) {
            ReturnTransforms(work->transforms);
            return taken;
        }
        work->matchStatus.assign(threads, kKLROk);
    }
    // A worker that cannot be started leaves its bands to the others, or
    // to Finish.
    try {
        for (std::uint32_t i = 0; i < threads; ++i)
            work->workers.push_back(std::make_unique<BandThread>([w = work.get(), i] { w->Run(i); }));
    } catch (const std::system_error&) {
    }
    work_ = std::move(work);
    return kMatchOk;
}

void BandMatching::RowsReady(std::uint8_t* bytes, std::uint32_t rows) {
    if (!work_)
        return;
    Work& w = *work_;
    if (rows <= w.rowsReady.load(std::memory_order_relaxed))
        return;
    w.bytes.store(bytes, std::memory_order_relaxed);
    w.rowsReady.store(rows, std::memory_order_release);
    const std::uint32_t bands = w.BandsWhole(rows);
    if (bands < w.bands && bands < w.BandsWhole(w.handedOver) + kHandOverBands)
        return;
    w.handedOver = rows;
    // Taking the lock orders the rows before a worker's look at them: one
    // that looked earlier is waiting by now and is woken.
    { std::lock_guard<std::mutex> guard(w.lock); }
    w.more.notify_one();
}

int BandMatching::Finish() {
    if (!work_)
        return kMatchColorLibraryError;
    Work& w = *work_;
    const bool complete = w.rowsReady.load() >= w.image.height;
    if (complete) {
        // Every band is whole: the waiting workers take the last ones, or
        // find none left and end.
        w.more.notify_all();
        w.workers.clear();
    } else {
        w.Join();
    }
    bool failed = !complete || w.stopping;
    // Bands no worker took (when none could be started) are matched here,
    // with the first worker's transform.
    while (!failed && w.nextBand < w.bands)
        failed = !w.MatchOne(0, w.nextBand++, w.bytes.load());
    int result = !complete ? kMatchNotRGB24 : w.table ? (failed ? kMatchColorLibraryError : kMatchOk)
                                                       : PixmapResult(w.matchStatus);
    ReturnTransforms(w.transforms);
    work_.reset();
    return result;
}

void BandMatching::Stop() {
    if (!work_)
        return;
    work_->Join();
    ReturnTransforms(work_->transforms);
    work_.reset();
}

}  // namespace hlx::jpeg
