#pragma once
// The transform filter: one input pin, one output pin, and hooks for the
// type checks, the allocator request and the work on each sample. Filters
// that do their work on threads of their own replace Receive and the
// stream-control hooks and deliver through the output pin themselves.
#include <mutex>

#include "platform/dshow/BaseFilter.h"

namespace hlx::dshow {

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(const char16_t* objectName, CTransformFilter* filter, HRESULT* result, const char16_t* name);

  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT SetMediaType(const MediaType& type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receiver) override;

  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // Passes a quality message on upstream.
  HRESULT PassNotifyUpstream(const Quality& quality) { return PassNotify(quality); }

 protected:
  CTransformFilter* transform_;
};

class CTransformOutputPin : public CBaseOutputPin, public CSeekingPassThrough {
 public:
  CTransformOutputPin(const char16_t* objectName, CTransformFilter* filter, HRESULT* result, const char16_t* name);

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT SetMediaType(const MediaType& type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receiver) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // The filter's AlterQuality first; on S_FALSE the message goes upstream.
  HRESULT Notify(IBaseFilter* sender, Quality quality) override;

 protected:
  CBasePin* SeekingInputPin() override;
  CTransformFilter* transform_;
};

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const char16_t* name, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override;
  CBasePin* GetPin(int index) override;

  HRESULT Stop() override;
  HRESULT Pause() override;

  // Type checks and the output type.
  virtual HRESULT CheckInputType(const MediaType& input) = 0;
  virtual HRESULT CheckTransform(const MediaType& input, const MediaType& output) = 0;
  virtual HRESULT GetMediaType(int position, MediaType* type) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  // One input sample into one output sample; S_FALSE drops the sample.
  virtual HRESULT Transform(IMediaSample* input, IMediaSample* output);

  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  // S_FALSE passes the message upstream.
  virtual HRESULT AlterQuality(const Quality&) { return S_FALSE; }
  virtual HRESULT SetMediaType(PIN_DIRECTION, const MediaType&) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

  // Streaming, from the input pin. The defaults transform each sample into
  // a buffer of the output pin and pass the stream control downstream.
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  CTransformInputPin* InputPin() { return m_pInput; }
  CTransformOutputPin* OutputPin() { return m_pOutput; }

 protected:
  // Makes the pins a derived constructor has not made.
  HRESULT CreatePins();
  // An output buffer with the input sample's times and flags.
  HRESULT InitializeOutputSample(IMediaSample* input, IMediaSample** output);

  std::recursive_mutex m_csFilter;
  std::mutex m_csReceive;  // held while a sample is transformed
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
};

}  // namespace hlx::dshow
