// Arbitrary values at the paths the property rules read (maker-note and AF
// arrays of any type and length, texts, rationals with zero parts, NaN
// floats), then every property of the rule table composed and set, and the
// store migrated into a store of any format.
// Input: format selector, model selector, then records of (path, type,
// count) and the element bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "libs/metarules/MetaRulesObjects.h"
#include "libs/metarules/ModelGroups.h"
#include "libs/metarules/PolicyRules.h"
#include "outside/mxkcore/MxkPluginObjects.h"
#include "outside/mxkcore/MxkValueBuffer.h"

namespace {

namespace t = mxkplug;

// One byte modulo the table's length picks the path, so inserting or removing an entry changes
// what existing corpus inputs mean, and entries past the 256th could not be reached.
const char16_t* const kPaths[] = {
    u"/$(MAKERNOTE)/{ushort=0x0001}", u"/$(MAKERNOTE)/{ushort=0x0002}", u"/$(MAKERNOTE)/{ushort=0x0004}",
    u"/$(MAKERNOTE)/{ushort=0x0007}", u"/$(MAKERNOTE)/{ushort=0x0009}", u"/$(MAKERNOTE)/{ushort=0x000c}",
    u"/$(MAKERNOTE)/{ushort=0x0011}", u"/$(MAKERNOTE)/{ushort=0x0019}", u"/$(MAKERNOTE)/{ushort=0x0034}",
    u"/$(MAKERNOTE)/{ushort=0x0035}", u"/$(MAKERNOTE)/{ushort=0x003d}", u"/$(MAKERNOTE)/{ushort=0x003f}",
    u"/$(MAKERNOTE)/{ushort=0x0093}", u"/$(MAKERNOTE)/{ushort=0x0095}", u"/$(MAKERNOTE)/{ushort=0x0099}",
    u"/$(MAKERNOTE)/{ushort=0x009a}", u"/$(MAKERNOTE)/{ushort=0x00a0}", u"/$(MAKERNOTE)/{ushort=0x4015}",
    u"/$(MAKERNOTE)/{ushort=0x4018}", u"/$(MAKERNOTE)/{ushort=0x4020}", u"/$(MAKERNOTE)/{ushort=0x4021}",
    u"/$(MAKERNOTE)/{ushort=0x4022}", u"/$(MAKERNOTE)/{ushort=0x4025}", u"/$(MAKERNOTE)/{ushort=0x4026}",
    u"/$(MAKERNOTE)/{ushort=0x4032}", u"/$(MAKERNOTE)/{ushort=0x4053}", u"/$(MAKERNOTE)/{ushort=0x405d}",
    u"/$(MAKERNOTE)/{ushort=0x405e}", u"/$(MAKERNOTE)/{ushort=0x4060}", u"/$(MAKERNOTE)/{ushort=0x00b4}",
    u"/ImageProp/DeTovinPrivate/{ushort=0x102a}", u"/ImageProp/DeTovinPrivate/{ushort=0x102d}",
    u"/ImageProp/DeTovinPrivate/{ushort=0x0086}", u"/ImageProp/DeTovinPrivate/{ushort=0x5029}",
    u"/ImageProp/DeTovinPrivate/{ushort=0x8095}", u"/ImageProp/{ushort=0x180e}", u"/ImageProp/{ushort=0x1810}",
    u"/ImageProp/{ushort=0x3002}{ushort=0x1818}", u"/ImageProp/DeCamera/{ushort=0x080a}",
    u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x580b}", u"/ImageProp/DeCamera/{uint=0x0810}",
    u"/$(EXIF)/{ushort=0x829a}", u"/$(EXIF)/{ushort=0x829d}", u"/$(EXIF)/{ushort=0x8827}",
    u"/$(EXIF)/{ushort=0x8830}", u"/$(EXIF)/{ushort=0x8832}", u"/$(EXIF)/{ushort=0x9000}",
    u"/$(EXIF)/{ushort=0x9003}", u"/$(EXIF)/{ushort=0x9201}", u"/$(EXIF)/{ushort=0x9202}",
    u"/$(EXIF)/{ushort=0x9204}", u"/$(EXIF)/{ushort=0x920a}", u"/$(EXIF)/{ushort=0xa431}",
    u"/$(EXIF)/{ushort=0xa434}", u"/$(EXIF)/interop/{ushort=0x1001}", u"/$(EXIF)/interop/{ushort=0x1002}",
    u"/sof/{uint=0x10178}", u"/sof/{uint=0x10179}", u"/$(IFD)/{ushort=0x0110}", u"/ftyp",
    u"/$(GPS)/{ushort=0x0000}", u"/$(GPS)/{ushort=0x0001}", u"/$(GPS)/{ushort=0x0002}",
    u"/$(GPS)/{ushort=0x0003}", u"/$(GPS)/{ushort=0x0004}", u"/$(GPS)/{ushort=0x0005}",
    u"/$(GPS)/{ushort=0x0006}", u"/$(GPS)/{ushort=0x0007}", u"/$(GPS)/{ushort=0x0009}",
    u"/$(GPS)/{ushort=0x0012}", u"/$(GPS)/{ushort=0x001D}",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.date']", u"/moov/udta/loci/Latitude/",
    u"/moov/udta/loci/Longitude/", u"/moov/udta/loci/Altitude/", u"/moov/udta/QZOP/QZFB/Version",
    u"/moov/udta/QZOP/QZFB/NextID", u"/moov/udta/QZOP/QZLG/LogGammaFlag", u"/moov/uuid/QZOP/QZLG/GammaSetting",
    // AF layouts and their guards.
    u"/$(MAKERNOTE)/{ushort=0x0012}", u"/$(MAKERNOTE)/{ushort=0x0026}", u"/$(MAKERNOTE)/{ushort=0x003c}",
    u"/$(MAKERNOTE)/{ushort=0x0094}", u"/ImageProp/DeTovinPrivate/{ushort=0x1038}", u"/$(MAKERNOTE)/{ushort=0x4016}",
    // Items the migration reads.
    u"/$(EXIF)/{ushort=0xa20e}", u"/$(EXIF)/{ushort=0x9286}", u"/ImageProp/{ushort=0x0805}",
    u"/ImageProp/DeTovinPrivate/{ushort=0x4003}", u"/ImageProp/DeTovinPrivate/{ushort=0x10B4}",
    u"/$(1stIFD)/{ushort=0x011a}", u"/dqt", u"/sof", u"dht", u"sos",
};

const std::uint32_t kFormats[] = {0x0201, 0x0601, 0x0801, 0x0110, 0x010E, 0x0319};

// One value of the type selector from the bytes (the count counts
// elements; texts are one byte a unit).
void Fill(t::ValueBuffer* b, std::uint8_t type, const std::uint8_t* p, std::size_t n) {
    // The input bytes may lie at any address, so they are copied into 64-bit words, aligned for
    // every type below. Two extra words of zeros let the scalar cases read w[0] and w[1] even when
    // n is 0, where the vector still holds 16 bytes.
    std::vector<std::uint64_t> aligned(n / 8 + 2, 0);
    if (n)
        std::memcpy(aligned.data(), p, n);
    const void* a = aligned.data();
    auto w = static_cast<const std::uint32_t*>(a);
    // Only whole elements count and the rest is dropped: 7 bytes give three 16-bit values, one
    // 32-bit value and no rational.
    auto count = [&](std::size_t size) { return static_cast<std::uint32_t>(n / size); };
    // Selectors 0 to 12 have their own case and 13 falls to the default, the text array; 14 starts
    // again at case 0.
    switch (type % 14) {
    case 0: b->SetUInt16Array(static_cast<const std::uint16_t*>(a), count(2)); break;
    case 1: b->SetUInt32Array(w, count(4)); break;
    // A rational is two 32-bit words, so it takes 8 bytes, and either part may be zero.
    case 2: b->SetRationalArray(w, count(8)); break;
    case 3: b->SetSRationalArray(w, count(8)); break;
    case 4: b->SetByteArray(static_cast<const std::uint8_t*>(a), count(1)); break;
    case 5: b->SetUInt16(static_cast<std::uint16_t>(w[0])); break;
    case 6: b->SetUInt32(w[0]); break;
    case 7: b->SetRational(w[0], w[1]); break;
    case 8: b->SetSRational(w[0], w[1]); break;
    // The four bytes are taken as they are, so NaN and infinities occur as well as ordinary
    // numbers.
    case 9: b->SetFloat(*static_cast<const float*>(a)); break;
    case 10: b->SetInt32(static_cast<std::int32_t>(w[0])); break;
    case 11: b->SetUInt8(static_cast<std::uint8_t>(w[0])); break;
    case 12: {
        // Each byte widens to one UTF-16 unit. The text is passed without a length, so a zero byte
        // inside it ends what a reader of the C string sees.
        std::u16string text(p, p + n);
        b->SetText(text.c_str());
        break;
    }
    default: {
        // Starting with one empty string means the array never has zero texts. A zero byte opens
        // the next text: 41 00 42 gives "A" and "B", and 41 00 gives "A" and an empty one.
        std::vector<std::u16string> texts(1);
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == 0)
                texts.emplace_back();
            else
                texts.back().push_back(p[i]);
        }
        // Pointers are collected only after the last text is complete, because growing the vector
        // or a string can move the characters and leave earlier pointers dangling.
        std::vector<const char16_t*> pointers;
        for (const auto& s : texts)
            pointers.push_back(s.c_str());
        b->SetTextArray(pointers.data(), static_cast<std::uint32_t>(pointers.size()));
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The format and model selectors are read unconditionally below, so both bytes must be there;
    // an input of exactly two leaves the store without values.
    if (size < 2)
        return 0;
    std::uint32_t groups = 0;
    const metarules::ModelGroupRow* models = metarules::ModelGroupTable(&groups);
    const std::uint32_t format = kFormats[data[0] % std::size(kFormats)];
    // The low seven bits pick a row of the model table, and a number past its end falls back to
    // 0x999. The top bit is left out because it chooses the migration option: 0x85 means row 5
    // with that option set.
    const std::uint32_t model = (data[1] & 0x7F) < groups ? models[data[1] & 0x7F].model : 0x999;
    auto* store = new hlx::mxk::MemoryMetadataStore(format, model);
    t::ValueBuffer* buffer = nullptr;
    if (hlx::mxk::CreateValueBuffer(&buffer) < 0)
        return 0;
    std::size_t at = 2;
    // A record needs its three header bytes; one or two bytes left at the end are ignored. Each
    // turn moves on by at least 3, so the loop ends even when all counts are 0.
    while (at + 3 <= size) {
        const char16_t* path = kPaths[data[at] % std::size(kPaths)];
        const std::uint8_t type = data[at + 1];
        // The loop condition keeps the subtraction from wrapping. A count of 200 with 10 bytes
        // left becomes 10, which puts the next position at size and ends the loop.
        const std::size_t n = std::min<std::size_t>(data[at + 2], size - at - 3);
        Fill(buffer, type, data + at + 3, n);
        store->SetValue(path, buffer);
        at += 3 + n;
    }
    buffer->Release();

    metarules::CipPolicy_i* policy = nullptr;
    // The object is handed out through a void pointer as a counted reference, so the Release at
    // the end of this block has to match it.
    if (metarules::ReconcilerObject::CreateInstance(&metarules::kIID_CipPolicy_i, reinterpret_cast<void**>(&policy)) >= 0) {
        metarules::CipPolicyInitialize_i* init = nullptr;
        if (policy->QueryInterface(&metarules::kIID_CipPolicyInitialize_i, reinterpret_cast<void**>(&init)) >= 0) {
            // The policy gets the same format and model as the store, before any rule runs. The
            // second interface is a reference of its own and is released separately.
            init->Initialize(format, model);
            init->Release();
        }
        // An eighth of the rows per input, chosen by the first two bytes.
        const std::uint32_t share = (data[0] + data[1]) & 7;
        for (std::uint32_t i = share; i < metarules::kPropertyRuleTableRows; i += 8) {
            const std::uint32_t id = metarules::kPropertyRuleTable[i].propertyId;
            // A new item for each row keeps a value composed by one rule from showing up in the
            // next.
            hlx::mxk::PropertyItemImpl* item = nullptr;
            // This leaves the loop only, so the policy and the store are still released below.
            if (hlx::mxk::PropertyItemImpl::Create(&item) < 0)
                break;
            // The result is ignored on purpose of the calls that follow: the set below gets this
            // item whether or not a value was composed into it.
            policy->GetPropertyValue(id, store, item);
            // Only the AF point and raw record rows can be set.
            if (id == 0x8000002C || id == 0x8000002D || id == 0x80000060 || id == 0x80000056)
                policy->SetPropertyValue(id, store, item);
            item->Release();
        }
        // Deleting after the loop means the migration works on the store as the sets and this
        // removal left it.
        policy->DeletePropertyValue(0x80000056, store);
        // Every other input: the store migrated into an empty one of a
        // format from the first byte's high bits, with the option from the
        // model byte's sign.
        if (data[0] & 8) {
            // For a first byte of 0x38 the source is entry 56 % 6 = 2, 0x0801; bit 3 asks for the
            // migration, and the high bits give 3, so the destination is 0x0110. Both may also be
            // the same format.
            const std::uint32_t to = kFormats[(data[0] >> 4) % std::size(kFormats)];
            auto* destination = new hlx::mxk::MemoryMetadataStore(to, model);
            auto* options = new hlx::mxk::MigrateOptionsImpl({data[1] & 0x80 ? 0xFFFFFFFFu : 0u});
            policy->Migrate(store, destination, options);
            options->Release();
            destination->Release();
        }
        policy->Release();
    }
    // The store goes last because the policy's calls were given it as a plain pointer.
    store->Release();
    return 0;
}
