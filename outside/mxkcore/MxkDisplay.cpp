// The catalogue entry's display face for plug-ins, and the factory through
// which property-format plug-ins make value buffers and displays.
#include <new>

#include "outside/mxkcore/MxkGuard.h"
#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace hlx::mxk {

namespace t = mxkplug;
using mxkplug::Result;

// Null comes back both for a null pointer and for a display of another implementation, since the
// cast fails alike on each. No reference is added to the entry returned.
EntryImpl* EntryImpl::FromDisplay(t::PropertyDisplay* display) {
    auto* face = dynamic_cast<DisplayFace*>(display);
    return face ? face->owner() : nullptr;
}

Result EntryImpl::PutText(int which, t::ValueBuffer* text) {
    if (!text)
        return kMXKErrPointer;
    return text->SetText(texts_[which].c_str());
}

Result EntryImpl::TakeText(int which, const char16_t* text) {
    return Guard([&]() -> std::int32_t {
        // A null text clears the slot instead of failing.
        texts_[which] = text ? std::u16string(text) : std::u16string();
        return kMXKOk;
    });
}

Result EntryImpl::DisplayFace::QueryInterface(const MXKGuid* iid, void** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    if (!iid || !(*iid == t::kPropertyDisplayIid || *iid == kMXKUnknownIid))
        return kMXKErrNoInterface;
    // The reference is counted before the pointer is handed out, so the caller owns one on success
    // and none on a refusal.
    AddRef();
    *out = static_cast<t::PropertyDisplay*>(this);
    return kMXKOk;
}

Result EntryImpl::DisplayFace::GetChild(std::uint32_t index, t::PropertyDisplay** child) {
    if (!child)
        return kMXKErrPointer;
    *child = nullptr;
    // The index is unsigned, so this one test covers the whole range: with 3 children, 2 is the
    // last accepted, and an entry without children refuses even 0.
    if (index >= owner_->children_.size())
        return kMXKErrInvalidArg;
    EntryImpl* c = owner_->children_[index];
    // The reference is taken on the entry, though the caller receives its display face.
    c->AddRef();
    *child = c->Display();
    return kMXKOk;
}

Result EntryImpl::DisplayFace::SetPropertyId(std::uint32_t id) {
    owner_->code_ = id;
    return kMXKOk;
}

Result EntryImpl::DisplayFace::SetValid(bool valid) {
    owner_->item_ = valid;
    return kMXKOk;
}

Result EntryImpl::DisplayFace::SetValidityFixed(bool fixed) {
    owner_->fixed_ = fixed;
    return kMXKOk;
}

// A display of this core only, never the entry itself or one of its own
// ancestors (that would make a cycle of references).
Result EntryImpl::DisplayFace::AddChild(t::PropertyDisplay* child) {
    EntryImpl* c = FromDisplay(child);
    if (!c)
        return kMXKErrInvalidArg;
    // The first test is needed because Reaches looks only below its own entry. With A holding B
    // and B holding C, adding A to C is refused: A reaches C through B.
    if (c == owner_ || c->Reaches(owner_))
        return kMXKErrInvalidArg;
    return Guard([&]() -> std::int32_t {
        // Growing the list is the step that can throw, so it comes first. With room reserved,
        // push_back of a pointer cannot fail after AddRef and leave a reference that nothing would
        // release.
        owner_->children_.reserve(owner_->children_.size() + 1);
        c->AddRef();
        owner_->children_.push_back(c);
        return kMXKOk;
    });
}

// Walks depth first through the children and their descendants, without comparing this entry
// itself. The recursion ends only because the links form no cycle, which AddChild's test upholds.
bool EntryImpl::Reaches(const EntryImpl* other) const {
    for (const EntryImpl* c : children_)
        if (c == other || c->Reaches(other))
            return true;
    return false;
}

namespace {

class CoreObjectFactoryImpl final : public PluginRefCounted<t::CoreObjectFactory> {
public:
    Result QueryInterface(const MXKGuid* iid, void** out) override { return Answer(iid, t::kCoreObjectFactoryIid, out); }
    Result CreateObject(const MXKGuid* classId, const MXKGuid* iid, void** out) override {
        if (!out)
            return kMXKErrPointer;
        *out = nullptr;
        if (!classId)
            return kMXKErrPointer;
        if (*classId == t::kFactoryValueBufferClassId) {
            t::ValueBuffer* buffer = nullptr;
            if (const Result r = CreateValueBuffer(&buffer); r < 0)
                return r;
            // The query's outcome is kept until the creating reference is dropped. After a success
            // the caller's own reference is the one left.
            const Result r = buffer->QueryInterface(iid, out);
            buffer->Release();
            return r;
        }
        if (*classId == t::kPropertyDisplayClassId) {
            auto* entry = new (std::nothrow) EntryImpl(0, false, u"", u"", u"");
            if (!entry)
                return kMXKErrOutOfMemory;
            // The display face is asked, not the entry, so the iid is matched against what the
            // face answers to.
            const Result r = entry->Display()->QueryInterface(iid, out);
            entry->Release();
            return r;
        }
        return kMXKErrNoClass;
    }
};

}  // namespace

Result CreateCoreObjectFactory(t::CoreObjectFactory** out) {
    if (!out)
        return kMXKErrPointer;
    *out = new (std::nothrow) CoreObjectFactoryImpl();
    return *out ? kMXKOk : kMXKErrOutOfMemory;
}

}  // namespace hlx::mxk
