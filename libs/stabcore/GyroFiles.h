#pragma once
// The two files the motion merger takes its gyro samples from: a text table
// of angular rates (degrees per second, one sample a line) and the per-frame
// metadata file (272-byte records, binary16 samples). Both give samples in
// radians per second.
#include <cstdint>
#include <string_view>
#include <vector>

#include "libs/stabcore/EulerAngles.h"
#include "libs/stabcore/FrameMetadataRecord.h"

namespace gorvin {

struct MergerParams;
using Triple = tu::EulerAngles<double>;

// A binary16 value widened exactly (NaNs quiet, payload kept, as the
// processor's half conversion gives them).
float widenHalf(std::uint16_t bits);

// One line of a text table: false for a comment, a header or any line
// without three leading numbers; rates in degrees per second.
bool parseGyroLine(std::string_view line, Triple& rates);
// Every sample of a table's text, in radians per second, appended to out;
// the number appended.
std::int32_t parseGyroTable(std::string_view text, std::vector<Triple>& out);
// The same for a file; 0 samples when it cannot be read.
std::int32_t load_csv_file(const char* path, std::vector<Triple>& out);

// The whole records of a metadata file's bytes, in file order.
std::vector<tu::FrameMetadataRecord> parseFrameMetadata(std::string_view bytes);
// The records of a file; none when it cannot be read.
std::vector<tu::FrameMetadataRecord> readFrameMetadataFile(const char* path);

// A record the merger takes samples from: written by the frame reader
// (frame number -1), 1 to 21 samples and a positive exposure denominator.
bool isUsableGyroRecord(const tu::FrameMetadataRecord& record);
// The most frequent sample count of the usable records, the smaller on a
// tie; 0 without a usable record.
int mostFrequentSampleCount(const std::vector<tu::FrameMetadataRecord>& records);
// How many samples a frame's group is moved back in the recording so that
// it lies around the middle of the exposure: rounded, halves away from zero.
long long exposureShift(const tu::FrameMetadataRecord& record, int samplesPerFrame, double fps,
                        const MergerParams& params);
// The time-aligned samples of the usable records, samplesPerFrame of each.
std::vector<Triple> alignedGyroSamples(const std::vector<tu::FrameMetadataRecord>& records, int samplesPerFrame,
                                       double fps, const MergerParams& params);

}  // namespace gorvin
