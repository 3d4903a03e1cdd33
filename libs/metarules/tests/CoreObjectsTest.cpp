// The core's objects for property-format plug-ins: the object factory, the
// display (the core's catalogue entry seen through the plug-in types) and
// the id list.
#include <gtest/gtest.h>

#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace {
namespace core_objects_test {

namespace t = mxkplug;

// Gives the caller the one reference that CreateObject hands out. The cast from void* holds only
// when iid names the interface T, so the two must be passed as a matching pair. A failed call is
// recorded without stopping the test and out starts as null, so callers must check the pointer
// before using it.
template <class T>
T* Make(t::CoreObjectFactory* f, const MXKGuid& cls, const MXKGuid& iid) {
    void* out = nullptr;
    EXPECT_EQ(f->CreateObject(&cls, &iid, &out), 0);
    return static_cast<T*>(out);
}

std::u16string TextOf(MXKMetadataEntry* e, std::int32_t (MXKMetadataEntry::*get)(MXKValue*)) {
    auto* v = new hlx::mxk::ValueImpl();
    const char16_t* text = nullptr;
    std::u16string out = (e->*get)(v) == 0 && v->GetText(&text) == 0 ? text : u"<none>";
    v->Release();
    return out;
}

TEST(MetaRulesCoreObjects, DisplayFilledByAPluginReadsAsACatalogueEntry) {
    t::CoreObjectFactory* factory = nullptr;
    ASSERT_EQ(hlx::mxk::CreateCoreObjectFactory(&factory), 0);
    auto* display = Make<t::PropertyDisplay>(factory, t::kPropertyDisplayClassId, t::kPropertyDisplayIid);
    auto* child = Make<t::PropertyDisplay>(factory, t::kPropertyDisplayClassId, t::kPropertyDisplayIid);
    auto* buffer = Make<t::ValueBuffer>(factory, t::kFactoryValueBufferClassId, t::kValueBufferIid);
    ASSERT_TRUE(display && child && buffer);

    EXPECT_FALSE(display->IsValid());
    EXPECT_EQ(display->IsValidityFixed(), 0u);
    EXPECT_EQ(display->SetPropertyId(0x40000009), 0);
    EXPECT_EQ(display->SetName(u"Shutter speed"), 0);
    EXPECT_EQ(display->SetValueText(u"1/250"), 0);
    EXPECT_EQ(display->SetUnitText(u"s"), 0);
    EXPECT_EQ(display->SetValid(true), 0);
    EXPECT_EQ(display->SetValidityFixed(true), 0);
    EXPECT_EQ(display->IsValidityFixed() & 1u, 1u);
    EXPECT_EQ(child->SetName(u"C.Fn"), 0);
    EXPECT_EQ(display->AddChild(child), 0);
    // A display cannot hold itself or an ancestor, nor a foreign object.
    EXPECT_LT(display->AddChild(display), 0);
    // display already holds child, so accepting this would close a cycle of counted references
    // that could never fall to zero.
    EXPECT_LT(child->AddChild(display), 0);
    EXPECT_LT(display->AddChild(nullptr), 0);
    // The count goes from 2 (Make and AddChild) to 1. From here child is kept alive by display
    // alone.
    EXPECT_EQ(child->Release(), 1);  // the parent holds it

    ASSERT_EQ(display->GetValueText(buffer), 0);
    const char16_t* text = nullptr;
    ASSERT_EQ(buffer->GetText(&text), 0);
    EXPECT_EQ(std::u16string(text), u"1/250");
    t::PropertyDisplay* again = nullptr;
    ASSERT_EQ(display->GetChild(0, &again), 0);
    // The buffer is reused and now takes the name in place of "1/250", so text has to be fetched
    // again.
    ASSERT_EQ(again->GetName(buffer), 0);
    ASSERT_EQ(buffer->GetText(&text), 0);
    EXPECT_EQ(std::u16string(text), u"C.Fn");
    again->Release();
    // With one child, index 0 is the last valid one.
    EXPECT_LT(display->GetChild(1, &again), 0);

    // The same object through the core's public entry interface.
    hlx::mxk::EntryImpl* entry = hlx::mxk::EntryImpl::FromDisplay(display);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetCode(), 0x40000009u);
    EXPECT_TRUE(entry->IsItem());
    EXPECT_EQ(TextOf(entry, &MXKMetadataEntry::GetText1), u"Shutter speed");
    EXPECT_EQ(TextOf(entry, &MXKMetadataEntry::GetText2), u"1/250");
    EXPECT_EQ(TextOf(entry, &MXKMetadataEntry::GetText3), u"s");
    EXPECT_EQ(entry->GetChildCount(), 1u);

    // Either face answers the one identifier with itself; unknown classes
    // are refused.
    void* out = nullptr;
    ASSERT_EQ(display->QueryInterface(&t::kPropertyDisplayIid, &out), 0);
    EXPECT_EQ(out, display);
    static_cast<t::PropertyDisplay*>(out)->Release();
    ASSERT_EQ(entry->QueryInterface(kMXKMetadataEntryIid, &out), 0);
    EXPECT_EQ(out, static_cast<MXKMetadataEntry*>(entry));
    // Gives back the reference taken by the query above. FromDisplay leaves none to release, or
    // the final display->Release() couldn't return 0.
    entry->Release();
    EXPECT_EQ(factory->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid, &out), kMXKErrNoClass);
    // out still held the entry pointer from the earlier query, so this shows that a refused
    // creation overwrites it with null.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateObject(&t::kPropertyDisplayClassId, &t::kValueBufferIid, &out), kMXKErrNoInterface);

    // Zero shows that every reference taken through either face was returned.
    EXPECT_EQ(display->Release(), 0);
    buffer->Release();
    EXPECT_EQ(factory->Release(), 0);
}

TEST(MetaRulesCoreObjects, IdListCopiesTheIds) {
    auto* list = new hlx::mxk::PropertyIdListImpl();
    const std::uint32_t ids[] = {0x40000002, 0x40000004, 0x40000009};
    ASSERT_EQ(list->SetIds(ids, 3), 0);
    EXPECT_EQ(list->Ids(), (std::vector<std::uint32_t>{0x40000002, 0x40000004, 0x40000009}));
    // A null array is accepted with a count of 0 and empties the list; with a count of 2 it is
    // refused.
    EXPECT_EQ(list->SetIds(nullptr, 0), 0);
    EXPECT_TRUE(list->Ids().empty());
    EXPECT_EQ(list->SetIds(nullptr, 2), kMXKErrPointer);
    // Slot 31 is where a plug-in finds it.
    t::PropertyIdList* face = list;
    // Passes only the second id, and the new array replaces the old contents instead of being
    // appended.
    EXPECT_EQ(face->SetIds(ids + 1, 1), 0);
    EXPECT_EQ(list->Ids(), (std::vector<std::uint32_t>{0x40000004}));
    EXPECT_EQ(list->Release(), 0);
}

}  // namespace core_objects_test
}  // namespace
