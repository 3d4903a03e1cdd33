/*
 * Tests the object base class, the creation helper, the class factory and the smart pointer inside
 * one program, without loading a library. A small class with two interfaces counts its
 * destructions in a global, and the module's object count is compared before and after. Together
 * they show both a leaked object and one deleted too early.
 */
#include "platform/com/Unknown.h"

#include <gtest/gtest.h>

using namespace hlx::com;

namespace {

constexpr IID IID_IFirst = MakeGuid("{11111111-2222-3333-4444-555555555555}");
constexpr IID IID_ISecond = MakeGuid("{11111111-2222-3333-4444-666666666666}");

class IFirst : public virtual IUnknown {
 public:
  virtual int First() = 0;
};
class ISecond : public virtual IUnknown {
 public:
  virtual int Second() = 0;
};

// Shared by the tests, so those that read it set it to zero first.
int g_destroyed = 0;

// Has two interfaces over one virtual IUnknown, so references taken through either of them reach
// the same count.
class Both final : public CUnknown, public IFirst, public ISecond {
 public:
  ~Both() override { ++g_destroyed; }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IFirst) return GetInterface(static_cast<IFirst*>(this), object);
    if (iid == IID_ISecond) return GetInterface(static_cast<ISecond*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  int First() override { return 1; }
  int Second() override { return 2; }

  static CUnknown* Create(IUnknown*, HRESULT* hr) {
    *hr = S_OK;
    return new Both;
  }
  static CUnknown* CreateFailing(IUnknown*, HRESULT* hr) {
    *hr = E_FAIL;  // an object handed back with a failure
    return new Both;
  }
  // Leaves the HRESULT untouched, so the null result alone must tell the caller that creation
  // failed.
  static CUnknown* CreateNothing(IUnknown*, HRESULT*) { return nullptr; }
};

TEST(Unknown, InterfacesShareOneCountAndTheLastReleaseDeletes) {
  g_destroyed = 0;
  const long before = ModuleObjectCount();
  ComPtr<IFirst> first;
  ASSERT_EQ(CreateObject(&Both::Create, nullptr, IID_IFirst, first.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(ModuleObjectCount(), before + 1);
  EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);

  ComPtr<ISecond> second;
  ASSERT_EQ(first.As(IID_ISecond, second), S_OK);
  EXPECT_EQ(second->Second(), 2);
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(first.As(IID_IUnknown, a), S_OK);
  ASSERT_EQ(second.As(IID_IUnknown, b), S_OK);
  // COM defines object identity by the IUnknown pointer, so both paths must give the same address.
  EXPECT_EQ(a.Get(), b.Get());  // one identity whichever interface is asked

  ComPtr<IUnknown> none;
  EXPECT_EQ(first.As(IID_IClassFactory, none), E_NOINTERFACE);
  EXPECT_FALSE(none);
  EXPECT_EQ(first->QueryInterface(IID_IFirst, nullptr), E_POINTER);

  first.Reset();
  a.Reset();
  b.Reset();
  // Three of the four references are gone; second alone keeps the object alive.
  EXPECT_EQ(g_destroyed, 0);
  second.Reset();
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(ModuleObjectCount(), before);
}

TEST(Unknown, CreationFailuresLeaveNoObject) {
  g_destroyed = 0;
  const long before = ModuleObjectCount();
  // Non-null at first, to prove that a failed creation clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateObject(&Both::CreateFailing, nullptr, IID_IFirst, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  // The object that came with E_FAIL was destroyed and not leaked.
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(CreateObject(&Both::CreateNothing, nullptr, IID_IFirst, &out), E_OUTOFMEMORY);
  // Here the creation succeeds and the query fails, so the new object must be destroyed again,
  // which brings the total to 2.
  EXPECT_EQ(CreateObject(&Both::Create, nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(g_destroyed, 2);
  ComPtr<IUnknown> outer;
  ASSERT_EQ(CreateObject(&Both::Create, nullptr, IID_IUnknown, outer.ReleaseAndGetVoidAddress()), S_OK);
  // Refused although IID_IUnknown is asked for, the one interface COM allows when aggregating.
  EXPECT_EQ(CreateObject(&Both::Create, outer.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  outer.Reset();
  EXPECT_EQ(ModuleObjectCount(), before);
}

TEST(Unknown, FactoryLocksKeepTheModuleLoaded) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CreateObject([](IUnknown*, HRESULT* hr) -> CUnknown* {
              *hr = S_OK;
              return new CClassFactory(&Both::Create);
            }, nullptr, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IFirst> made;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IFirst, made.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(made->First(), 1);
  made.Reset();
  factory->LockServer(true);
  factory.Reset();
  EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);  // locked, though no object lives
  // The factory that took the lock is gone, so the lock is dropped through the module function.
  // Without this the module would stay locked for later tests.
  ModuleLockServer(false);
  EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
}

// Follows the references of one object: a holds 1, the copy b makes 2, the move to c keeps 2, b =
// c makes 3, c = a stays at 3, and CopyTo makes 4. Attach takes over that fourth reference without
// adding one, so after three resets d holds the last.
TEST(ComPtr, CopiesAndMovesKeepTheCountRight) {
  g_destroyed = 0;
  ComPtr<IFirst> a;
  ASSERT_EQ(CreateObject(&Both::Create, nullptr, IID_IFirst, a.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IFirst> b = a;
  ComPtr<IFirst> c = std::move(b);
  EXPECT_FALSE(b);
  b = c;
  c = a;  // same object
  IFirst* raw = nullptr;
  a.CopyTo(&raw);
  ComPtr<IFirst> d;
  d.Attach(raw);
  a.Reset();
  b.Reset();
  c.Reset();
  EXPECT_EQ(g_destroyed, 0);
  d.Reset();
  EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
