#include "outside/mxkcore/MxkTiff.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/bytes/ByteReader.h"

namespace hlx::mxk {

std::uint32_t TiffElementSize(std::uint16_t type) {
    switch (type) {
    case kTiffByte: case kTiffAscii: case kTiffSByte: case kTiffUndefined: return 1;
    case kTiffShort: case kTiffSShort: return 2;
    case kTiffLong: case kTiffSLong: case kTiffFloat: return 4;
    case kTiffRational: case kTiffSRational: case kTiffDouble: return 8;
    default: return 0;
    }
}

// Width of the units that byte order applies to (rationals are two longs).
static std::uint32_t SwapUnit(std::uint16_t type) {
    switch (type) {
    case kTiffShort: case kTiffSShort: return 2;
    case kTiffLong: case kTiffSLong: case kTiffFloat: case kTiffRational: case kTiffSRational: return 4;
    case kTiffDouble: return 8;
    default: return 1;
    }
}

static void SwapUnits(std::uint8_t* p, std::size_t size, std::uint32_t unit) {
    if (unit <= 1)
        return;
    for (std::size_t i = 0; i + unit <= size; i += unit)
        std::reverse(p + i, p + i + unit);
}

// The entries are kept in ascending tag order, so lookups are binary
// searches: a directory may hold 65,535 entries.
namespace {
template <class Entries>
auto LowerBound(Entries& entries, std::uint16_t tag) {
    return std::lower_bound(entries.begin(), entries.end(), tag,
                            [](const TiffEntry& e, std::uint16_t t) { return e.tag < t; });
}
}  // namespace

const TiffEntry* TiffDirectory::Find(std::uint16_t tag) const {
    auto it = LowerBound(entries, tag);
    return it != entries.end() && it->tag == tag ? &*it : nullptr;
}

TiffEntry* TiffDirectory::Find(std::uint16_t tag) {
    auto it = LowerBound(entries, tag);
    return it != entries.end() && it->tag == tag ? &*it : nullptr;
}

void TiffDirectory::Set(TiffEntry entry) {
    auto it = LowerBound(entries, entry.tag);
    if (it != entries.end() && it->tag == entry.tag)
        *it = std::move(entry);
    else
        entries.insert(it, std::move(entry));
}

bool TiffDirectory::Remove(std::uint16_t tag) {
    auto it = LowerBound(entries, tag);
    if (it == entries.end() || it->tag != tag)
        return false;
    entries.erase(it);
    return true;
}

TiffDirectory& ExifModel::Ensure(Dir d) {
    auto& slot = dirs[static_cast<std::size_t>(d)];
    if (!slot)
        slot.emplace();
    return *slot;
}

bool ExifModel::Empty() const {
    for (const auto& d : dirs)
        if (d && !d->entries.empty())
            return false;
    return true;
}

namespace {

class TiffReader {
public:
    // Entries may all point at the same bytes; the copies they make together
    // are held to a small multiple of the stream so that a short stream
    // cannot make the reader allocate without bound.
    TiffReader(const std::uint8_t* data, std::size_t size, bool big)
        : data_(data), size_(size), big_(big), budget_(2 * std::uint64_t(size) + 4096) {}

    std::uint16_t U16(std::size_t at) const {
        return big_ ? hlx::bytes::LoadBE16(data_ + at) : hlx::bytes::LoadLE16(data_ + at);
    }
    std::uint32_t U32(std::size_t at) const {
        return big_ ? hlx::bytes::LoadBE32(data_ + at) : hlx::bytes::LoadLE32(data_ + at);
    }

    // A directory fits when its count, its entries and the next-IFD link lie
    // inside the data.
    bool DirectoryFits(std::uint64_t offset) const {
        if (offset + 2 > size_)
            return false;
        const std::uint64_t n = U16(static_cast<std::size_t>(offset));
        return offset + 2 + 12 * n + 4 <= size_;
    }

    // Reads the directory at offset; nullopt when it does not fit or was
    // already read (a loop).
    std::optional<TiffDirectory> ReadDirectory(std::uint64_t offset, bool strictTypes) {
        if (offset == 0 || !DirectoryFits(offset) || !visited_.insert(offset).second)
            return std::nullopt;
        const std::size_t at = static_cast<std::size_t>(offset);
        const std::uint16_t n = U16(at);
        TiffDirectory dir;
        // Entries are gathered in file order and sorted once at the end; a
        // tag seen before is known from the table, not by a search.
        std::vector<bool> seen(0x10000, false);
        for (std::uint16_t i = 0; i < n; ++i) {
            const std::size_t e = at + 2 + 12 * std::size_t(i);
            TiffEntry entry;
            entry.tag = U16(e);
            entry.type = U16(e + 2);
            entry.count = U32(e + 4);
            const std::uint32_t elem = TiffElementSize(entry.type);
            if (elem == 0) {
                if (strictTypes)
                    return std::nullopt;
                continue;
            }
            const std::uint64_t bytes = std::uint64_t(entry.count) * elem;
            std::uint64_t valueAt = e + 8;
            if (bytes > 4) {
                valueAt = U32(e + 8);
                if (valueAt > size_ || bytes > size_ - valueAt)
                    continue;  // value outside the data: the tag is unreadable
            }
            if (seen[entry.tag])
                continue;  // the first of duplicated tags counts
            if (bytes > budget_)
                continue;
            budget_ -= bytes;
            entry.data.assign(data_ + valueAt, data_ + valueAt + bytes);
            if (big_ != HostIsBig())
                SwapUnits(entry.data.data(), entry.data.size(), SwapUnit(entry.type));
            seen[entry.tag] = true;
            dir.entries.push_back(std::move(entry));
        }
        std::sort(dir.entries.begin(), dir.entries.end(),
                  [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
        return dir;
    }

    std::uint32_t NextDirectory(std::uint64_t offset) const {
        const std::size_t at = static_cast<std::size_t>(offset);
        return U32(at + 2 + 12 * std::size_t(U16(at)));
    }

    static bool HostIsBig() {
        const std::uint16_t probe = 1;
        std::uint8_t first;
        std::memcpy(&first, &probe, 1);
        return first == 0;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool big_;
    std::uint64_t budget_;
    std::set<std::uint64_t> visited_;
};

// The 32-bit value of a LONG (or SHORT) tag with one element.
std::optional<std::uint32_t> PointerValue(const TiffDirectory& dir, std::uint16_t tag) {
    const TiffEntry* e = dir.Find(tag);
    if (!e || e->count != 1)
        return std::nullopt;
    if (e->type == kTiffLong || e->type == kTiffUndefined) {
        if (e->data.size() != 4)
            return std::nullopt;
        std::uint32_t v;
        std::memcpy(&v, e->data.data(), 4);
        return v;
    }
    if (e->type == kTiffShort) {
        std::uint16_t v;
        std::memcpy(&v, e->data.data(), 2);
        return v;
    }
    return std::nullopt;
}

}  // namespace

bool ParseTiff(const std::uint8_t* data, std::size_t size, ExifModel& model) {
    model = ExifModel{};
    if (!data || size < 8)
        return false;
    bool big;
    if (data[0] == 'I' && data[1] == 'I')
        big = false;
    else if (data[0] == 'M' && data[1] == 'M')
        big = true;
    else
        return false;
    TiffReader r(data, size, big);
    if (r.U16(2) != 42)
        return false;
    model.bigEndian = big;
    const std::uint32_t ifd0 = r.U32(4);
    auto dir0 = r.ReadDirectory(ifd0, false);
    if (!dir0)
        return false;
    const std::uint32_t next = r.NextDirectory(ifd0);
    model.dirs[std::size_t(Dir::Ifd0)] = std::move(dir0);
    const TiffDirectory& d0 = *model.Get(Dir::Ifd0);

    if (auto off = PointerValue(d0, kTagExifIfd)) {
        if (auto exif = r.ReadDirectory(*off, false)) {
            model.dirs[std::size_t(Dir::Exif)] = std::move(exif);
            const TiffDirectory& de = *model.Get(Dir::Exif);
            if (auto io = PointerValue(de, kTagInteropIfd))
                if (auto interop = r.ReadDirectory(*io, false))
                    model.dirs[std::size_t(Dir::Interop)] = std::move(interop);
            // The maker note is a directory when its value is stored out of
            // line and reads as one with known types only.
            const TiffEntry* mn = de.Find(kTagMakerNote);
            if (mn && mn->count > 4) {
                // Recover the value offset of the maker-note entry.
                const std::uint32_t exifAt = *off;
                const std::uint16_t n = r.U16(exifAt);
                for (std::uint16_t i = 0; i < n; ++i) {
                    const std::size_t e = exifAt + 2 + 12 * std::size_t(i);
                    if (r.U16(e) != kTagMakerNote)
                        continue;
                    if (auto note = r.ReadDirectory(r.U32(e + 8), true); note && !note->entries.empty())
                        model.dirs[std::size_t(Dir::MakerNote)] = std::move(note);
                    break;
                }
            }
        }
    }
    if (auto off = PointerValue(d0, kTagGpsIfd))
        if (auto gps = r.ReadDirectory(*off, false))
            model.dirs[std::size_t(Dir::Gps)] = std::move(gps);
    if (next != 0) {
        if (auto ifd1 = r.ReadDirectory(next, false)) {
            auto thumbAt = PointerValue(*ifd1, kTagThumbnailOffset);
            auto thumbLen = PointerValue(*ifd1, kTagThumbnailLength);
            if (thumbAt && thumbLen && *thumbLen > 0 && *thumbAt <= size && *thumbLen <= size - *thumbAt)
                model.thumbnail.assign(data + *thumbAt, data + *thumbAt + *thumbLen);
            model.dirs[std::size_t(Dir::Ifd1)] = std::move(ifd1);
        }
    }
    return true;
}

namespace {

class TiffWriter {
public:
    TiffWriter(bool big, std::size_t maxSize) : big_(big), max_(maxSize) {}

    std::vector<std::uint8_t>& bytes() { return out_; }
    bool ok() const { return ok_ && out_.size() <= max_; }

    void U16(std::uint16_t v) {
        if (big_) { out_.push_back(v >> 8); out_.push_back(v & 0xFF); }
        else { out_.push_back(v & 0xFF); out_.push_back(v >> 8); }
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_.push_back(big_ ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
    }
    void PatchU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_[at + i] = big_ ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF;
    }
    void Align() {
        if (out_.size() & 1)
            out_.push_back(0);
    }
    std::uint32_t Here() {
        if (out_.size() > max_ || out_.size() > 0xFFFFFFFFu)
            ok_ = false;
        return static_cast<std::uint32_t>(out_.size());
    }

    // Value bytes in the file's byte order.
    std::vector<std::uint8_t> FileOrder(const TiffEntry& e) {
        std::vector<std::uint8_t> v = e.data;
        if (big_ != TiffReader::HostIsBig())
            SwapUnits(v.data(), v.size(), SwapUnit(e.type));
        return v;
    }

    // A link to be filled once the linked directory or data has a place.
    struct Link {
        std::uint16_t tag;
        std::size_t valueField;  // where the entry's 4-byte value lies
        std::size_t countField;
    };

    // Writes a directory: its plain entries plus link entries (value 0 for
    // now), then the out-of-line values. Returns the link fields.
    std::vector<Link> WriteDirectory(const TiffDirectory& dir, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& links,
                                     std::size_t* nextField) {
        std::vector<const TiffEntry*> plain;
        for (const auto& e : dir.entries) {
            bool isLink = false;
            for (const auto& l : links)
                isLink = isLink || l.first == e.tag;
            if (isLink || e.tag == kTagExifIfd || e.tag == kTagGpsIfd || e.tag == kTagInteropIfd ||
                e.tag == kTagThumbnailOffset || e.tag == kTagThumbnailLength)
                continue;
            if (e.data.size() != std::uint64_t(e.count) * TiffElementSize(e.type) || TiffElementSize(e.type) == 0) {
                ok_ = false;
                continue;
            }
            plain.push_back(&e);
        }
        // Merge plain entries and links in ascending tag order.
        struct Slot { std::uint16_t tag; const TiffEntry* entry; std::uint16_t linkType; };
        std::vector<Slot> slots;
        for (auto* e : plain)
            slots.push_back({e->tag, e, 0});
        for (const auto& l : links)
            slots.push_back({l.first, nullptr, l.second});
        std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.tag < b.tag; });
        if (slots.size() > 0xFFFF) {
            ok_ = false;
            return {};
        }
        Align();
        U16(static_cast<std::uint16_t>(slots.size()));
        std::vector<Link> made;
        std::vector<std::pair<std::size_t, const TiffEntry*>> deferred;
        for (const auto& s : slots) {
            U16(s.tag);
            if (!s.entry) {
                U16(s.linkType);
                const std::size_t countField = out_.size();
                U32(1);
                made.push_back({s.tag, out_.size(), countField});
                U32(0);
                continue;
            }
            U16(s.entry->type);
            U32(s.entry->count);
            auto v = FileOrder(*s.entry);
            if (v.size() <= 4) {
                v.resize(4, 0);
                out_.insert(out_.end(), v.begin(), v.end());
            } else {
                deferred.push_back({out_.size(), s.entry});
                U32(0);
            }
        }
        *nextField = out_.size();
        U32(0);
        for (const auto& [field, e] : deferred) {
            Align();
            PatchU32(field, Here());
            auto v = FileOrder(*e);
            out_.insert(out_.end(), v.begin(), v.end());
            if (out_.size() > max_) {
                ok_ = false;
                return made;
            }
        }
        return made;
    }

private:
    bool big_;
    std::size_t max_;
    bool ok_ = true;
    std::vector<std::uint8_t> out_;
};

}  // namespace

bool SerializeTiff(const ExifModel& model, std::size_t maxSize, std::vector<std::uint8_t>& out) {
    TiffWriter w(model.bigEndian, maxSize);
    auto& b = w.bytes();
    b.push_back(model.bigEndian ? 'M' : 'I');
    b.push_back(model.bigEndian ? 'M' : 'I');
    w.U16(42);
    w.U32(8);

    static const TiffDirectory kEmpty;
    const TiffDirectory* d0 = model.Get(Dir::Ifd0);
    const TiffDirectory* exif = model.Get(Dir::Exif);
    const TiffDirectory* gps = model.Get(Dir::Gps);
    const TiffDirectory* interop = model.Get(Dir::Interop);
    const TiffDirectory* note = model.Get(Dir::MakerNote);
    const TiffDirectory* ifd1 = model.Get(Dir::Ifd1);
    const bool hasExif = exif || interop || note;

    std::vector<std::pair<std::uint16_t, std::uint16_t>> links0;
    if (hasExif) links0.push_back({kTagExifIfd, kTiffLong});
    if (gps) links0.push_back({kTagGpsIfd, kTiffLong});
    std::size_t next0 = 0;
    auto l0 = w.WriteDirectory(d0 ? *d0 : kEmpty, links0, &next0);

    for (const auto& link : l0) {
        if (link.tag == kTagExifIfd) {
            std::vector<std::pair<std::uint16_t, std::uint16_t>> linksE;
            if (interop) linksE.push_back({kTagInteropIfd, kTiffLong});
            if (note) linksE.push_back({kTagMakerNote, kTiffUndefined});
            w.Align();
            w.PatchU32(link.valueField, w.Here());
            std::size_t nextE = 0;
            auto lE = w.WriteDirectory(exif ? *exif : kEmpty, linksE, &nextE);
            for (const auto& le : lE) {
                w.Align();
                const std::uint32_t at = w.Here();
                w.PatchU32(le.valueField, at);
                std::size_t nextX = 0;
                w.WriteDirectory(le.tag == kTagInteropIfd ? *interop : *note, {}, &nextX);
                if (le.tag == kTagMakerNote)  // the maker note's byte count spans its directory and values
                    w.PatchU32(le.countField, w.Here() - at);
            }
        } else if (link.tag == kTagGpsIfd) {
            w.Align();
            w.PatchU32(link.valueField, w.Here());
            std::size_t nextG = 0;
            w.WriteDirectory(*gps, {}, &nextG);
        }
    }
    if (ifd1 || !model.thumbnail.empty()) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> links1;
        if (!model.thumbnail.empty()) {
            links1.push_back({kTagThumbnailOffset, kTiffLong});
            links1.push_back({kTagThumbnailLength, kTiffLong});
        }
        w.Align();
        w.PatchU32(next0, w.Here());
        std::size_t next1 = 0;
        auto l1 = w.WriteDirectory(ifd1 ? *ifd1 : kEmpty, links1, &next1);
        if (!model.thumbnail.empty()) {
            w.Align();
            const std::uint32_t at = w.Here();
            for (const auto& l : l1)
                w.PatchU32(l.valueField, l.tag == kTagThumbnailOffset ? at : static_cast<std::uint32_t>(model.thumbnail.size()));
            b.insert(b.end(), model.thumbnail.begin(), model.thumbnail.end());
        }
    }
    w.Here();
    if (!w.ok())
        return false;
    out = std::move(b);
    return true;
}

}  // namespace hlx::mxk
