// The property-program interpreter on programs written here, over the core's
// memory store and property item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/metarules/PolicyApplier.h"
#include "libs/metarules/ValueTypes.h"
#include "libs/metarules/frame/ipCOMFrame.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace {
namespace policy_phases_test {

using namespace metarules;
namespace t = mxkplug;
using hlx::mxk::MemoryMetadataStore;
using hlx::mxk::PropertyItemImpl;

// The identifier of the one-row tables the fixture builds; kId + 1 serves as an identifier that no
// row holds.
constexpr std::uint32_t kId = 0x40000010;

// Owns one reference and gives it back at the end of the scope, also when an ASSERT leaves the
// test early. Don't copy a Held: the copy's destructor would release the same reference a second
// time.
template <class T>
struct Held {
    explicit Held(T* p) : p(p) {}
    ~Held() { p->Release(); }
    T* operator->() const { return p; }
    T* p;
};

// Uses EXPECT because a fatal gtest assertion can stand only in a function returning void. The
// caller owns the reference it gets and wraps it in Held.
PropertyItemImpl* NewItem() {
    PropertyItemImpl* item = nullptr;
    EXPECT_EQ(PropertyItemImpl::Create(&item), 0);
    return item;
}

// Copies four bytes in the machine's byte order, so the offset needn't be aligned. Past the end it
// returns 0 instead of failing: at 8 in a block of 10 bytes gives 0. That is why the tests check
// the block's size as well where a zero is expected.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t w = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

// Every Put leaves a "set:" entry in the store's call log, which tests comparing Calls() have to
// count in. The ASSERT leaves this helper only, not the test that called it.
void Put(MemoryMetadataStore* store, const char16_t* path, std::uint16_t v) {
    t::ValueBuffer* b = nullptr;
    ASSERT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
    b->SetUInt16(v);
    EXPECT_EQ(store->SetValue(path, b), 0);
    b->Release();
}

void PutText(MemoryMetadataStore* store, const char16_t* path, const char16_t* text) {
    t::ValueBuffer* b = nullptr;
    ASSERT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
    b->SetText(text);
    EXPECT_EQ(store->SetValue(path, b), 0);
    b->Release();
}

// Filled by the handlers below, which are plain functions and have no state of their own. It
// outlives a test, so the fixture empties it in SetUp.
std::vector<std::string> calls;
Result NotHandled(t::MetadataStore*, std::uint32_t phase, t::PropertyItem*, t::ValueBuffer*) {
    calls.push_back("not handled " + std::to_string(phase));
    return kNotHandled;
}
Result Handled(t::MetadataStore*, std::uint32_t phase, t::PropertyItem*, t::ValueBuffer*) {
    calls.push_back("handled " + std::to_string(phase));
    return kHandled;
}
// Stands for a source that computes its value: it fills the buffer it is handed and passes on the
// result of that write, so the 7 reaches the block without any path.
Result GivesSeven(t::MetadataStore*, std::uint32_t, t::PropertyItem*, t::ValueBuffer* b) {
    return b->SetUInt16(7);
}
// A failure outside the tolerated ones, unlike a missing value or an index past the end, which
// only send a get on to the next source.
Result Fails(t::MetadataStore*, std::uint32_t, t::PropertyItem*, t::ValueBuffer*) {
    return static_cast<Result>(0x80004005);
}

// The fields of an entry are kind, type mask, phases, offset, size, path and handler. The header's
// size is the block's smallest length; a longer value makes the block grow.
constexpr RuleEntry Header(std::uint32_t size) { return {kEntryHeader, 0, 0, 0, size, nullptr, nullptr}; }
// The length word takes bytes 4 to 7, right behind the presence word at 0.
constexpr RuleEntry Length() { return {kEntryLength, 0, 0, 4, 4, nullptr, nullptr}; }
// The value starts at 8, behind the presence and length words. Phases are bits: 1 is get, 2 is set
// and 4 is delete, so 7 runs in all three and 6 in everything but get.
constexpr RuleEntry Value(std::uint32_t mask, std::uint32_t phases, std::uint32_t size = 0, RuleHandler h = nullptr) {
    return {kEntryValue, mask, phases, 8, size, nullptr, h};
}
// Carries no phases of its own; the value entry above it decides whether its sources are used. A
// null path is allowed when the handler does the work.
constexpr RuleEntry Source(std::uint32_t mask, const char16_t* path, RuleHandler h = nullptr) {
    return {kEntrySource, mask, 0, 0, 0, path, h};
}
constexpr RuleEntry Status() { return {kEntryStatus, 0, 0, 0, 0, nullptr, nullptr}; }
constexpr RuleEntry End() { return {kEntryEnd, 0, 0, 0, 0, nullptr, nullptr}; }

class PolicyPhases : public testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    // The zero masks in the row match any format and model, so only the identifier picks the
    // program. The table lives on the stack and is valid just for the duration of the call.
    Result Get(const RuleEntry* program, MemoryMetadataStore* store, PropertyItemImpl* item) {
        const RuleRow table[] = {{kId, 0, 0, 0, 0, program}};
        return applier.ApplyGet(kId, store, item, table, 1);
    }
    Result Set(const RuleEntry* program, MemoryMetadataStore* store, PropertyItemImpl* item) {
        const RuleRow table[] = {{kId, 0, 0, 0, 0, program}};
        return applier.ApplySet(kId, store, item, table, 1);
    }
    Result Delete(const RuleEntry* program, MemoryMetadataStore* store) {
        const RuleRow table[] = {{kId, 0, 0, 0, 0, program}};
        return applier.ApplyDelete(kId, store, table, 1);
    }
    CipBasicPolicyApplier applier;
    Held<MemoryMetadataStore> store{new MemoryMetadataStore(0x0201, 0x80000001)};
    Held<PropertyItemImpl> item{NewItem()};
};

// The length word is 4 although the value has two bytes, because it counts the whole block behind
// the first eight bytes: 12 - 8 = 4.
TEST_F(PolicyPhases, GetComposesTheFirstValueThatIsThere) {
    const RuleEntry program[] = {Header(12), Length(), Value(0x2, 1), Source(0x2, u"$(EXIF)/{ushort=0xA001}"),
                                 Source(0x2, u"$(IFD)/{ushort=0x0112}"), Source(0x2, u"$(GPS)/{ushort=0x0001}"),
                                 Status(), End()};
    Put(store.p, u"$(IFD)/{ushort=0x0112}", 6);
    Put(store.p, u"$(GPS)/{ushort=0x0001}", 9);
    EXPECT_EQ(Get(program, store.p, item.p), 0);
    const auto& bytes = item->Bytes();
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(Word(bytes, 4), 4u);
    // The value is stored low byte first; the shift binds tighter than the or.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 6);
    // The missing first path is stepped over, the third is never asked.
    EXPECT_EQ(store->Calls(), (std::vector<std::string>{"set:$(IFD)/{ushort=0x0112}", "set:$(GPS)/{ushort=0x0001}",
                                                       "get:$(EXIF)/{ushort=0xA001}", "get:$(IFD)/{ushort=0x0112}"}));
}

// Phases 6 lack the get bit, so the source is not asked even though its path holds 5. The block
// still gets its full size and a presence of 1, with zeros where the value would be.
TEST_F(PolicyPhases, GetWithoutItsPhaseBitCompletesAnEmptyBlock) {
    const RuleEntry program[] = {Header(12), Length(), Value(0x2, 6), Source(0x2, u"/ImageProp/A"), Status(), End()};
    Put(store.p, u"/ImageProp/A", 5);
    EXPECT_EQ(Get(program, store.p, item.p), 0);
    const auto& bytes = item->Bytes();
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(Word(bytes, 4), 4u);
    EXPECT_EQ(Word(bytes, 8), 0u);
    EXPECT_TRUE(store->Calls().size() == 1);  // only the set above
}

// Both sources fail in a tolerated way: A is missing and B has indexes 0 and 1 but is asked for 3.
// The block keeps the header's 16 bytes, and its presence word stays 0 to mark it as incomplete.
TEST_F(PolicyPhases, GetWhereEverySourceIsMissingLeavesTheBlockIncomplete) {
    const RuleEntry program[] = {Header(16), Length(), Value(0x2, 1), Source(0x2, u"/ImageProp/A"),
                                 Source(0x2, u"/ImageProp/B[3]"), Status(), End()};
    const std::uint16_t two[] = {1, 2};
    t::ValueBuffer* b = nullptr;
    ASSERT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
    b->SetUInt16Array(two, 2);
    store->SetValue(u"/ImageProp/B", b);
    b->Release();
    // The last tolerated failure (an index past the array) is the answer.
    EXPECT_EQ(Get(program, store.p, item.p), t::kErrIndexPastEnd);
    ASSERT_EQ(item->Bytes().size(), 16u);
    EXPECT_EQ(Word(item->Bytes(), 0), 0u);
}

// "Not handled" from a source's handler moves on to the next source without reading that source's
// own path, so A's 5 is not used. The value then ends at 8 + 2 = 10, one byte past the header's 9,
// and the length becomes 10 - 8 = 2.
TEST_F(PolicyPhases, GetHandlerResultsSteerTheSources) {
    const RuleEntry program[] = {Header(9), Length(), Value(0x2, 1), Source(0x2, u"/ImageProp/A", NotHandled),
                                 Source(0x2, nullptr, GivesSeven), Source(0x2, u"/ImageProp/C"), Status(), End()};
    Put(store.p, u"/ImageProp/A", 5);
    EXPECT_EQ(Get(program, store.p, item.p), 0);
    const auto& bytes = item->Bytes();
    ASSERT_EQ(bytes.size(), 10u);  // the header size grows to hold the value
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(Word(bytes, 4), 2u);
    EXPECT_EQ(bytes[8], 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"not handled 1"}));

    // A value entry whose handler answers "handled" skips every source.
    const RuleEntry handled[] = {Header(12), Length(), Value(0x2, 1, 0, Handled), Source(0x2, nullptr, GivesSeven),
                                 Status(), End()};
    Held<PropertyItemImpl> other{NewItem()};
    EXPECT_EQ(Get(handled, store.p, other.p), 0);
    EXPECT_EQ(Word(other->Bytes(), 0), 1u);
    // A 7 here would mean that the source ran after all.
    EXPECT_EQ(Word(other->Bytes(), 8), 0u);
}

// A value's type has to be in the mask of the source and in that of the value entry. In the first
// case the source already refuses the text (bit 0x1000); in the second the source takes it and the
// value entry refuses.
TEST_F(PolicyPhases, GetRefusesValuesOfOtherTypes) {
    PutText(store.p, u"/ImageProp/T", u"text");
    struct Case {
        std::uint32_t sourceMask, valueMask;
    };
    for (const Case c : {Case{0x2, 0x2}, Case{0x1002, 0x2}}) {
        const RuleEntry program[] = {Header(12), Length(), Value(c.valueMask, 1), Source(c.sourceMask, u"/ImageProp/T"),
                                     Status(), End()};
        Held<PropertyItemImpl> block{NewItem()};
        EXPECT_EQ(Get(program, store.p, block.p), kRefusedType);
        EXPECT_EQ(Word(block->Bytes(), 0), 0u);
        EXPECT_EQ(block->Bytes().size(), 12u);
    }
    // A text accepted by both masks is written as its units and terminator.
    const RuleEntry program[] = {Header(8), Length(), Value(0x1000, 1), Source(0x1000, u"/ImageProp/T"), Status(), End()};
    EXPECT_EQ(Get(program, store.p, item.p), 0);
    // 8 bytes of words plus five units of two bytes, the four letters and the terminator, make 18.
    EXPECT_EQ(item->Bytes().size(), 18u);
    EXPECT_EQ(Word(item->Bytes(), 4), 10u);
}

// The handler's code comes back unchanged and GivesSeven, which could have supplied a value, gets
// no turn.
TEST_F(PolicyPhases, GetStopsOnAFailureThatIsNotTolerated) {
    const RuleEntry program[] = {Header(12), Length(), Value(0x2, 1), Source(0x2, nullptr, Fails),
                                 Source(0x2, nullptr, GivesSeven), Status(), End()};
    EXPECT_EQ(Get(program, store.p, item.p), static_cast<Result>(0x80004005));
    EXPECT_EQ(Word(item->Bytes(), 0), 0u);
}

// The count sits at 8 in two bytes and the array starts at 10, so three values end at 10 + 3 * 2 =
// 16, with the last one at 14.
TEST_F(PolicyPhases, GetWritesTheElementCountOfAVariableValue) {
    const std::uint16_t three[] = {4, 5, 6};
    t::ValueBuffer* b = nullptr;
    ASSERT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
    b->SetUInt16Array(three, 3);
    store->SetValue(u"/ImageProp/Array", b);
    b->Release();
    const RuleEntry program[] = {Header(10), Length(), {kEntryCount, 0x2, 0, 8, 2, nullptr, nullptr},
                                 {kEntryValue, 0x20000, 1, 10, 0, nullptr, nullptr},
                                 Source(0x20000, u"/ImageProp/Array"), Status(), End()};
    EXPECT_EQ(Get(program, store.p, item.p), 0);
    const auto& bytes = item->Bytes();
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 3);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 6);

    // Then set reads the count first and writes the three values back.
    const RuleEntry setProgram[] = {Header(10), Length(), {kEntryCount, 0x2, 0, 8, 2, nullptr, nullptr},
                                    {kEntryValue, 0x20000, 2, 10, 0, nullptr, nullptr},
                                    Source(0x20000, u"/ImageProp/Copy"), Status(), End()};
    // The item still holds the block composed by the get above, and its count of 3 tells set how
    // many values to take.
    EXPECT_EQ(Set(setProgram, store.p, item.p), 0);
    t::ValueBuffer* back = nullptr;
    ASSERT_EQ(hlx::mxk::CreateValueBuffer(&back), 0);
    ASSERT_EQ(store->GetValue(u"/ImageProp/Copy", back), 0);
    const std::uint16_t* v = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(back->GetUInt16Array(&v, &n), 0);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(v[2], 6);
    back->Release();

    // A count has to be one plain number. The array type 0x20000 is refused for it, before any
    // value entry is needed.
    const RuleEntry arrayCount[] = {Header(10), {kEntryCount, 0x20000, 0, 8, 2, nullptr, nullptr}, End()};
    EXPECT_EQ(Get(arrayCount, store.p, item.p), kNoSingleType);
}

// Unlike get, which ends at the first value found, set goes through all the sources. The one whose
// handler answers "not handled" is passed over and the path behind it is still written.
TEST_F(PolicyPhases, SetWritesTheValueToEverySourceInOrder) {
    const RuleEntry program[] = {Header(12), Length(), Value(0x2, 7), Source(0x2, u"$(EXIF)/{ushort=0xA001}"),
                                 Source(0x2, u"/ImageProp/A"), Source(0x2, nullptr, NotHandled),
                                 Source(0x2, u"$(MAKERNOTE)/{ushort=0x0010}"), Status(), End()};
    // Set reads a finished block, so the test builds one by hand: presence, a length of 2 and the
    // value, ten bytes in all. It may be shorter than the header's 12.
    item->SetSize(10);
    item->WriteUInt32(0, 1);
    item->WriteUInt32(4, 2);
    item->WriteUInt16(8, 0x1234);
    EXPECT_EQ(Set(program, store.p, item.p), 0);
    EXPECT_EQ(store->Calls(), (std::vector<std::string>{"set:$(EXIF)/{ushort=0xA001}", "set:/ImageProp/A",
                                                       "set:$(MAKERNOTE)/{ushort=0x0010}"}));
    t::ValueBuffer* back = nullptr;
    ASSERT_EQ(hlx::mxk::CreateValueBuffer(&back), 0);
    ASSERT_EQ(store->GetValue(u"$(MAKERNOTE)/{ushort=0x0010}", back), 0);
    std::uint16_t v = 0;
    EXPECT_EQ(back->GetUInt16(&v), 0);
    EXPECT_EQ(v, 0x1234);
    back->Release();

    // And delete removes every source path; missing ones are stepped over.
    EXPECT_EQ(Delete(program, store.p), 0);
    EXPECT_EQ(store->Size(), 0u);
    // With no path left to remove, delete reports the missing value instead of success.
    EXPECT_EQ(Delete(program, store.p), t::kErrNoValue);
    // One entry from the set in phase 2 and one from each of the two deletes in phase 4.
    EXPECT_EQ(calls, (std::vector<std::string>{"not handled 2", "not handled 4", "not handled 4"}));
}

// A program whose value entry has just the get bit makes set and delete succeed without touching
// the store. The single call in the log is the Put.
TEST_F(PolicyPhases, SetAndDeleteOnlyInTheirPhases) {
    const RuleEntry program[] = {Header(12), Length(), Value(0x2, 1), Source(0x2, u"/ImageProp/A"), Status(), End()};
    Put(store.p, u"/ImageProp/A", 1);
    item->SetSize(10);
    EXPECT_EQ(Set(program, store.p, item.p), 0);
    EXPECT_EQ(Delete(program, store.p), 0);
    EXPECT_TRUE(store->Has(u"/ImageProp/A"));
    EXPECT_EQ(store->Calls().size(), 1u);
}

// Each step changes one thing, so each result has one cause. The block has to hold its two words,
// and the value's offset must lie inside it: offset 8 in a block of 8 bytes is already outside.
TEST_F(PolicyPhases, SetFailures) {
    const RuleEntry program[] = {Header(12), Length(), Value(0x2, 7), Source(0x2, u"/ImageProp/A"), Status(), End()};
    // Too small to hold the presence and length words.
    item->SetSize(4);
    EXPECT_EQ(Set(program, store.p, item.p), kBlockState);
    // The value offset at the end of the block.
    item->SetSize(8);
    EXPECT_EQ(Set(program, store.p, item.p), kOffsetOutside);
    // A mask that names two types.
    const RuleEntry twoTypes[] = {Header(12), Length(), Value(0x6, 7), Source(0x6, u"/ImageProp/A"), End()};
    item->SetSize(12);
    EXPECT_EQ(Set(twoTypes, store.p, item.p), kNoSingleType);
    // A source that refuses the block's type.
    const RuleEntry refusing[] = {Header(12), Length(), Value(0x2, 7), Source(0x4, u"/ImageProp/A"), End()};
    // The masks 0x2 and 0x4 have no bit in common, so no type is left to write, and the answer is
    // the same as for a mask with two types.
    EXPECT_EQ(Set(refusing, store.p, item.p), kNoSingleType);
    EXPECT_FALSE(store->Has(u"/ImageProp/A"));
}

// Calls with a null argument use the known identifier, and calls with the unknown identifier use
// valid pointers, so neither check can hide the other.
TEST_F(PolicyPhases, CommonChecks) {
    const RuleEntry program[] = {Header(12), Length(), Value(0x2, 7), Source(0x2, u"/ImageProp/A"), Status(), End()};
    const RuleRow table[] = {{kId, 0, 0, 0, 0, program}};
    EXPECT_EQ(applier.ApplyGet(kId + 1, store.p, item.p, table, 1), kNoProgram);
    EXPECT_EQ(applier.ApplySet(kId + 1, store.p, item.p, table, 1), kNoProgram);
    EXPECT_EQ(applier.ApplyDelete(kId + 1, store.p, table, 1), kNoProgram);
    EXPECT_EQ(applier.ApplyGet(kId, nullptr, item.p, table, 1), ipCOMNs::kNullPointer);
    EXPECT_EQ(applier.ApplyGet(kId, store.p, nullptr, table, 1), ipCOMNs::kNullPointer);
    EXPECT_EQ(applier.ApplySet(kId, store.p, nullptr, table, 1), ipCOMNs::kNullPointer);
    EXPECT_EQ(applier.ApplyDelete(kId, nullptr, table, 1), ipCOMNs::kNullPointer);
    EXPECT_EQ(applier.ApplyGet(kId, store.p, item.p, nullptr, 0), ipCOMNs::kNullPointer);
}

// Rows are tried from the top, so narrow rows must stand above wide ones. A row matches when its
// identifier is equal or 0 and both keys, cut by their masks, equal the row's values. Model
// 0x80000412 & 0xFFFF is 0x0412 and takes b; 0x80000413 gives 0x0413 and falls through to c.
TEST(PolicyTables, FindProgramTakesTheFirstMatchingRow) {
    // Four separate arrays with the same content: the tests tell them apart by address.
    static const RuleEntry a[] = {End()}, b[] = {End()}, c[] = {End()}, d[] = {End()};
    const RuleRow table[] = {
        {0x40000001, 0, 0, 0x0200, 0xFF00, a},        // JPEG family only
        {0x40000001, 0x00000412, 0xFFFF, 0, 0, b},    // one model
        {0x40000001, 0, 0, 0, 0, c},                  // everything else
        {0, 0, 0, 0, 0, d},                           // any property
    };
    CipBasicPolicyApplier applier;
    EXPECT_EQ(applier.FindProgram(0x40000001, 0, 0x0201, table, 4), a);
    EXPECT_EQ(applier.FindProgram(0x40000001, 0x80000412, 0x0601, table, 4), b);
    EXPECT_EQ(applier.FindProgram(0x40000001, 0x80000413, 0x0601, table, 4), c);
    EXPECT_EQ(applier.FindProgram(0x40000002, 0, 0x0201, table, 4), d);
    // A count of 3 leaves out the catch-all row, so nothing matches.
    EXPECT_EQ(applier.FindProgram(0x40000002, 0, 0x0201, table, 3), nullptr);
    EXPECT_EQ(applier.FindProgram(0x40000001, 0, 0x0201, nullptr, 4), nullptr);
}

// The row with a null table ends the list. Keys 0x0601 and 0x4 match neither row, as 0x0600 is not
// 0x0200 and 4 is not 5; with 0x15 the second row matches, because 0x15 & 0xF is 5.
TEST(PolicyTables, SelectTableTakesTheFirstMatchingListRow) {
    static const RuleEntry p[] = {End()};
    static const RuleRow one[] = {{1, 0, 0, 0, 0, p}}, two[] = {{2, 0, 0, 0, 0, p}};
    const TableListRow list[] = {
        {0x0200, 0xFF00, 0, 0, one, 1},
        {0, 0, 0x5, 0xF, two, 1},
        {0, 0, 0, 0, nullptr, 0},
    };
    CipBasicPolicyApplierEx applier;
    EXPECT_FALSE(applier.Selected());
    EXPECT_EQ(applier.SelectTable(0x0601, 0x4, list), ipCOMNs::kNotSupported);
    EXPECT_FALSE(applier.Selected());
    EXPECT_EQ(applier.SelectTable(0x0601, 0x15, list), 0);
    EXPECT_TRUE(applier.Selected());
    Held<MemoryMetadataStore> store{new MemoryMetadataStore(0, 0)};
    // Identifier 2 is in the selected table and its empty program succeeds on an empty store;
    // identifier 1 is in the other table and finds no program.
    EXPECT_EQ(applier.ApplyDelete(2, store.p), 0);
    EXPECT_EQ(applier.ApplyDelete(1, store.p), kNoProgram);
    // Selecting again replaces the table, so identifier 1 is found now.
    EXPECT_EQ(applier.SelectTable(0x0201, 0, list), 0);
    EXPECT_EQ(applier.ApplyDelete(1, store.p), 0);
    // The shipped list matches any keys.
    CipBasicPolicyApplierEx shipped;
    EXPECT_EQ(shipped.SelectTable(0xFFFFFFFF, 0x12345678, ShippedTableList()), 0);
    EXPECT_TRUE(shipped.Selected());
}

}  // namespace policy_phases_test
}  // namespace
