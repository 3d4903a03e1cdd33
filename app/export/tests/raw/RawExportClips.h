#pragma once
// Raw clips of the maker for the raw exporters' tests and their driver:
// frames in the raw-SDK stand-in's coding of a flat grey scene, a
// timed-metadata sample per frame that opens with the frame's date record,
// a drop-frame time code from 01:00:00;00 and 'sowt' sound.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/krx/ReaderClips.h"

namespace exporttest {

// 256 x 128 pixels (a size the maker's cameras record), 12 frames at
// 30000/1001, one stereo track; frame k is dated 2026-12-01 10:20:(30 + k)
// at +09:00.
hlx::testkrx::KrxClip RawExportClipPlan();

// Writes the clip at `path`; false with the reason in `error`.
bool WriteRawExportClip(const hlx::testkrx::KrxClip& plan, const std::string& path, std::string* error);

// CLIP0003.KRX of RawExportClipPlan in `folder`.
bool WriteRawExportFixtures(const std::string& folder, std::string* error);

}  // namespace exporttest
