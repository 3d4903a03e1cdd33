// The migration engine: the format table, the rule lists and the walk.
#include "libs/metarules/Migration.h"

#include <algorithm>
#include <string>

#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {
namespace {

namespace t = mxkplug;

// An item of the standard lists: its id and its tag (directory prefix and
// four digits as written), or a handler only.
struct StandardItem {
    std::uint32_t id;
    const char16_t* path;
};

constexpr StandardItem kStandardItems[] = {
    {0x1D, u"/$(IFD)/{ushort=0x010f}"},       {0x1E, u"/$(IFD)/{ushort=0x0110}"},
    {0x20, u"/$(IFD)/{ushort=0x0112}"},       {0x24, u"/$(IFD)/{ushort=0x011a}"},
    {0x25, u"/$(IFD)/{ushort=0x011b}"},       {0x27, u"/$(IFD)/{ushort=0x0128}"},
    {0x28, u"/$(IFD)/{ushort=0x0131}"},       {0x29, u"/$(IFD)/{ushort=0x0132}"},
    {0x2A, nullptr},                          {0x2B, u"/$(IFD)/{ushort=0x013e}"},
    {0x2C, u"/$(IFD)/{ushort=0x013f}"},       {0x2D, u"/$(IFD)/{ushort=0x0211}"},
    {0x2F, u"/$(IFD)/{ushort=0x8298}"},       {0x3A, u"/$(EXIF)/{ushort=0x829a}"},
    {0x3B, u"/$(EXIF)/{ushort=0x829d}"},      {0x3C, u"/$(EXIF)/{ushort=0x8822}"},
    {0x3D, u"/$(EXIF)/{ushort=0x8827}"},      {0x3E, u"/$(EXIF)/{ushort=0x8830}"},
    {0x3F, u"/$(EXIF)/{ushort=0x8832}"},      {0x40, u"/$(EXIF)/{ushort=0x9000}"},
    {0x41, u"/$(EXIF)/{ushort=0x9003}"},      {0x42, u"/$(EXIF)/{ushort=0x9004}"},
    {0x43, u"/$(EXIF)/{ushort=0x9010}"},      {0x44, u"/$(EXIF)/{ushort=0x9011}"},
    {0x45, u"/$(EXIF)/{ushort=0x9012}"},      {0x46, u"/$(EXIF)/{ushort=0x9101}"},
    {0x47, nullptr},                          {0x48, u"/$(EXIF)/{ushort=0x9202}"},
    {0x4A, u"/$(EXIF)/{ushort=0x9204}"},      {0x4D, u"/$(EXIF)/{ushort=0x9207}"},
    {0x4F, u"/$(EXIF)/{ushort=0x9209}"},      {0x50, u"/$(EXIF)/{ushort=0x920a}"},
    {0x51, u"/$(EXIF)/{ushort=0x9286}"},      {0x52, u"/$(EXIF)/{ushort=0x9290}"},
    {0x53, u"/$(EXIF)/{ushort=0x9291}"},      {0x54, u"/$(EXIF)/{ushort=0x9292}"},
    {0x55, u"/$(EXIF)/{ushort=0xa000}"},      {0x56, u"/$(EXIF)/{ushort=0xa001}"},
    {0x5C, nullptr},                          {0x5D, nullptr},
    {0x5E, nullptr},                          {0x5F, u"/$(EXIF)/{ushort=0xa401}"},
    {0x60, u"/$(EXIF)/{ushort=0xa402}"},      {0x61, u"/$(EXIF)/{ushort=0xa403}"},
    {0x63, u"/$(EXIF)/{ushort=0xa406}"},      {0x64, u"/$(EXIF)/{ushort=0xa430}"},
    {0x65, u"/$(EXIF)/{ushort=0xa431}"},      {0x66, u"/$(EXIF)/{ushort=0xa432}"},
    {0x67, u"/$(EXIF)/{ushort=0xa434}"},      {0x68, u"/$(EXIF)/{ushort=0xa435}"},
    {0x69, u"/$(EXIF)/{ushort=0xa500}"},      {0x6D, nullptr},
    {0x6E, nullptr},                          {0x6F, nullptr},
    {0x70, nullptr},                          {0x73, nullptr},
    {0x74, nullptr},                          {0x76, nullptr},
    {0x77, u"/$(MAKERNOTE)/{ushort=0x0006}"}, {0x78, u"/$(MAKERNOTE)/{ushort=0x0007}"},
    {0x79, u"/$(MAKERNOTE)/{ushort=0x0008}"}, {0x7A, u"/$(MAKERNOTE)/{ushort=0x0009}"},
    {0x7B, u"/$(MAKERNOTE)/{ushort=0x000c}"}, {0x7C, u"/$(MAKERNOTE)/{ushort=0x000f}"},
    {0x7D, u"/$(MAKERNOTE)/{ushort=0x0010}"}, {0x7F, u"/$(MAKERNOTE)/{ushort=0x0013}"},
    {0x80, u"/$(MAKERNOTE)/{ushort=0x0015}"}, {0x82, nullptr},
    {0x83, u"/$(MAKERNOTE)/{ushort=0x0023}"}, {0x84, nullptr},
    {0x85, u"/$(MAKERNOTE)/{ushort=0x0032}"}, {0x86, nullptr},
    {0x87, u"/$(MAKERNOTE)/{ushort=0x003d}"}, {0x88, u"/$(MAKERNOTE)/{ushort=0x003f}"},
    {0x8B, u"/$(MAKERNOTE)/{ushort=0x0090}"}, {0x8C, u"/$(MAKERNOTE)/{ushort=0x0091}"},
    {0x8D, u"/$(MAKERNOTE)/{ushort=0x0092}"}, {0x8E, u"/$(MAKERNOTE)/{ushort=0x0093}"},
    {0x8F, u"/$(MAKERNOTE)/{ushort=0x0095}"}, {0x90, u"/$(MAKERNOTE)/{ushort=0x0096}"},
    {0x91, nullptr},                          {0x92, u"/$(MAKERNOTE)/{ushort=0x00a0}"},
    {0x93, u"/$(MAKERNOTE)/{ushort=0x00a1}"}, {0x94, u"/$(MAKERNOTE)/{ushort=0x00a2}"},
    {0x95, u"/$(MAKERNOTE)/{ushort=0x00a3}"}, {0x96, u"/$(MAKERNOTE)/{ushort=0x00a4}"},
    {0x97, u"/$(MAKERNOTE)/{ushort=0x00aa}"}, {0x98, u"/$(MAKERNOTE)/{ushort=0x00ae}"},
    {0x99, u"/$(MAKERNOTE)/{ushort=0x00b0}"}, {0x9A, u"/$(MAKERNOTE)/{ushort=0x00b1}"},
    {0x9B, u"/$(MAKERNOTE)/{ushort=0x00b2}"}, {0x9C, u"/$(MAKERNOTE)/{ushort=0x00b3}"},
    {0x9D, nullptr},                          {0x9F, u"/$(MAKERNOTE)/{ushort=0x00e0}"},
    {0xA0, u"/$(MAKERNOTE)/{ushort=0x4001}"}, {0xA1, u"/$(MAKERNOTE)/{ushort=0x4003}"},
    {0xA2, u"/$(MAKERNOTE)/{ushort=0x4004}"}, {0xA3, u"/$(MAKERNOTE)/{ushort=0x4008}"},
    {0xA4, u"/$(MAKERNOTE)/{ushort=0x4009}"}, {0xA5, u"/$(MAKERNOTE)/{ushort=0x4010}"},
    {0xA6, u"/$(MAKERNOTE)/{ushort=0x4011}"}, {0xA7, u"/$(MAKERNOTE)/{ushort=0x4012}"},
    {0xA8, u"/$(MAKERNOTE)/{ushort=0x4013}"}, {0xA9, u"/$(MAKERNOTE)/{ushort=0x4015}"},
    {0xAA, u"/$(MAKERNOTE)/{ushort=0x4016}"}, {0xAB, u"/$(MAKERNOTE)/{ushort=0x4018}"},
    {0xAC, u"/$(MAKERNOTE)/{ushort=0x4020}"}, {0xAD, u"/$(MAKERNOTE)/{ushort=0x4022}"},
    {0xAE, u"/$(MAKERNOTE)/{ushort=0x4023}"}, {0xAF, u"/$(MAKERNOTE)/{ushort=0x4024}"},
    {0xB0, u"/$(MAKERNOTE)/{ushort=0x4028}"}, {0xB1, u"/$(MAKERNOTE)/{ushort=0x405D}"},
    {0xB2, nullptr},                          {0xD0, nullptr},
    {0xD1, nullptr},                          {0xD3, nullptr},
};
static_assert(std::size(kStandardItems) == 116);

// The older raw still format's own list (41 rules): a null path with a
// handler, or a path of the property tree.
constexpr StandardItem kOlderRawItems[] = {
    {0x1D, nullptr}, {0x1E, nullptr}, {0x29, nullptr}, {0x2A, nullptr}, {0x3A, nullptr}, {0x3B, nullptr},
    {0x3D, nullptr}, {0x40, nullptr}, {0x41, nullptr}, {0x42, nullptr}, {0x46, nullptr}, {0x47, nullptr},
    {0x48, nullptr}, {0x4A, nullptr}, {0x50, nullptr}, {0x51, nullptr}, {0x55, nullptr}, {0x56, nullptr},
    {0x5C, nullptr}, {0x5D, nullptr}, {0x5E, nullptr}, {0x69, nullptr}, {0x6D, nullptr}, {0x6E, nullptr},
    {0x6F, nullptr}, {0x70, nullptr}, {0x73, nullptr}, {0x74, nullptr}, {0x76, nullptr},
    {0x77, u"/ImageProp/DeConfiguration/{ushort=0x0815}"},
    {0x78, u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x080b}"},
    {0x79, u"/ImageProp/{ushort=0x5817}[0]"},
    {0x7A, u"/ImageProp/DeCamera/{uint=0x0810}"},
    {0x7B, u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x580b}[0]"},
    {0x7C, u"/ImageProp/DeTovinPrivate/{ushort=0x1033}"},
    {0x7D, u"/ImageProp/DeTovinPrivate/{ushort=0x5834}[0]"},
    {0x80, u"/ImageProp/DeTovinPrivate/{ushort=0x183b}"},
    {0x82, nullptr},
    {0x8B, u"/ImageProp/DeTovinPrivate/{ushort=0x1081}"},
    {0x98, u"/ImageProp/DeTovinPrivate/{ushort=0x10ae}"},
    {0x9E, u"/ImageProp/DeTovinPrivate/{ushort=0x10b5}"},
};
static_assert(std::size(kOlderRawItems) == 41);

// Related image width and length go only into files without image data.
std::uint32_t ModeMaskOf(std::uint32_t id) { return id == 0x6F || id == 0x70 ? kMigrateNoImage : 0x300; }

std::vector<MigrationRule> StandardList(std::initializer_list<std::uint32_t> missing) {
    std::vector<MigrationRule> rules;
    for (const StandardItem& item : kStandardItems) {
        if (std::find(missing.begin(), missing.end(), item.id) != missing.end())
            continue;
        rules.push_back({item.id, item.path, ModeMaskOf(item.id), nullptr,
                         item.path ? nullptr : MigrationHandlerOf(item.id, false)});
    }
    return rules;
}

std::vector<MigrationRule> OlderRawList() {
    std::vector<MigrationRule> rules;
    for (const StandardItem& item : kOlderRawItems)
        rules.push_back({item.id, item.path, ModeMaskOf(item.id), nullptr,
                         item.path ? nullptr : MigrationHandlerOf(item.id, true)});
    return rules;
}

// Every id from 0x73 to 0xB2.
std::vector<std::uint32_t> MakerRange() {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 0x73; id <= 0xB2; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<MigrationRule> Without(std::vector<MigrationRule> rules, const std::vector<std::uint32_t>& missing) {
    rules.erase(std::remove_if(rules.begin(), rules.end(),
                               [&](const MigrationRule& r) {
                                   return std::find(missing.begin(), missing.end(), r.id) != missing.end();
                               }),
                rules.end());
    return rules;
}

bool Holds(t::MetadataAccessor* access, const char16_t* path) {
    bool present = false;
    return access->HasValue(path, &present) >= 0 && present;
}

bool HasImageData(std::uint32_t format, t::MetadataAccessor* destination) {
    switch ((format >> 8) & 0xFF) {
    case 0x01:
        return Holds(destination, format == 0x10E ? u"/QRWImage" : u"/$(IFD)/image");
    case 0x02:
        for (const char16_t* part : {u"/dqt", u"/sof", u"dht", u"sos"})
            if (!Holds(destination, part))
                return false;
        return true;
    case 0x03:
        return Holds(destination, u"/$(IFD)/image");
    default:
        return false;
    }
}

template <class T>
struct Held {
    ~Held() {
        if (p)
            p->Release();
    }
    T* p = nullptr;
};

}  // namespace

const std::vector<MigrationFormatRow>& MigrationFormatTable() {
    static const std::vector<MigrationRule> family3 = StandardList({0x6D, 0x6E, 0x6F, 0x70});
    static const std::vector<MigrationRule> family2 = StandardList({0x46, 0x55});
    static const std::vector<MigrationRule> olderRaw = OlderRawList();
    static const std::vector<MigrationRule> f10F =
        StandardList({0x43, 0x44, 0x45, 0x83, 0x85, 0x86, 0x87, 0x88, 0xAD, 0xAE, 0xB0, 0xB1, 0xB2});
    static const std::vector<MigrationRule> f110 = StandardList({0x85, 0xB1, 0xB2});
    static const std::vector<MigrationRule> f917 = StandardList({0xB1, 0xB2});
    static const std::vector<MigrationRule> f919 = [] {
        std::vector<std::uint32_t> missing = {0x3A, 0x3B, 0x3D, 0x3E, 0x3F, 0x47, 0x48};
        const auto range = MakerRange();
        missing.insert(missing.end(), range.begin(), range.end());
        return Without(StandardList({}), missing);
    }();
    static const std::vector<MigrationFormatRow> rows = {
        {0x300, 0xFF00, 0x103, &family3}, {0x200, 0xFF00, 0x103, &family2},
        {0x10E, 0xFFFFFFFF, 0x103, &olderRaw}, {0x10F, 0xFFFFFFFF, 0x103, &f10F},
        {0x110, 0xFFFFFFFF, 0x103, &f110}, {0x917, 0xFFFFFFFF, 0x103, &f917},
        {0x918, 0xFFFFFFFF, 0x103, &f917}, {0x919, 0xFFFFFFFF, 0x103, &f919},
    };
    return rows;
}

Result RunMigration(t::MetadataStore* source, t::MetadataStore* destination, t::MigrateOptions* options) {
    return RunMigration(source, destination, options, MigrationFormatTable());
}

Result RunMigration(t::MetadataStore* source, t::MetadataStore* destination, t::MigrateOptions* options,
                    const std::vector<MigrationFormatRow>& table) {
    if (!source || !destination)
        return ipCOMNs::kNullPointer;
    const std::uint32_t sourceFormat = source->GetFormat(), destinationFormat = destination->GetFormat();
    Held<t::MetadataAccessor> sourceAccess, destinationAccess;
    if (const Result r = source->GetAccessor(&sourceAccess.p); r < 0)
        return r;
    if (const Result r = destination->GetAccessor(&destinationAccess.p); r < 0)
        return r;
    if (!sourceAccess.p || !destinationAccess.p)
        return ipCOMNs::kUnexpected;
    const std::uint32_t modeBits = HasImageData(destinationFormat, destinationAccess.p) ? kMigrateImage : kMigrateNoImage;

    const std::uint32_t selector = ((sourceFormat >> 8) & 0xFF) == ((destinationFormat >> 8) & 0xFF) ? 1 : 2;
    const MigrationFormatRow *from = nullptr, *to = nullptr;
    for (const MigrationFormatRow& row : table) {
        if (!(row.flags & selector))
            continue;
        if (!from && (sourceFormat & row.formatMask) == row.formatValue)
            from = &row;
        if (!to && (destinationFormat & row.formatMask) == row.formatValue)
            to = &row;
        if (from && to)
            break;
    }
    if (!from || !to)
        return 0;

    Held<t::ValueBuffer> buffer;
    Held<t::Unknown> scratch;
    if (const Result r = source->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid,
                                              reinterpret_cast<void**>(&buffer.p));
        r < 0)
        return r;
    if (const Result r = source->CreateObject(&t::kMigrationClassId, &t::kMigrationIid, reinterpret_cast<void**>(&scratch.p));
        r < 0)
        return r;
    if (!buffer.p)
        return ipCOMNs::kUnexpected;
    std::uint32_t optionWord = 0;
    if (options)
        options->GetOption(0, &optionWord);
    std::int32_t option = static_cast<std::int32_t>(optionWord);
    std::uint32_t lowest = 0;

    const std::vector<MigrationRule>& sourceRules = *from->rules;
    std::size_t at = 0;
    for (const MigrationRule& d : *to->rules) {
        if (at >= sourceRules.size())
            break;
        if (!(d.modeMask & modeBits) || d.id < lowest)
            continue;
        while (at < sourceRules.size() && sourceRules[at].id < d.id)
            ++at;
        if (at >= sourceRules.size())
            break;
        const MigrationRule& s = sourceRules[at];
        if (s.id != d.id)
            continue;
        auto call = [&](MigrationHandler h, std::uint32_t side) {
            return h(modeBits + side, source, destination, sourceAccess.p, destinationAccess.p, &option, &lowest, buffer.p);
        };
        // Source side.
        Result r = s.handlerB ? call(s.handlerB, kMigrateSourceSide) : 0;
        if (r == kMigrateSkipRule)
            continue;
        if (s.path && r >= 0 && r != kMigrateHandled)
            r = sourceAccess.p->GetValue(s.path, buffer.p);
        if (r >= 0 && s.handlerA)
            r = call(s.handlerA, kMigrateSourceSide);
        // Destination side.
        if (r >= 0) {
            Result r2 = 0;
            if (d.handlerA)
                r2 = call(d.handlerA, kMigrateDestinationSide);
            if (r2 >= 0 && d.handlerB) {
                r2 = call(d.handlerB, kMigrateDestinationSide);
                if (r2 == kMigrateSkipRule)
                    continue;
            }
            if (r2 >= 0 && r2 != kMigrateHandled && d.path)
                destinationAccess.p->SetValue(d.path, buffer.p);
        }
        buffer.p->Clear();
    }
    return 0;
}

}  // namespace metarules
