/*
 * Supplies the values that filters, pins and the graph compare and exchange, with no behaviour of
 * its own. GUIDs and codes are matched by exact value, so changing one breaks the match with
 * whoever uses the old one. The flag enums are based on DWORD, so they combine with | and pass as
 * plain integers. The records have default values, so a fresh one is never uninitialised.
 */
#pragma once
// Identifiers, constants and plain records of the filter-graph layer.
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/Results.h"
#include "platform/com/Unknown.h"

namespace hlx::dshow {

using namespace hlx::com;

using REFERENCE_TIME = std::int64_t;  // 100-ns units
using LONGLONG = std::int64_t;
using BYTE = std::uint8_t;
using LONG = std::int32_t;
using LONG_PTR = std::intptr_t;
using DWORD = std::uint32_t;

// One millisecond is 10'000 units and a frame at 25 per second lasts 400'000. At 30 per second the
// quotient is cut to 333'333, so adding it up 30 times gives 9'999'990, ten units short;
// multiplying by the frame number before dividing avoids the drift.
inline constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
// The largest DWORD, so it has to be tested by equality before any arithmetic: adding 1 wraps it
// to 0.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Interfaces.
inline constexpr IID IID_IPin = MakeGuid("{56A86891-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IReferenceClock = MakeGuid("{56A86897-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaFilter = MakeGuid("{56A86899-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IBaseFilter = MakeGuid("{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaSample = MakeGuid("{56A8689A-0AD4-11CE-B03A-0020AF0BA770}");
// An extension that a sample may lack; InitializeOutputSample asks for it with QueryInterface and
// goes on without it.
inline constexpr IID IID_IMediaSample2 = MakeGuid("{36B73884-C2C8-11CF-8B46-00805F6CEF60}");
inline constexpr IID IID_IMemAllocator = MakeGuid("{56A8689C-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMemInputPin = MakeGuid("{56A8689D-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IFilterGraph = MakeGuid("{56A8689F-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaEventSink = MakeGuid("{56A868A2-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IQualityControl = MakeGuid("{56A868A5-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IFileSourceFilter = MakeGuid("{56A868A6-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IGraphBuilder = MakeGuid("{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaControl = MakeGuid("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaEvent = MakeGuid("{56A868B6-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaEventEx = MakeGuid("{56A868C0-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaSeeking = MakeGuid("{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
inline constexpr IID IID_IFilterMapper2 = MakeGuid("{B79BB0B0-33C1-11D1-ABE1-00A0C905F375}");

// Built-in classes (see Graph.h and FilterMapper.h).
inline constexpr CLSID CLSID_FilterGraph = MakeGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_FilterMapper2 = MakeGuid("{CDA42200-BD88-11D0-BD4E-00A0C911CE86}");
inline constexpr CLSID CLSID_FilterMapper = MakeGuid("{E436EBB2-524F-11CE-9F53-0020AF0BA770}");
// The category the mapper files filters under when none is given.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = MakeGuid("{083863F1-70DE-11D0-BD40-00A0C911CE86}");

// Media types, subtypes and format types.
inline constexpr GUID MEDIATYPE_Video = MakeGuid("{73646976-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIATYPE_Audio = MakeGuid("{73647561-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_PCM = MakeGuid("{00000001-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
// For FOURCC formats the first field holds the code's characters, lowest byte first: 3231564E is
// the bytes 4E 56 31 32, or NV12. The remaining fields are the same as in MEDIASUBTYPE_PCM.
inline constexpr GUID MEDIASUBTYPE_NV12 = MakeGuid("{3231564E-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_YUY2 = MakeGuid("{32595559-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_H264 = MakeGuid("{34363248-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_HEVC = MakeGuid("{43564548-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = MakeGuid("{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr GUID FORMAT_None = MakeGuid("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("{05589F80-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("{05589F81-C356-11CE-BF01-00AA0055595A}");

// Time formats of IMediaSeeking.
inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;
inline constexpr GUID TIME_FORMAT_FRAME = MakeGuid("{7B785570-8C82-11CF-BC0C-00AA00AC74F6}");
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = MakeGuid("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");

// The two low bits are one field, not two flags: Incremental (3) contains the bits of both
// Absolute (1) and Relative (2), so mask before comparing. For example, 0x5 & 0x3 gives absolute
// positioning, and the remaining 0x4 asks for a key frame.
enum AM_SEEKING_SEEKING_FLAGS : DWORD {
  AM_SEEKING_NoPositioning = 0x0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  AM_SEEKING_RelativePositioning = 0x2,
  AM_SEEKING_IncrementalPositioning = 0x3,
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  AM_SEEKING_ReturnTime = 0x8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20,
};

// Each value is one bit, so a set is tested with a mask: 0x29 is absolute seeking, current
// position and duration.
enum AM_SEEKING_SEEKING_CAPABILITIES : DWORD {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;

// Event codes the graph reports.
inline constexpr LONG EC_COMPLETE = 0x01;
inline constexpr LONG EC_USERABORT = 0x02;
// CSourceStream sends this after the end of stream, with the result of FillBuffer as the first
// parameter.
inline constexpr LONG EC_ERRORABORT = 0x03;
inline constexpr LONG EC_DISPLAY_CHANGED = 0x16;
inline constexpr LONG EC_PROCESSING_LATENCY = 0x21;

struct ALLOCATOR_PROPERTIES {
  LONG cBuffers = 0;
  LONG cbBuffer = 0;
  LONG cbAlign = 0;
  LONG cbPrefix = 0;
};

enum QualityMessageType { Famine = 0, Flood = 1 };

// The defaults ask for no change: 1000 is the full rate, while 750 would ask for three quarters of
// it. A positive Late is a delay, so 400'000 is 40 ms behind.
struct Quality {
  QualityMessageType Type = Famine;
  LONG Proportion = 1000;  // parts per thousand of the rate the sender can take
  REFERENCE_TIME Late = 0;
  REFERENCE_TIME TimeStamp = 0;
};

// Flags of AM_SAMPLE2_PROPERTIES::dwSampleFlags.
inline constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x01;
inline constexpr DWORD AM_SAMPLE_PREROLL = 0x02;
inline constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x04;
inline constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x08;
inline constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
// Separate from AM_SAMPLE_TIMEVALID because a sample may have a start but no stop: a start alone
// is 0x10, both together are 0x110.
inline constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;

// Merits of filter registrations.
inline constexpr DWORD MERIT_PREFERRED = 0x800000;
// A higher merit is preferred. The steps of 0x200000 leave room for values in between, such as
// MERIT_NORMAL + 1.
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

}  // namespace hlx::dshow
