/*
 * Turns two kinds of recorded gyro data, a text table of rates and a binary metadata file, into
 * lists of samples in radians per second. Table text goes line by line through parseGyroLine, and
 * a line it rejects is skipped without ending the load. Metadata is first decoded into records;
 * isUsableGyroRecord then decides which of them count, both when the common sample count is chosen
 * and when the samples are aligned. That count is handed to alignedGyroSamples by the caller, so
 * mostFrequentSampleCount has to run first where it supplies the value. No state is kept between
 * calls.
 */
#include "libs/stabcore/GyroFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

#include "libs/kpmatch/ValueText.h"
#include "libs/stabcore/MotionMerger.h"
#include "libs/stabcore/StabMath.h"
#include "platform/bytes/ByteReader.h"

namespace gorvin {

namespace {

constexpr double kRadiansPerDegreeExact = std::numbers::pi / 180.0;

// A fixed ASCII set, so the answer does not change with the locale and a negative char is
// harmless.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The line without its comment: from the first "#" or "//" on, with the
// blanks before it.
std::string_view withoutComment(std::string_view line) {
  size_t cut = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' || (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
      cut = i;
      break;
    }
  }
  while (cut > 0 && isSpace(line[cut - 1])) --cut;
  return line.substr(0, cut);
}

bool isCommentLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isSpace(line[i])) ++i;
  if (i == line.size()) return true;  // an empty line
  return line[i] == '#' || line.substr(i, 2) == "//";
}

// The pieces between separators, a separator being a comma or a tab with
// any spaces around it; a last, empty piece is dropped. At most three.
int splitFields(std::string_view text, std::array<std::string_view, 3>& pieces) {
  int count = 0;
  size_t start = 0;
  while (count < 3) {
    size_t sep = start;
    while (sep < text.size() && text[sep] != ',' && text[sep] != '\t') ++sep;
    if (sep == text.size()) {
      // Empty text still counts as one empty piece; that is below the three a sample needs.
      if (start < text.size() || count == 0) pieces[count++] = text.substr(start);
      break;
    }
    size_t end = sep;
    while (end > start && text[end - 1] == ' ') --end;
    pieces[count++] = text.substr(start, end - start);
    start = sep + 1;
    while (start < text.size() && text[start] == ' ') ++start;
    if (start == text.size()) break;  // a final separator: no trailing empty piece
  }
  return count;
}

std::int32_t i32(const unsigned char* p) { return static_cast<std::int32_t>(hlx::bytes::LoadLE32(p)); }

// Reads field by field at the file's fixed offsets, so p needs no alignment but must have 272
// readable bytes. The second sample array starts at 142 = 16 + 63 * 2.
tu::FrameMetadataRecord decodeRecord(const unsigned char* p) {
  tu::FrameMetadataRecord r;
  r.frameNumber = i32(p);
  r.exposureTimeNumerator = i32(p + 4);
  r.exposureTimeDenominator = i32(p + 8);
  std::memcpy(r.motionSampleInfo, p + 12, 3);
  r.reserved15 = p[15];
  for (int i = 0; i < 63; ++i) {
    r.gyroSamples[i] = hlx::bytes::LoadLE16(p + 16 + 2 * i);
    r.extraSamples[i] = hlx::bytes::LoadLE16(p + 142 + 2 * i);
  }
  r.itemE222 = p[268];
  r.itemE20B = p[269];
  r.reserved270[0] = p[270];
  r.reserved270[1] = p[271];
  return r;
}

// The indices pick an axis inside a sample of three. With sample 20 as the last, index 2 reaches
// element 3 * 20 + 2 = 62, the end of gyroSamples; a larger one would read past it.
bool validIndices(const MergerParams& params) {
  for (int a = 0; a < 3; ++a) {
    if (params.binary_data_index[a] < 0 || params.binary_data_index[a] > 2) return false;
  }
  return true;
}

}  // namespace

float widenHalf(std::uint16_t bits) {
  const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
  const std::uint32_t exponent = (bits >> 10) & 0x1fu;
  const std::uint32_t mantissa = bits & 0x3ffu;
  if (exponent == 0) {
    // Zero or subnormal: mantissa x 2^-24, exact in float.
    const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
    return sign ? -magnitude : magnitude;
  }
  if (exponent == 31) {
    // Infinity, or a NaN made quiet with its payload kept.
    const std::uint32_t nan = mantissa ? 0x400000u | (mantissa << 13) : 0u;
    return std::bit_cast<float>(sign | 0x7f800000u | nan);
  }
  // Rebiases the exponent from 15 to 127 and moves the 10 mantissa bits to the top of float's 23.
  // For example 0x3c00 has exponent 15 and mantissa 0, which becomes 127 << 23, that is 1.0f.
  return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}

bool parseGyroLine(std::string_view line, Triple& rates) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CR LF line end
  if (isCommentLine(line)) return false;
  std::array<std::string_view, 3> pieces;
  if (splitFields(withoutComment(line), pieces) < 3 || pieces[0].empty()) return false;
  Triple value;
  for (int a = 0; a < 3; ++a) {
    const std::optional<double> number = fpu::extractDouble(pieces[a]);
    if (!number) return false;
    value[a] = *number;
  }
  // Assigned after all three numbers have parsed, so rates is unchanged when the answer is false.
  rates = value;
  return true;
}

std::int32_t parseGyroTable(std::string_view text, std::vector<Triple>& out) {
  std::int32_t appended = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack its newline; npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    Triple rates;
    if (!parseGyroLine(line, rates)) continue;
    out.push_back(rates * kRadiansPerDegreeExact);
    ++appended;
  }
  return appended;
}

std::int32_t load_csv_file(const char* path, std::vector<Triple>& out) {
  if (path == nullptr) return 0;
  std::ifstream in(path);
  if (!in) return 0;
  std::int32_t appended = 0;
  std::string line;
  while (std::getline(in, line)) {
    Triple rates;
    if (!parseGyroLine(line, rates)) continue;
    out.push_back(rates * kRadiansPerDegreeExact);
    ++appended;
  }
  return appended;
}

std::vector<tu::FrameMetadataRecord> parseFrameMetadata(std::string_view bytes) {
  std::vector<tu::FrameMetadataRecord> records;
  // Integer division drops an incomplete record at the end: 600 bytes give 2 records, and 56 bytes
  // are ignored.
  const size_t count = bytes.size() / tu::kFrameMetadataRecordSize;
  records.reserve(count);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < count; ++i) records.push_back(decodeRecord(p + i * tu::kFrameMetadataRecordSize));
  return records;
}

std::vector<tu::FrameMetadataRecord> readFrameMetadataFile(const char* path) {
  std::vector<tu::FrameMetadataRecord> records;
  if (path == nullptr) return records;
  // O_NONBLOCK keeps a FIFO from holding the open; only regular files count.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return records;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // The record count is fixed by the size seen here, so data appended during the read is not
    // picked up.
    const auto whole = static_cast<std::uint64_t>(st.st_size) / tu::kFrameMetadataRecordSize;
    unsigned char buffer[tu::kFrameMetadataRecordSize];
    for (std::uint64_t i = 0; i < whole; ++i) {
      size_t got = 0;
      while (got < sizeof buffer) {
        // A read may return fewer bytes than asked for, so the loop goes on until the record is
        // full, the file ends or an error other than an interruption occurs.
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (got < sizeof buffer) break;  // the file shrank while we read
      records.push_back(decodeRecord(buffer));
    }
  }
  ::close(fd);
  return records;
}

// Later code relies on these limits: the sample count indexes the frequency table and gyroSamples,
// and the denominator is divided by in exposureShift.
bool isUsableGyroRecord(const tu::FrameMetadataRecord& record) {
  const int samples = record.motionSampleInfo[0];
  return record.frameNumber == -1 && samples >= 1 && samples <= tu::kMaxGyroSamplesPerRecord &&
         record.exposureTimeDenominator > 0;
}

int mostFrequentSampleCount(const std::vector<tu::FrameMetadataRecord>& records) {
  std::array<std::uint64_t, tu::kMaxGyroSamplesPerRecord + 1> frequency{};
  for (const tu::FrameMetadataRecord& r : records) {
    if (isUsableGyroRecord(r)) ++frequency[r.motionSampleInfo[0]];
  }
  // Usable records have at least one sample, so frequency[0] stays 0 and serves as the starting
  // value to beat.
  int best = 0;
  for (int count = 1; count <= tu::kMaxGyroSamplesPerRecord; ++count) {
    if (frequency[count] > frequency[best]) best = count;  // strictly more: a tie keeps the smaller
  }
  return frequency[best] > 0 ? best : 0;
}

long long exposureShift(const tu::FrameMetadataRecord& record, int samplesPerFrame, double fps,
                        const MergerParams& params) {
  const double rate = samplesPerFrame * fps;  // samples per second
  const double delay = params.timed_meta_read_delay - 0.5 * params.rolling_shutter_delay - 1.0 / fps +
                       params.binary_data_phase;
  const double halfExposure =
      static_cast<double>(record.exposureTimeNumerator) / static_cast<double>(record.exposureTimeDenominator) * 0.5;
  // A negative result moves the group forward instead. With the default parameters, 20 samples a
  // frame, 30 fps and a 1/60 s exposure, the delay is 0.000405 - 0.005 - 0.033333 = -0.037928 s,
  // half the exposure is 0.008333 s, and -0.029595 * 600 = -17.76 rounds to -18.
  return roundHalfAway((halfExposure + delay) * rate);
}

std::vector<Triple> alignedGyroSamples(const std::vector<tu::FrameMetadataRecord>& records, int samplesPerFrame,
                                       double fps, const MergerParams& params) {
  std::vector<Triple> aligned;
  if (samplesPerFrame < 1 || samplesPerFrame > tu::kMaxGyroSamplesPerRecord || !validIndices(params)) return aligned;
  std::vector<const tu::FrameMetadataRecord*> used;
  for (const tu::FrameMetadataRecord& r : records) {
    // Unusable records leave no gap: group u of the result belongs to the u-th usable record, not
    // to position u in the file. The pointers refer into records, which must not change meanwhile.
    if (isUsableGyroRecord(r)) used.push_back(&r);
  }
  const long long m = samplesPerFrame;
  std::vector<Triple> recorded;
  recorded.reserve(used.size() * static_cast<size_t>(m));
  for (const tu::FrameMetadataRecord* r : used) {
    for (int s = 0; s < m; ++s) {
      // A record with more than samplesPerFrame samples loses the surplus, so every group has
      // exactly m entries and group u starts at u * m.
      const int k = std::min(s, r->motionSampleInfo[0] - 1);  // a short record repeats its last sample
      Triple sample;
      for (int a = 0; a < 3; ++a) {
        // Index and gain both go by the output axis. By default pan takes recorded axis 1, tilt
        // takes axis 0 negated and roll takes axis 2.
        const double value = widenHalf(r->gyroSamples[3 * k + params.binary_data_index[a]]);
        sample[a] = value * params.binary_data_gains[a] * kRadiansPerDegreeExact;
      }
      recorded.push_back(sample);
    }
  }
  const long long total = static_cast<long long>(recorded.size());
  aligned.resize(recorded.size());
  for (size_t u = 0; u < used.size(); ++u) {
    const long long shift = exposureShift(*used[u], samplesPerFrame, fps, params);
    const long long first = static_cast<long long>(u) * m;
    // Copies from the separate, unshifted list because neighbouring groups may read the same
    // samples. With m = 20, two records and a shift of -18, group 0 takes samples 18 to 37, while
    // group 1 takes 38 and then repeats 39, the last one.
    for (long long j = 0; j < m; ++j) aligned[first + j] = recorded[std::clamp(first - shift + j, 0LL, total - 1)];
  }
  return aligned;
}

}  // namespace gorvin
