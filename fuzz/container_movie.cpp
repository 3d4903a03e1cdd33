// Opens arbitrary bytes as a movie: the file-type, movie and top-level uuid
// readers over a file, the movie box parse in memory, every question the
// media boxes and descriptors answer, the sample lists of every kind, and
// the stream-info front end with its sample reader.
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxBox.h"
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/YbxMp4Descriptors.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/container/YbxStreamInfoByKind.h"
#include "platform/text/Text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

// Answers land here so that no question is optimised away.
uint64_t g_containerFuzzSink = 0;

namespace {

// The reference gives the code here a short name for a global with external linkage, whose final
// value the compiler cannot treat as unread.
uint64_t& g_sink = g_containerFuzzSink;

// Each id is asked of each descriptor twice, for entries 0 and 1, so the 26 ids make 52
// GetProperty calls per descriptor.
const uint32_t kProperties[] = {
    0,          2,          3,          0x8000001,  0x8000002,  0x8000003,  0x8000004,  0x8000005, 0x8000006,
    0x8000007,  0x8000009,  0x8008000,  0x8010001,  0x4000000,  0x4000002,  0x4000003,  0x4000004, 0x4000005,
    0x4000006,  0x4000007,  0x4000008,  0x4000009,  0xc000001,  0xc000002,  0xc000003,  0xc000004};


// Takes ownership of d and deletes it at the end, so a caller must hand over a fresh pointer and
// not touch it again. Null is accepted, which lets callers pass a factory's result straight in.
void AskDescriptor(YbxDescriptor* d) {
  if (d == nullptr) return;
  for (uint32_t id : kProperties) {
    for (uint32_t entry = 0; entry < 2; ++entry) {
      // A new value for each question keeps one answer from leaking into the next.
      YbxVAR out;
      g_sink += d->GetProperty(id, out, entry, nullptr) + out.GetUInt32();
    }
  }
  // The kind query picks the interface and the cast checks it; a null answer stays null through
  // dynamic_cast and skips the block.
  if (auto* image = dynamic_cast<YbxImageDescriptor*>(d->QueryKind(kYbxKindVideo))) {
    YbxRatio aspect;
    image->GetPixelAspect(&aspect);
    g_sink += image->GetWidth() + image->GetHeight() + image->GetDepth() + image->GetCompressorName().Cell()->count;
  }
  if (auto* sound = dynamic_cast<YbxSoundDescriptor*>(d->QueryKind(kYbxKindSound))) {
    YbxRatio rate;
    sound->GetSampleRate(&rate);
    g_sink += sound->GetBytesPerFrame() + sound->GetBytesPerSecond() + sound->GetBytesPerSample();
  }
  if (auto* tc = dynamic_cast<YbxTimecodeDescriptor*>(d->QueryKind(kYbxKindTimecode))) {
    g_sink += tc->IsDropFrame() + tc->GetFramesPerSecond();
  }
  delete d;
}

void AskMedia(const std::shared_ptr<YbxMediaBox>& media, uint32_t position) {
  if (!media) return;
  // Four positions are asked however many entries the box holds, so positions past the last entry
  // are covered too.
  for (uint32_t p = 0; p < 4; ++p) {
    if (auto d = media->GetSampleDescription(p)) g_sink += d->format;
    uint8_t buffer[256];
    g_sink += media->CopySampleDescriptionEntry(p, buffer, sizeof(buffer));
  }
  // The cap bounds the time of one run: a box that claims 4294967295 samples is asked about 2048.
  // Without a size box, 64 sample numbers are still tried.
  const uint32_t count = media->sampleSizes ? std::min<uint32_t>(media->sampleSizes->sampleCount, 2048) : 64;
  YbxChunkOffsetTableAccessor offsets(media);
  for (uint32_t s = 0; s < count; ++s) {
    // The zeros keep the sum below defined when the lookup leaves an output unset.
    uint32_t index = 0, left = 0, description = 0;
    const uint32_t chunk = media->GetChunkForSample(s, &index, &left, &description);
    g_sink += media->GetSampleSize(s) + chunk + index + left + offsets.GetChunkOffset(chunk);
  }
  // The largest sample number, with null for each output, exercises the lookup's far end and its
  // optional outputs.
  g_sink += media->GetChunkForSample(0xFFFFFFFFu, nullptr, nullptr, nullptr);
  // Both factories are tried on the same media box, whatever its format. AskDescriptor frees what
  // they create.
  if (auto mp4 = ybx_make_shared_helper<YbxMp4DescriptorFactory>(media, position)) AskDescriptor(mp4->CreateDescriptor());
  if (auto krx = ybx_make_shared_helper<YbvKRXDescriptorFactory>(media)) AskDescriptor(krx->CreateDescriptor());
}

// The edit list may be null, as it is when a bare media box is read from memory.
void AskSampleLists(const std::shared_ptr<YbxMediaBox>& media, const std::shared_ptr<YbxEditListBox>& edits) {
  if (!media) return;
  // All four list kinds are built from the same media box without looking at the track's type, so
  // each one also meets tables meant for another. An entry may be null and is then skipped.
  std::shared_ptr<YbxBaseMediaStreamInfo> lists[] = {
      YbxAACSoundStreamInfo::Create(media, edits), YbxPCMSoundStreamInfo::Create(media),
      YbxConstantSampleStreamInfo::Create(media), YbxVideoStreamInfo::Create(media, edits)};
  for (const auto& list : lists) {
    if (list) g_sink += list->records.size() + list->totalBytes;
  }
}

void AskMovie(const std::shared_ptr<YbxMovieBox>& movie, uint64_t dataLimit) {
  if (!movie) return;
  uint32_t position = 0;
  for (const auto& track : movie->tracks) {
    if (track->editList) g_sink += track->editList->Entries().size();
    // The limit is the size of the whole input, and it has to be in place before the two calls
    // below put their questions to the box.
    if (track->mediaBox) track->mediaBox->dataLimit = dataLimit;
    // The position advances even for a track without a media box, so it stays equal to the track's
    // index in the movie.
    AskMedia(track->mediaBox, position++);
    AskSampleLists(track->mediaBox, track->editList);
  }
  const uint8_t uuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                            0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  g_sink += movie->FindUuidBox(uuid) != nullptr;
}

// Opens the path afresh through the front end, sharing no handler with the box readers, and
// returns early if the open fails.
void AskStreamInfo(const std::string& path) {
  YbxLocationList list;
  YbxLocation location;
  const std::u16string u = hlx::text::Utf8ToUtf16(path);
  YbxCellSetText16(u.data(), true, static_cast<uint32_t>(u.size()), location.value.Cell());
  list.Append(location);
  VppStreamInfo info;
  if (!info.Open(list)) return;
  for (uint32_t s = 0; s < info.GetStreamCount(); ++s) {
    g_sink += info.GetStreamType(s);
    AskDescriptor(info.CreateDescriptor(s, 0));
    // The new reader belongs to this unique_ptr. The stream pointer taken from it below is not
    // deleted here and is used only while the reader lives.
    std::unique_ptr<YbxMediaDataHandler> reader(info.CreateMediaDataHandler(s, false));
    if (!reader) continue;
    YbxMediaStreamInfo* stream = reader->GetMediaStreamInfo();
    const uint64_t records = stream->GetRecordCount();
    for (uint64_t r = 0; r < std::min<uint64_t>(records, 64); ++r) {
      YbxSampleRecord record;
      // The record found by index supplies the time for the second lookup, which then reuses the
      // same record as its output. The time is passed by value, so overwriting the record does not
      // disturb it.
      if (stream->GetRecordByIndex(r, &record)) g_sink += stream->GetRecordByTime(int64_t(record.decodeTime), &record);
    }
    uint8_t buffer[4096];
    uint32_t got = 0;
    const uint64_t samples = reader->GetSampleCount();
    // With 5 samples the loop starts reads at 0 to 4; with 1000 it stops after 15.
    for (uint64_t first = 0; first < std::min<uint64_t>(samples, 16); ++first) {
      g_sink += reader->ReadSamples(first, 4, buffer, sizeof(buffer), &got) + got;
      g_sink += reader->GetSampleDuration(first) + reader->GetSamplePresentTime(first);
    }
    // Record 0 is requested even when the stream reports no records.
    g_sink += reader->ReadRecord(0, buffer, sizeof(buffer), &got);
  }
  YbxVAR uuid, out;
  // Only four bytes are listed, so the other twelve are zero. This makes it a different key from
  // the one AskMovie looks up.
  const uint8_t key[16] = {0x85, 0xC0, 0xB6, 0x87};
  YbxCellSetBytes(key, 1, 16, 0, uuid.Cell());
  g_sink += info.GetUuidBox(0, &out, kYbxSelectorUuid, uuid);
}

// Puts the bytes in an anonymous memory file and reaches it through its /proc path, because the
// readers open by name. The descriptor must stay open until the last reader is done, since the
// path refers to it.
void OpenAsFile(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("movie", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t written = 0;
  // A write may take only part of the bytes, so the loop continues from where it stopped. On an
  // error the file stays shorter, and the size asked for below comes from the file, not from the
  // input.
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto handler = ybx_make_shared_helper<YbxDataHandler>();
  if (handler && handler->Open(hlx::text::Utf8ToUtf16(path))) {
    auto fileType = ybx_make_shared_helper<YbxFileTypeBox>(handler);
    g_sink += YbxCheckFileType(fileType);
    // Without a file-type box the movie reader must start again at the first byte; with one it
    // carries on from the handler's position.
    if (!fileType) handler->SeekTo(0);
    uint64_t fileSize = 0;
    handler->GetFileSize(&fileSize);
    AskMovie(ybx_make_shared_helper<YbxMovieBox>(handler), fileSize);
    for (const auto& box : YbxReadTopLevelUuidBoxes(handler)) g_sink += box->Size();
    handler->Close();
    AskStreamInfo(path);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The in-memory readers take a 32-bit length, so a larger input would be cut by the cast. It
  // still goes through the file path below.
  if (size <= 0xFFFFFFFFu) {
    AskMovie(ybx_make_shared_helper<YbxMovieBox>(data, static_cast<uint32_t>(size)), size);
    g_sink += ybx_make_shared_helper<YbxBox>(data, static_cast<uint32_t>(size)) != nullptr;
    g_sink += ybx_make_shared_helper<YbxEditListBox>(data, static_cast<uint32_t>(size), 600u) != nullptr;
    // The same bytes are also read as a bare media box, so an input can reach the sample tables
    // without a valid movie around them.
    auto media = ybx_make_shared_helper<YbxMediaBox>(data, static_cast<uint32_t>(size));
    if (media) media->dataLimit = size;
    AskMedia(media, 0);
    AskSampleLists(media, nullptr);
  }
  OpenAsFile(data, size);
  return 0;
}
