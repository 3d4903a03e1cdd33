// Media types, samples and the fixed allocator.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dshow/Allocator.h"

using namespace hlx::dshow;
using namespace std::chrono_literals;

namespace {

constexpr IID IID_ISideRecord = MakeGuid("{7E3A0010-0000-4000-8000-00000000A048}");

// A small interface for the tests. Virtual inheritance lets a class share one IUnknown base with
// its other bases that also inherit it virtually.
class ISideRecord : public virtual IUnknown {
 public:
  virtual int Value() const = 0;
};

class SideRecord final : public CUnknown, public ISideRecord {
 public:
  explicit SideRecord(int value) : value_(value) {}
  // Answers its own interface first and leaves the rest to CUnknown, including what happens to the
  // output pointer when the interface is unknown.
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_ISideRecord) return GetInterface(static_cast<ISideRecord*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  int Value() const override { return value_; }

 private:
  int value_;
};

TEST(MediaType, CopiesOwnTheirBytesAndShareTheSideRecord) {
  MediaType a(MEDIATYPE_Video, MEDIASUBTYPE_NV12, FORMAT_VideoInfo2);
  // Valid offsets run from 0 to 519. The eight-byte write at 512 ends exactly at 520 and fits,
  // while the one at 513 would need a byte more.
  a.AllocFormatBuffer(520);
  ASSERT_TRUE(a.Write<std::int32_t>(120, 3840));
  ASSERT_TRUE(a.Write<std::uint64_t>(512, 0x0000'03E9'0000'7530ull));
  EXPECT_FALSE(a.Write<std::uint64_t>(513, 1));  // would run past the end
  // The largest offset plus four bytes wraps round to 3, so a bounds check that merely added the
  // two would let this write through.
  EXPECT_FALSE(a.Write<std::uint32_t>(static_cast<std::size_t>(-1), 1));
  auto* record = new SideRecord(42);
  a.SetSideRecord(static_cast<ISideRecord*>(record));

  MediaType b = a;
  // The copy has its own format block: writing 1920 here leaves 3840 in the first type.
  b.Write<std::int32_t>(120, 1920);
  EXPECT_EQ(a.Read<std::int32_t>(120), 3840);
  EXPECT_EQ(b.Read<std::int32_t>(120), 1920);
  EXPECT_NE(a.pbFormat(), b.pbFormat());
  EXPECT_EQ(a.Read<std::uint64_t>(512), 0x0000'03E9'0000'7530ull);
  // Four bytes from 518 would end at 522, beyond the 520 available, so the caller's 77 comes back.
  EXPECT_EQ(a.Read<std::uint32_t>(518, 77u), 77u);  // short read gives the fallback
  EXPECT_FALSE(a == b);
  // Equality looks at the format bytes and not at where they are stored. Restoring the one changed
  // field makes the types equal again, although their blocks stay separate.
  b.Write<std::int32_t>(120, 3840);
  EXPECT_TRUE(a == b);

  ComPtr<ISideRecord> side;
  ASSERT_EQ(b.QuerySideRecord(IID_ISideRecord, side.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(side->Value(), 42);
  EXPECT_EQ(b.SideRecord(), a.SideRecord());
  void* none = nullptr;
  // A type without a side record and a record that lacks the interface give the same result, so
  // callers cannot tell the two apart by it.
  EXPECT_EQ(MediaType().QuerySideRecord(IID_ISideRecord, &none), E_NOINTERFACE);
  EXPECT_EQ(a.QuerySideRecord(IID_IClassFactory, &none), E_NOINTERFACE);
}

// A null GUID in the partial type matches anything, and each field that is named must agree. The
// last case shows that the major type may be left open while the subtype and format are given.
TEST(MediaType, PartialTypesMatchWhatTheyName) {
  const MediaType full(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo);
  struct Case {
    MediaType partial;
    bool matches;
  } cases[] = {
      {MediaType(), true},
      {MediaType(MEDIATYPE_Video, GUID_NULL), true},
      {MediaType(MEDIATYPE_Audio, GUID_NULL), false},
      {MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB32), false},
      {MediaType(GUID_NULL, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo), true},
  };
  for (const auto& c : cases) EXPECT_EQ(full.MatchesPartial(c.partial), c.matches);
  EXPECT_FALSE(full.IsPartiallySpecified());
  EXPECT_TRUE(MediaType(MEDIATYPE_Video, GUID_NULL).IsPartiallySpecified());
}

// Returns an allocator with its properties set but not yet committed, so a test must call Commit
// before GetBuffer. The requested alignment of 0 comes back as 1.
ComPtr<IMemAllocator> MakeAllocator(LONG buffers, LONG size) {
  ComPtr<IMemAllocator> allocator;
  CMemAllocator::Create()->NonDelegatingQueryInterface(IID_IMemAllocator, allocator.ReleaseAndGetVoidAddress());
  ALLOCATOR_PROPERTIES request{buffers, size, 0, 0}, actual;
  EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
  EXPECT_EQ(actual.cbAlign, 1);
  return allocator;
}

TEST(Sample, TimesFlagsAndPropertiesAsSet) {
  auto allocator = MakeAllocator(1, 64);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ComPtr<IMediaSample> sample;
  ASSERT_EQ(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(sample->GetSize(), 64);
  // A new sample reports its whole buffer as data until a shorter length is set.
  EXPECT_EQ(sample->GetActualDataLength(), 64);

  REFERENCE_TIME start = -1, stop = -1;
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  const REFERENCE_TIME s = 400000, e = 800000;
  // With only a start time, GetTime still succeeds but returns a different success code and makes
  // up a stop one unit later: 400000 gives 400001.
  sample->SetTime(&s, nullptr);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(start, s);
  EXPECT_EQ(stop, s + 1);
  sample->SetTime(&s, &e);
  EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(stop, e);
  // A null start removes both times, so the sample counts as untimed again.
  sample->SetTime(nullptr, nullptr);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);

  EXPECT_EQ(sample->IsPreroll(), S_FALSE);
  sample->SetPreroll(true);
  sample->SetDiscontinuity(true);
  EXPECT_EQ(sample->IsPreroll(), S_OK);
  EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  // One byte more than the 64-byte buffer is refused. The length of 10 set next is what the
  // properties below report.
  EXPECT_EQ(sample->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample->SetActualDataLength(10), S_OK);

  ComPtr<IMediaSample2> two;
  ASSERT_EQ(sample.As(IID_IMediaSample2, two), S_OK);
  // The caller passes the structure's size along with its bytes, so its layout is part of the
  // contract between the two sides.
  static_assert(sizeof(AM_SAMPLE2_PROPERTIES) == 64);
  AM_SAMPLE2_PROPERTIES p;
  ASSERT_EQ(two->GetProperties(sizeof p, reinterpret_cast<BYTE*>(&p)), S_OK);
  EXPECT_EQ(p.lActual, 10);
  EXPECT_EQ(p.cbBuffer, 64);
  EXPECT_TRUE(p.dwSampleFlags & AM_SAMPLE_PREROLL);
  // Properties are changed by reading the whole structure, altering one field and writing it all
  // back. The second structure proves that the sample stored the change.
  p.dwTypeSpecificFlags = 1;
  ASSERT_EQ(two->SetProperties(sizeof p, reinterpret_cast<const BYTE*>(&p)), S_OK);
  AM_SAMPLE2_PROPERTIES q;
  two->GetProperties(sizeof q, reinterpret_cast<BYTE*>(&q));
  EXPECT_EQ(q.dwTypeSpecificFlags, 1u);
  // The buffer limit holds on this route too: 100 bytes do not fit into 64.
  p.lActual = 100;
  EXPECT_EQ(two->SetProperties(sizeof p, reinterpret_cast<const BYTE*>(&p)), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(two->SetProperties(8, reinterpret_cast<const BYTE*>(&p)), E_INVALIDARG);

  MediaType* type = nullptr;
  // S_FALSE means that the sample carries no type of its own. When there is one, the caller
  // receives a separate object and must delete it, as done below.
  EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
  const MediaType changed(MEDIATYPE_Video, MEDIASUBTYPE_RGB32);
  sample->SetMediaType(&changed);
  ASSERT_EQ(sample->GetMediaType(&type), S_OK);
  EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB32);
  delete type;

  // Handed out again, the sample starts clean.
  two.Reset();
  // Both pointers must be gone before the next GetBuffer. The allocator has a single buffer, so a
  // reference still held would make that call wait for ever.
  sample.Reset();
  ASSERT_EQ(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(sample->IsPreroll(), S_FALSE);
  EXPECT_EQ(sample->GetActualDataLength(), 64);
  EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
}

// Walks one allocator through its states: properties may be set before the commit, are refused
// while it is committed, stay refused after the decommit while a sample is out, and are accepted
// once that sample returns.
TEST(Allocator, PropertiesAreFixedWhileCommittedOrInUse) {
  auto allocator = MakeAllocator(2, 100);
  ALLOCATOR_PROPERTIES request{3, 100, 16, 0}, actual;
  ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
  // 100 is not a multiple of 16, so the size becomes 7 * 16 = 112.
  EXPECT_EQ(actual.cbBuffer, 112);  // rounded up to the alignment
  request.cbAlign = 3;
  EXPECT_EQ(allocator->SetProperties(&request, &actual), E_INVALIDARG);
  request.cbAlign = 1;
  request.cBuffers = -1;
  EXPECT_EQ(allocator->SetProperties(&request, &actual), E_INVALIDARG);
  EXPECT_EQ(allocator->SetProperties(nullptr, &actual), E_POINTER);

  ComPtr<IMediaSample> sample;
  EXPECT_EQ(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(allocator->Commit(), S_OK);
  request = {1, 10, 1, 0};
  EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
  ASSERT_EQ(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
  allocator->Decommit();
  EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Index 111 is the last byte of the 112-byte buffer. The refused requests for 10 bytes have left
  // the earlier size in force.
  data[111] = 1;  // still usable after the decommit until released
  sample.Reset();
  EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);

  ComPtr<IMemAllocator> unset;
  CMemAllocator::Create()->NonDelegatingQueryInterface(IID_IMemAllocator, unset.ReleaseAndGetVoidAddress());
  EXPECT_EQ(unset->Commit(), VFW_E_SIZENOTSET);
}

TEST(Allocator, GetBufferWaitsForAReturnAndFailsOnceDecommitted) {
  auto allocator = MakeAllocator(1, 16);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ComPtr<IMediaSample> held;
  ASSERT_EQ(allocator->GetBuffer(held.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);

  // The sample inside the lambda is released before the future becomes ready, so the only buffer
  // is free again when the test takes it a second time.
  auto next = std::async(std::launch::async, [&] {
    ComPtr<IMediaSample> sample;
    return allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
  });
  EXPECT_EQ(next.wait_for(30ms), std::future_status::timeout);  // all buffers are out
  held.Reset();
  ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(next.get(), S_OK);

  ASSERT_EQ(allocator->GetBuffer(held.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
  auto waiting = std::async(std::launch::async, [&] {
    ComPtr<IMediaSample> sample;
    return allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
  });
  EXPECT_EQ(waiting.wait_for(30ms), std::future_status::timeout);
  // The held sample has not been returned, so only the decommit can end this wait, and it does so
  // with an error.
  allocator->Decommit();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), VFW_E_NOT_COMMITTED);

  // The allocator lives on while a sample is out.
  const long objects = ModuleObjectCount();
  // The outstanding sample keeps its allocator alive after the last outside pointer is dropped, so
  // the object count falls only when the sample itself is released.
  allocator.Reset();
  EXPECT_EQ(ModuleObjectCount(), objects);
  held.Reset();
  EXPECT_LT(ModuleObjectCount(), objects);
}

}  // namespace
