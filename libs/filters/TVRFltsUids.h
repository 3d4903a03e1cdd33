#pragma once
// The identifiers the filter library shares with the program: the eleven
// filter classes and the library's own media types and subtypes.
#include "platform/com/Guid.h"

namespace tvrflts {

using hlx::com::CLSID;
using hlx::com::GUID;
using hlx::com::MakeGuid;

inline constexpr CLSID CLSID_CRawParseFilter = MakeGuid("{A2BB33D0-2D58-4DA0-B800-0A437E9A11DB}");
inline constexpr CLSID CLSID_CRawDecompressFilter = MakeGuid("{4F0003F9-6700-4314-A71F-7386F93EC2FF}");
inline constexpr CLSID CLSID_CRawDevFilter = MakeGuid("{E0922454-6800-447F-BB6F-482FF4D536FC}");
inline constexpr CLSID CLSID_CRawTimecodeRenderer = MakeGuid("{447FB7C3-6059-4FF9-999E-08A74771EB79}");
inline constexpr CLSID CLSID_CRawAudioFilter = MakeGuid("{2FFD9C2E-F78F-4E72-A51F-D4A344B8550C}");
inline constexpr CLSID CLSID_TVRParseFilter = MakeGuid("{04968EA7-7F66-4C68-B26A-F7FB069EDD10}");
inline constexpr CLSID CLSID_CMovieDecodeFilter = MakeGuid("{147023A3-B7EB-45CE-BC24-959542DC96F9}");
inline constexpr CLSID CLSID_TVRLUTFilter = MakeGuid("{49A213E2-0902-421A-9A7E-11D8AE735C67}");
inline constexpr CLSID CLSID_TVROptraFilter = MakeGuid("{0A15B49B-9F56-401C-BCB8-3644945DC8BC}");
inline constexpr CLSID CLSID_AACDecoder = MakeGuid("{DC0EB7F2-EF7A-41CA-8B69-89201B2964F8}");
inline constexpr CLSID CLSID_TVRTimecodeRenderer = MakeGuid("{E2605EA8-95FB-486C-AFAC-FAC120F97203}");

inline constexpr GUID MEDIATYPE_TVRTimecode = MakeGuid("{DC0DAAEA-0649-492A-BC02-259B7CA5E6D1}");
inline constexpr GUID MEDIASUBTYPE_TVRTimecode = MakeGuid("{AA738B5E-B4FB-43F9-AD22-75C6D4282D2F}");
inline constexpr GUID MEDIATYPE_QRAWTimecode = MakeGuid("{74824264-33A8-4469-A531-14F903B95AA6}");
inline constexpr GUID MEDIASUBTYPE_QRAWMovie = MakeGuid("{F1DB68A2-44FD-4601-8711-8F2D6F784182}");
inline constexpr GUID MEDIASUBTYPE_QRAWDecompressed = MakeGuid("{7666CA34-7D57-4444-831D-079E8E97A988}");

}  // namespace tvrflts
