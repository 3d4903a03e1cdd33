/*
 * Checks that CUSharedPtr and the count inside CUObject together keep an object alive exactly as
 * long as a pointer holds it. Tracked and Combined raise a counter in the test when they die, so a
 * leak shows as 0 and a double release as 2. The later tests cover the checked cast to a string,
 * the default description and how result words are judged.
 */
#include "app/foundation/CUArray.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Counts its destructions, so a test sees an object die exactly once.
class Tracked : public CUObject {
 public:
  // The counter is written from the destructor, so it must be declared before the pointers that
  // may hold this object and outlive them.
  explicit Tracked(int* destroyed) : m_destroyed(destroyed) {}
  ~Tracked() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

// Two virtual bases combined still share one count.
class LeftPart : public virtual CUObject {};
class RightPart : public virtual CUObject {};
class Combined : public LeftPart, public RightPart {
 public:
  explicit Combined(int* destroyed) : m_destroyed(destroyed) {}
  ~Combined() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

TEST(CUSharedPtr, FirstReferenceComesWithThePointerAndLastReleaseDestroysOnce) {
  int destroyed = 0;
  auto* raw = new Tracked(&destroyed);
  // A new object starts at 0, not 1; the count rises only when a CUSharedPtr takes it.
  EXPECT_EQ(raw->ReferenceCount(), 0);
  {
    CUSharedPtr<Tracked> first(raw);
    EXPECT_EQ(raw->ReferenceCount(), 1);
    {
      CUSharedPtr<Tracked> second(first);
      EXPECT_EQ(raw->ReferenceCount(), 2);
      first.Reset();
      EXPECT_TRUE(first.IsEmpty());
      EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(CUSharedPtr, SelfAssignmentKeepsObjectAndCount) {
  int destroyed = 0;
  CUSharedPtr<Tracked> p(new Tracked(&destroyed));
  CUSharedPtr<Tracked>& alias = p;
  // The count is 1 here, so an assignment that released the old object before taking the new one
  // would destroy the very object it is about to keep.
  p = alias;
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(p->ReferenceCount(), 1);
}

TEST(CUSharedPtr, AssignmentReleasesThePreviousObject) {
  int destroyedA = 0;
  int destroyedB = 0;
  CUSharedPtr<Tracked> p(new Tracked(&destroyedA));
  CUSharedPtr<Tracked> q(new Tracked(&destroyedB));
  p = q;
  EXPECT_EQ(destroyedA, 1);
  EXPECT_EQ(q->ReferenceCount(), 2);
  p = nullptr;
  EXPECT_EQ(q->ReferenceCount(), 1);
  EXPECT_EQ(destroyedB, 0);
}

TEST(CUSharedPtr, ConversionToBaseSharesTheObject) {
  CUSharedPtr<CUMutableArray> mutableArray = CUMutableArray::Create();
  CUSharedPtr<CUArray> readOnly = mutableArray;
  CUSharedPtr<CUObject> root = readOnly;
  EXPECT_EQ(readOnly.Get(), mutableArray.Get());
  EXPECT_EQ(mutableArray->ReferenceCount(), 3);
}

TEST(CUSharedPtr, VirtualBasesShareOneCount) {
  int destroyed = 0;
  CUSharedPtr<Combined> whole(new Combined(&destroyed));
  CUSharedPtr<LeftPart> left = whole;
  CUSharedPtr<RightPart> right = whole;
  CUSharedPtr<CUObject> root = left;
  // The pointers whole, left, right and root make 4. Without the virtual base, LeftPart and
  // RightPart would each carry a count of their own.
  EXPECT_EQ(whole->ReferenceCount(), 4);
  whole.Reset();
  left.Reset();
  right.Reset();
  EXPECT_EQ(destroyed, 0);
  root.Reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(CUSharedPtr, EmptyPointerReleasesNothing) {
  CUSharedPtr<CUObject> empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Get(), nullptr);
  empty.Reset();
  CUSharedPtr<CUObject> fromNull(static_cast<CUObject*>(nullptr));
  EXPECT_FALSE(fromNull);
}

TEST(CUSharedPtr, ThrownCodeStillReleasesArgumentsTakenByValue) {
  int destroyed = 0;
  auto takesAndThrows = [](CUSharedPtr<Tracked> held) {
    if (held) throw 4u;
  };
  try {
    // The temporary holds the only reference, so unwinding must destroy the argument exactly once
    // on the way to the handler.
    takesAndThrows(CUSharedPtr<Tracked>(new Tracked(&destroyed)));
  } catch (unsigned code) {
    EXPECT_EQ(code, 4u);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(CUSharedPtr, DynamicCastToStringChecksTheType) {
  CUSharedPtr<CUStringWin> text(new CUStringWin("abc"));
  CUSharedPtr<CUObject> asObject = text;
  CUSharedPtr<CUStringWin> back = asObject.DynamicCastToString();
  ASSERT_TRUE(back);
  EXPECT_EQ(back.Get(), text.Get());
  EXPECT_EQ(text->ReferenceCount(), 3);

  CUSharedPtr<CUObject> array = CUMutableArray::Create();
  // A failed cast yields an empty pointer rather than a throw, and so does casting an empty
  // pointer.
  EXPECT_TRUE(array.DynamicCastToString().IsEmpty());
  EXPECT_TRUE(CUSharedPtr<CUObject>().DynamicCastToString().IsEmpty());
}

TEST(CUObject, DefaultDescriptionNamesTheClassAndAddress) {
  int destroyed = 0;
  CUSharedPtr<Tracked> object(new Tracked(&destroyed));
  CUSharedPtr<CUStringWin> description = object->Description();
  ASSERT_TRUE(description);
  const std::u16string text(description->View());
  char address[32];
  // Sixteen padded hex digits, the bracket and the terminator take 18 of the 32 bytes.
  std::snprintf(address, sizeof address, "%016llX)",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object.Get())));
  const std::u16string expectedEnd = u"(0x" + std::u16string(address, address + std::strlen(address));
  EXPECT_NE(text.find(u"Tracked"), std::u16string::npos) << std::string(text.begin(), text.end());
  ASSERT_GE(text.size(), expectedEnd.size());
  EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd);
  EXPECT_EQ(object->Self(), object.Get());
}

TEST(CUResultWords, OnlyTheLowHalfDecides) {
  EXPECT_TRUE(CUSucceeded(kCUResultSuccess));
  // 0x30000 has bits set only above the low 16, so it still counts as success.
  EXPECT_TRUE(CUSucceeded(0x30000));
  EXPECT_FALSE(CUSucceeded(kCUResultFailure));
  EXPECT_FALSE(CUSucceeded(kCUResultCopyFailed));
  EXPECT_TRUE(CUFailed(kCUResultXmlNotSaved));
}

}  // namespace
