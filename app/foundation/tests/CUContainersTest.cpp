/*
 * Exercises the array, dictionary and index set containers through their public calls and compares
 * results as plain strings and vectors. The small helpers turn a container into such a value, so
 * one comparison covers content, order and formatting together. Items and keys travel in shared
 * pointers, and several tests read the reference count to see that a container lets go of what it
 * drops. Empty pointers, repeated entries and a container passed to itself are treated as ordinary
 * input with a defined result. The bulk index set operations run from a case table, and the
 * remaining tests build their own data.
 */
#include "app/foundation/CUArray.h"
#include "app/foundation/CUDictionary.h"
#include "app/foundation/CUIndexSet.h"
#include "app/foundation/CUStringWin.h"
#include "app/foundation/tests/FoundationTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using foundation_test::Str;

namespace {

// An empty description pointer becomes a marker text, so a failed comparison prints a readable
// difference instead of dereferencing null.
std::u16string DescriptionOf(const CUObject& object) {
  CUSharedPtr<CUStringWin> description = object.Description();
  return description ? std::u16string(description->View()) : u"<no description>";
}

// Copies in iteration order, so comparing with a literal list checks ascending order and the
// absence of duplicates as well as membership.
std::vector<std::int32_t> IndicesOf(const CUIndexSet& set) { return std::vector<std::int32_t>(set.begin(), set.end()); }

// Adds the indices one by one in the order written, which lets a test choose the insertion order.
CUSharedPtr<CUMutableIndexSet> SetOf(std::initializer_list<std::int32_t> indices) {
  CUSharedPtr<CUMutableIndexSet> set = CUMutableIndexSet::Create();
  for (std::int32_t index : indices) set->AddIndex(index);
  return set;
}

// Lines end in CR LF and items are indented by one tab. With no items the braces stand alone, with
// no blank line between them.
TEST(CUArray, DescriptionsOfEmptyAndNullItems) {
  CUSharedPtr<CUMutableArray> array = CUMutableArray::Create();
  EXPECT_EQ(DescriptionOf(*array), u"{\r\n}");
  array->AddObject(CUSharedPtr<CUObject>());
  EXPECT_EQ(DescriptionOf(*array), u"{\r\n\t<NULL>\r\n}");
  array->AddObject(Str("clip"));
  array->AddObject(Str(""));  // an empty description reads as <NULL> too
  EXPECT_EQ(DescriptionOf(*array), u"{\r\n\t<NULL>\r\n\tclip\r\n\t<NULL>\r\n}");
}

TEST(CUArray, BoundsCheckedReadsAndChanges) {
  CUSharedPtr<CUMutableArray> array = CUMutableArray::Create();
  CUSharedPtr<CUStringWin> a = Str("a");
  array->AddObject(a);
  array->AddObject(Str("b"));
  EXPECT_EQ(array->Count(), 2u);
  // Compares addresses: the array hands back the stored object itself, not an equal copy.
  EXPECT_EQ(array->ObjectAtIndex(0).Get(), a.Get());
  EXPECT_TRUE(array->ObjectAtIndex(2).IsEmpty());
  // The largest index would pass a bounds check written as index + 1 <= count, because the sum
  // wraps to 0.
  EXPECT_TRUE(array->ObjectAtIndex(std::numeric_limits<std::size_t>::max()).IsEmpty());

  array->RemoveFirstObject();
  ASSERT_EQ(array->Count(), 1u);
  EXPECT_TRUE(array->ObjectAtIndex(0).DynamicCastToString()->IsEqualToString(CUStringWin("b")));
  // The array gave up its reference on removal, so the local pointer is the sole owner again.
  EXPECT_EQ(a->ReferenceCount(), 1);

  CUSharedPtr<CUMutableArray> other = CUMutableArray::Create();
  other->AddObject(a);
  other->AddObject(CUSharedPtr<CUObject>());
  // One item plus the two of the other array gives 3. The empty item is counted, while the empty
  // array pointer on the next line adds nothing.
  array->AddObjectsFromArray(other);
  array->AddObjectsFromArray(CUSharedPtr<CUArray>());
  EXPECT_EQ(array->Count(), 3u);
  // Goes from 3 to 6 items. A loop that compared against the growing count would never reach its
  // end.
  array->AddObjectsFromArray(array);  // reads its own count once
  EXPECT_EQ(array->Count(), 6u);

  array->RemoveAllObjects();
  EXPECT_EQ(array->Count(), 0u);
  // Removing from an empty array is allowed and leaves the count at 0.
  array->RemoveFirstObject();
  EXPECT_EQ(array->Count(), 0u);
  EXPECT_EQ(a->ReferenceCount(), 2);  // a and other's item
}

TEST(CUDictionary, SameTextIsSameKeyAndCaseMatters) {
  CUMutableDictionary dictionary;
  CUSharedPtr<CUStringWin> first = Str("first");
  CUSharedPtr<CUStringWin> second = Str("second");
  dictionary.SetObjectForKey(first, Str("Name"));
  // A separate string object with equal text finds the existing entry. The value is replaced, the
  // count stays 1, and the first value loses the dictionary's reference.
  dictionary.SetObjectForKey(second, Str("Name"));
  EXPECT_EQ(dictionary.Count(), 1u);
  EXPECT_EQ(dictionary.ObjectForKey(Str("Name")).Get(), second.Get());
  EXPECT_EQ(first->ReferenceCount(), 1);
  EXPECT_TRUE(dictionary.ObjectForKey(Str("name")).IsEmpty());
  EXPECT_TRUE(dictionary.ObjectForKey(CUSharedPtr<CUStringWin>()).IsEmpty());
}

TEST(CUDictionary, KeyTextIsCopiedWhenAdded) {
  CUMutableDictionary dictionary;
  CUSharedPtr<CUStringWin> key = Str("width");
  dictionary.SetObjectForKey(Str("1920"), key);
  // Changes the caller's key object after insertion. The entry must stay reachable under the old
  // text, since a key that changed inside the dictionary would upset its lookup.
  key->SetWideString(u"height");
  EXPECT_TRUE(dictionary.ObjectForKey(Str("width")));
  EXPECT_TRUE(dictionary.ObjectForKey(Str("height")).IsEmpty());
}

TEST(CUDictionary, EmptyValuesKeepTheirEntryAndDescribeAsNull) {
  CUMutableDictionary dictionary;
  // Inserted as b, then a, but described as a, then b: the description follows key order. The
  // entry without a value still counts.
  dictionary.SetObjectForKey(CUSharedPtr<CUObject>(), Str("b"));
  dictionary.SetObjectForKey(Str("x"), Str("a"));
  EXPECT_EQ(dictionary.Count(), 2u);
  EXPECT_EQ(DescriptionOf(dictionary), u"{\r\n\tKey:a,\tVal:x\r\n\tKey:b,\tVal:<NULL>\r\n}");
}

TEST(CUDictionary, EmptyOrUnsetKeysDoNothing) {
  CUMutableDictionary dictionary;
  dictionary.SetObjectForKey(Str("x"), CUSharedPtr<CUStringWin>());
  // A string object that was never given text is refused as a key just like an empty pointer, and
  // looking one up finds nothing.
  dictionary.SetObjectForKey(Str("x"), CUSharedPtr<CUStringWin>(new CUStringWin()));
  EXPECT_EQ(dictionary.Count(), 0u);
  EXPECT_TRUE(dictionary.ObjectForKey(CUSharedPtr<CUStringWin>(new CUStringWin())).IsEmpty());
}

// Order goes by the numeric value of the UTF-16 units, not by alphabet: B (0x42) precedes a
// (0x61), and a precedes ab because a prefix sorts first.
TEST(CUDictionary, AllKeysAreNewCopiesInUnitOrder) {
  CUMutableDictionary dictionary;
  for (const char* key : {"b", "a", "B", "ab"}) dictionary.SetObjectForKey(CUSharedPtr<CUObject>(), Str(key));
  CUSharedPtr<CUArray> keys = dictionary.AllKeys();
  ASSERT_TRUE(keys);
  std::vector<std::u16string> got;
  for (std::size_t i = 0; i < keys->Count(); ++i) got.emplace_back(keys->ObjectAtIndex(i).DynamicCastToString()->View());
  EXPECT_EQ(got, (std::vector<std::u16string>{u"B", u"a", u"ab", u"b"}));
}

TEST(CUIndexSet, AddAndRemoveSingleIndices) {
  CUSharedPtr<CUMutableIndexSet> set = CUMutableIndexSet::Create();
  EXPECT_EQ(set->FirstIndex(), kCUIndexNotFound);
  EXPECT_EQ(set->LastIndex(), kCUIndexNotFound);
  // Negative indices are ignored without an error, so the set stays empty.
  set->AddIndex(-1);
  EXPECT_EQ(set->Count(), 0u);
  set->AddIndex(5);
  set->AddIndex(5);
  EXPECT_EQ(set->Count(), 1u);
  // Adding 7 leaves a gap at 6, and adding 6 then joins 5 and 7. The largest index checks the
  // upper edge, where index + 1 does not fit the type.
  for (std::int32_t index : {7, 6, 0, std::numeric_limits<std::int32_t>::max()}) set->AddIndex(index);
  EXPECT_EQ(IndicesOf(*set), (std::vector<std::int32_t>{0, 5, 6, 7, std::numeric_limits<std::int32_t>::max()}));
  EXPECT_EQ(set->FirstIndex(), 0);
  EXPECT_EQ(set->LastIndex(), std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(set->ContainsIndex(6));
  EXPECT_FALSE(set->ContainsIndex(4));
  EXPECT_FALSE(set->ContainsIndex(-1));

  set->RemoveIndex(6);  // splits the run 5..7
  // Neither -3 nor 100 is a member, so both removals change nothing.
  set->RemoveIndex(-3);
  set->RemoveIndex(100);
  EXPECT_EQ(IndicesOf(*set), (std::vector<std::int32_t>{0, 5, 7, std::numeric_limits<std::int32_t>::max()}));
  EXPECT_EQ(set->Count(), 4u);
  set->AddIndex(6);
  EXPECT_EQ(IndicesOf(*set), (std::vector<std::int32_t>{0, 5, 6, 7, std::numeric_limits<std::int32_t>::max()}));
}

TEST(CUIndexSet, EqualityIgnoresInsertionOrder) {
  EXPECT_TRUE(SetOf({1, 2})->IsEqualToIndexSet(SetOf({2, 1})));
  EXPECT_FALSE(SetOf({1, 2})->IsEqualToIndexSet(SetOf({1, 3})));
  EXPECT_FALSE(SetOf({1, 2})->IsEqualToIndexSet(SetOf({1})));
  // A set without members differs from an empty pointer, though two sets without members are
  // equal.
  EXPECT_FALSE(SetOf({})->IsEqualToIndexSet(CUSharedPtr<CUIndexSet>()));
  EXPECT_TRUE(SetOf({})->IsEqualToIndexSet(SetOf({})));
}

TEST(CUIndexSet, CreateCopyIsIndependent) {
  CUSharedPtr<CUMutableIndexSet> source = SetOf({3, 4, 9});
  CUSharedPtr<CUIndexSet> copy = CUIndexSet::CreateCopy(source);
  ASSERT_TRUE(copy);
  // Changes the source after copying; the copy must keep 3, 4 and 9.
  source->AddIndex(10);
  EXPECT_EQ(IndicesOf(*copy), (std::vector<std::int32_t>{3, 4, 9}));
  EXPECT_TRUE(CUIndexSet::CreateCopy(CUSharedPtr<CUIndexSet>()).IsEmpty());
}

// One pair of operands with the result of both operations. The expected lists must be ascending
// and free of duplicates, because they are compared with the iteration order and their size with
// Count().
struct SetOperationCase {
  const char* name;
  std::vector<std::int32_t> target;
  std::vector<std::int32_t> other;
  std::vector<std::int32_t> afterAdd;
  std::vector<std::int32_t> afterRemove;
};

class SetOperationTable : public ::testing::TestWithParam<SetOperationCase> {};

// The table holds vectors, which cannot be passed to the initializer_list parameter of SetOf.
CUSharedPtr<CUMutableIndexSet> SetOfVector(const std::vector<std::int32_t>& indices) {
  CUSharedPtr<CUMutableIndexSet> set = CUMutableIndexSet::Create();
  for (std::int32_t index : indices) set->AddIndex(index);
  return set;
}

TEST_P(SetOperationTable, AddIndexesAndRemoveIndexes) {
  const SetOperationCase& c = GetParam();
  CUSharedPtr<CUMutableIndexSet> added = SetOfVector(c.target);
  added->AddIndexes(SetOfVector(c.other));
  EXPECT_EQ(IndicesOf(*added), c.afterAdd);
  EXPECT_EQ(added->Count(), c.afterAdd.size());
  // Starts from a fresh target, since the addition above changed the first one in place.
  CUSharedPtr<CUMutableIndexSet> removed = SetOfVector(c.target);
  removed->RemoveIndexes(SetOfVector(c.other));
  EXPECT_EQ(IndicesOf(*removed), c.afterRemove);
  EXPECT_EQ(removed->Count(), c.afterRemove.size());
}

// The cases vary how the runs of both sets meet. In covers_several_runs the other set is the
// single run 2..6: adding it closes the gaps of 1, 3, 5, 7 into 1..7, and removing it takes out 3
// and 5, leaving 1 and 7. The lambda uses the case name as test name, so names need to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetOperationTable,
    ::testing::Values(SetOperationCase{"disjoint", {1, 2}, {5, 6}, {1, 2, 5, 6}, {1, 2}},
                      SetOperationCase{"touching_runs_merge", {1, 2}, {3, 4}, {1, 2, 3, 4}, {1, 2}},
                      SetOperationCase{"overlap", {1, 2, 3, 4, 5}, {3, 4, 8}, {1, 2, 3, 4, 5, 8}, {1, 2, 5}},
                      SetOperationCase{"inside_one_run", {1, 2, 3, 4, 5}, {3}, {1, 2, 3, 4, 5}, {1, 2, 4, 5}},
                      SetOperationCase{"covers_several_runs", {1, 3, 5, 7}, {2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7}, {1, 7}},
                      SetOperationCase{"empty_other", {1}, {}, {1}, {1}},
                      SetOperationCase{"empty_target", {}, {0, 9}, {0, 9}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUIndexSet, WholeSetOperationsDoNotWalkTheSpan) {
  // Two indices far apart: a walk over every integer between them would take
  // billions of steps and run into the test time-out.
  constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
  CUSharedPtr<CUMutableIndexSet> set = SetOf({7});
  // The existing 7 lies strictly between the two added indices, so it must survive both the
  // addition and the removal.
  set->AddIndexes(SetOf({0, kFar}));
  EXPECT_EQ(IndicesOf(*set), (std::vector<std::int32_t>{0, 7, kFar}));
  set->RemoveIndexes(SetOf({0, kFar}));
  EXPECT_EQ(IndicesOf(*set), (std::vector<std::int32_t>{7}));
}

TEST(CUIndexSet, OperationsWithItselfAndEmptyPointers) {
  CUSharedPtr<CUMutableIndexSet> set = SetOf({1, 2, 9});
  // Argument and target are the same object here, so the operation must not be misled by its own
  // changes while it reads.
  set->AddIndexes(set);
  EXPECT_EQ(IndicesOf(*set), (std::vector<std::int32_t>{1, 2, 9}));
  set->AddIndexes(CUSharedPtr<CUIndexSet>());
  set->RemoveIndexes(CUSharedPtr<CUIndexSet>());
  EXPECT_EQ(set->Count(), 3u);
  // Removing a set from itself must empty it, even though the argument shrinks along with the
  // target.
  set->RemoveIndexes(set);
  EXPECT_EQ(set->Count(), 0u);
}

TEST(CUIndexSet, DefaultDescriptionNamesTheClass) {
  CUIndexSet set;
  const std::u16string text = DescriptionOf(set);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  // The digits after 0x are left unchecked.
  EXPECT_EQ(text.rfind(u"CUIndexSet(0x", 0), 0u);
  EXPECT_EQ(text.back(), u')');
}

}  // namespace
