// The property-program interpreter: get, set and delete of one property.
#include <vector>

#include "libs/metarules/PolicyApplier.h"
#include "libs/metarules/ValueTypes.h"
#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {
namespace {

namespace t = mxkplug;

// Failures a program steps over: the low 16 bits 0x13, 0x81 or 0x82 (no such
// value, index past the array), or 0x0B in bits 8 to 15.
bool Tolerated(Result r) {
    if (r >= 0)
        return false;
    const std::uint32_t low = static_cast<std::uint32_t>(r) & 0xFFFF;
    return low == 0x13 || low == 0x81 || low == 0x82 || ((low >> 8) & 0xFF) == 0x0B;
}

bool Stops(Result r) { return r < 0 && !Tolerated(r); }

class BufferRef {
public:
    ~BufferRef() {
        if (p)
            p->Release();
    }
    t::ValueBuffer* p = nullptr;
};

Result MakeBuffer(t::MetadataStore* store, BufferRef& buffer) {
    const Result r = store->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid,
                                         reinterpret_cast<void**>(&buffer.p));
    if (r < 0)
        return r;
    return buffer.p ? ipCOMNs::kOk : ipCOMNs::kUnexpected;
}

Result WriteZeros(t::PropertyItem* block, std::uint32_t offset, std::uint32_t size) {
    const std::vector<std::uint8_t> zeros(size, 0);
    return block->WriteBytes(offset, zeros.data(), size);
}

std::uint32_t BlockSize(t::PropertyItem* block) {
    std::uint32_t size = 0;
    return block->GetSize(&size) < 0 ? 0 : size;
}

// After a value was written: the element count of a variable value, put into
// the count field in the field's own type.
Result WriteCount(t::PropertyItem* block, t::ValueBuffer* buffer, const RuleEntry& value, const RuleEntry& count) {
    std::uint32_t elementSize = 0, countType = 0;
    if (!ElementSizeOfMask(value.typeMask, &elementSize) || elementSize == 0 ||
        !TypeCodeOfMask(count.typeMask, &countType))
        return kNoSingleType;
    const std::uint32_t size = BlockSize(block);
    const std::uint32_t elements = size > value.offset ? (size - value.offset) / elementSize : 0;
    Result r = buffer->SetUInt32(elements);
    if (r >= 0)
        r = ConvertTo(buffer, countType);
    if (r >= 0)
        r = block->WriteValue(count.offset, buffer);
    return r;
}

// A source entry's handler in phases 2 and 4: r is its result (0 without a
// handler); "handled" sets skip. True when the pass goes on to the entry's
// path.
bool RunSourceHandler(const RuleEntry& e, t::MetadataStore* store, std::uint32_t phase, t::PropertyItem* block,
                      t::ValueBuffer* buffer, Result& r, bool& skip) {
    r = e.handler ? e.handler(store, phase, block, buffer) : ipCOMNs::kOk;
    if (r == kHandled) {
        skip = true;
        return false;
    }
    return r >= 0 && r != kNotHandled;
}

Result Get(RuleProgram program, t::MetadataStore* store, t::PropertyItem* block, t::ValueBuffer* buffer) {
    Result r = ipCOMNs::kOk;
    bool done = false, go = true;
    const RuleEntry *header = nullptr, *length = nullptr, *value = nullptr, *count = nullptr;
    for (const RuleEntry* e = program;; ++e) {
        switch (e->kind) {
        case kEntryHeader:
            header = e;
            r = block->SetSize(e->size);
            if (r >= 0)
                r = block->WriteUInt32(e->offset, 0);
            break;
        case kEntryLength:
            length = e;
            r = block->WriteUInt32(e->offset, 0);
            break;
        case kEntryValue:
            if (!(e->phases & kPhaseGet)) {
                done = true;
                break;
            }
            done = false;
            value = e;
            if (e->handler) {
                const Result h = e->handler(store, kPhaseGet, block, buffer);
                if (h == kHandled)
                    done = true;
                else if (h < 0)
                    r = h;
            }
            break;
        case kEntryDirect:
            value = e;
            if (!e->handler) {
                r = WriteZeros(block, e->offset, e->size);
                break;
            }
            r = e->handler(store, kPhaseGet, block, buffer);
            if (r == kHandled) {
                done = true;
            } else if (r >= 0 && r != kNotHandled) {
                r = TypeMaskAccepts(e->typeMask, buffer) ? block->WriteValue(e->offset, buffer) : kRefusedType;
            }
            break;
        case kEntryCount:
            if (e->typeMask > 0xFFFF) {
                r = kNoSingleType;
                break;
            }
            count = e;
            r = WriteZeros(block, e->offset, e->size);
            break;
        case kEntryStatus:
            if (r < 0)
                go = false;
            break;
        case kEntryEnd:
            if (length)
                block->WriteUInt32(length->offset, BlockSize(block) - length->size - length->offset);
            if (header)
                block->WriteUInt32(header->offset, 1);
            return r;
        default:  // a source entry
            if (done)
                break;
            r = kNotHandled;
            if (e->path) {
                r = store->GetValue(e->path, buffer);
                if (r < 0)
                    break;
                if (!TypeMaskAccepts(e->typeMask, buffer)) {
                    r = kRefusedType;
                    break;
                }
            }
            if (e->handler)
                r = e->handler(store, kPhaseGet, block, buffer);
            if (r == kNotHandled)
                break;
            if (r == kHandled) {
                done = true;
                break;
            }
            if (r < 0)
                break;
            if (!value || !TypeMaskAccepts(value->typeMask, buffer)) {
                r = kRefusedType;
                break;
            }
            r = block->WriteValue(value->offset, buffer);
            done = true;
            if (r >= 0 && count && value->size == 0)
                r = WriteCount(block, buffer, *value, *count);
            break;
        }
        if (Stops(r) || !go) {
            if (header && BlockSize(block) < header->size) {
                const Result s = block->SetSize(header->size);
                if (s < 0)
                    r = s;
            }
            return r;
        }
    }
}

Result Set(RuleProgram program, t::MetadataStore* store, t::PropertyItem* block, t::ValueBuffer* buffer) {
    std::uint32_t presence = 0, payload = 0;
    if (block->GetState(&presence, &payload) < 0)
        return kBlockState;
    Result r = ipCOMNs::kOk;
    bool skip = false;
    std::uint32_t count = 0;
    for (const RuleEntry* e = program; e->kind != kEntryEnd; ++e) {
        switch (e->kind) {
        case kEntryHeader:
        case kEntryLength:
        case kEntryDirect:
        case kEntryStatus:
            break;
        case kEntryValue: {
            if (!(e->phases & kPhaseSet)) {
                skip = true;
                break;
            }
            skip = false;
            if (e->handler) {
                const Result h = e->handler(store, kPhaseSet, block, buffer);
                if (h == kHandled) {
                    skip = true;
                    break;
                }
                if (h != kNotHandled) {
                    r = h;
                    break;
                }
            }
            std::uint32_t type = 0, elementSize = 0;
            if (!TypeCodeOfMask(e->typeMask, &type) || !ElementSizeOfMask(e->typeMask, &elementSize) || !elementSize)
                return kNoSingleType;
            const std::uint32_t size = BlockSize(block);
            if (e->offset >= size)
                return kOffsetOutside;
            std::uint32_t elements = count;
            if (!elements)
                elements = (e->size ? e->size : size - e->offset) / elementSize;
            r = block->ReadArray(e->offset, type, elements, buffer);
            break;
        }
        case kEntryCount: {
            std::uint32_t type = 0, size = 0;
            if (!TypeCodeOfMask(e->typeMask, &type) || !ElementSizeOfMask(e->typeMask, &size))
                return kNoSingleType;
            r = block->ReadArray(e->offset, type, size, buffer);
            if (r >= 0)
                r = ConvertTo(buffer, t::kTypeUInt32);
            if (r >= 0)
                r = buffer->GetUInt32(&count);
            break;
        }
        default:  // a source entry
            if (skip || !RunSourceHandler(*e, store, kPhaseSet, block, buffer, r, skip))
                break;
            if (!TypeMaskAccepts(e->typeMask, buffer)) {
                r = kNoSingleType;
                break;
            }
            if (e->path)
                r = store->SetValue(e->path, buffer);
            break;
        }
        if (Stops(r))
            return r;
    }
    return r;
}

Result Delete(RuleProgram program, t::MetadataStore* store) {
    Result r = ipCOMNs::kOk;
    bool skip = false;
    for (const RuleEntry* e = program; e->kind != kEntryEnd; ++e) {
        switch (e->kind) {
        case kEntryValue:
            if (!(e->phases & kPhaseDelete)) {
                skip = true;
                break;
            }
            skip = false;
            if (e->handler) {
                const Result h = e->handler(store, kPhaseDelete, nullptr, nullptr);
                if (h == kHandled)
                    skip = true;
                else if (h < 0)
                    r = h;
            }
            break;
        case kEntryDirect:
        case kEntryHeader:
        case kEntryLength:
        case kEntryStatus:
            break;
        default:  // source and count entries
            if (skip || !RunSourceHandler(*e, store, kPhaseDelete, nullptr, nullptr, r, skip))
                break;
            if (e->path)
                r = store->RemoveValue(e->path);
            break;
        }
        if (Stops(r))
            return r;
    }
    return r;
}

// The common start of a phase: the checks, a value buffer from the store
// (phases 1 and 2), the program; then the walk. No exception leaves.
template <class Walk>
Result RunPhase(const CipBasicPolicyApplier& applier, std::uint32_t id, t::MetadataStore* store, bool withBuffer,
                const RuleRow* table, std::uint32_t rows, Walk walk) {
    if (!store || !table)
        return ipCOMNs::kNullPointer;
    try {
        BufferRef buffer;
        if (withBuffer)
            if (const Result r = MakeBuffer(store, buffer); r < 0)
                return r;
        const RuleProgram program = applier.FindProgram(id, store->GetModelCode(), store->GetFormat(), table, rows);
        if (!program)
            return kNoProgram;
        return walk(program, buffer.p);
    } catch (...) {
        return ipCOMNs::kUnexpected;
    }
}

}  // namespace

Result CipBasicPolicyApplier::ApplyGet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block,
                                       const RuleRow* table, std::uint32_t rows) const {
    if (!block)
        return ipCOMNs::kNullPointer;
    return RunPhase(*this, id, store, true, table, rows,
                    [&](RuleProgram program, t::ValueBuffer* buffer) { return Get(program, store, block, buffer); });
}

Result CipBasicPolicyApplier::ApplySet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block,
                                       const RuleRow* table, std::uint32_t rows) const {
    if (!block)
        return ipCOMNs::kNullPointer;
    return RunPhase(*this, id, store, true, table, rows,
                    [&](RuleProgram program, t::ValueBuffer* buffer) { return Set(program, store, block, buffer); });
}

Result CipBasicPolicyApplier::ApplyDelete(std::uint32_t id, mxkplug::MetadataStore* store, const RuleRow* table,
                                          std::uint32_t rows) const {
    return RunPhase(*this, id, store, false, table, rows,
                    [&](RuleProgram program, t::ValueBuffer*) { return Delete(program, store); });
}

}  // namespace metarules
