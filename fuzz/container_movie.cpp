// Opens arbitrary bytes as a movie: the file-type, movie and top-level uuid
// readers over a file, the movie box parse in memory, then every question
// the media boxes and descriptors answer.
#include "libs/container/YbxBox.h"
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/YbxMp4Descriptors.h"
#include "platform/text/Text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

// Answers land here so that no question is optimised away.
uint64_t g_containerFuzzSink = 0;

namespace {

uint64_t& g_sink = g_containerFuzzSink;

const uint32_t kProperties[] = {
    0,          2,          3,          0x8000001,  0x8000002,  0x8000003,  0x8000004,  0x8000005, 0x8000006,
    0x8000007,  0x8000009,  0x8008000,  0x8010001,  0x4000000,  0x4000002,  0x4000003,  0x4000004, 0x4000005,
    0x4000006,  0x4000007,  0x4000008,  0x4000009,  0xc000001,  0xc000002,  0xc000003,  0xc000004};


void AskDescriptor(YbxDescriptor* d) {
  if (d == nullptr) return;
  for (uint32_t id : kProperties) {
    for (uint32_t entry = 0; entry < 2; ++entry) {
      YbxVAR out;
      g_sink += d->GetProperty(id, out, entry, nullptr) + out.GetUInt32();
    }
  }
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
  for (uint32_t p = 0; p < 4; ++p) {
    if (auto d = media->GetSampleDescription(p)) g_sink += d->format;
    uint8_t buffer[256];
    g_sink += media->CopySampleDescriptionEntry(p, buffer, sizeof(buffer));
  }
  const uint32_t count = media->sampleSizes ? std::min<uint32_t>(media->sampleSizes->sampleCount, 2048) : 64;
  YbxChunkOffsetTableAccessor offsets(media);
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t index = 0, left = 0, description = 0;
    const uint32_t chunk = media->GetChunkForSample(s, &index, &left, &description);
    g_sink += media->GetSampleSize(s) + chunk + index + left + offsets.GetChunkOffset(chunk);
  }
  g_sink += media->GetChunkForSample(0xFFFFFFFFu, nullptr, nullptr, nullptr);
  if (auto mp4 = ybx_make_shared_helper<YbxMp4DescriptorFactory>(media, position)) AskDescriptor(mp4->CreateDescriptor());
  if (auto krx = ybx_make_shared_helper<YbvKRXDescriptorFactory>(media)) AskDescriptor(krx->CreateDescriptor());
}

void AskMovie(const std::shared_ptr<YbxMovieBox>& movie) {
  if (!movie) return;
  uint32_t position = 0;
  for (const auto& track : movie->tracks) {
    if (track->editList) g_sink += track->editList->Entries().size();
    AskMedia(track->mediaBox, position++);
  }
  const uint8_t uuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                            0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  g_sink += movie->FindUuidBox(uuid) != nullptr;
}

void OpenAsFile(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("movie", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t written = 0;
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
    if (!fileType) handler->SeekTo(0);
    AskMovie(ybx_make_shared_helper<YbxMovieBox>(handler));
    for (const auto& box : YbxReadTopLevelUuidBoxes(handler)) g_sink += box->Size();
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= 0xFFFFFFFFu) {
    AskMovie(ybx_make_shared_helper<YbxMovieBox>(data, static_cast<uint32_t>(size)));
    g_sink += ybx_make_shared_helper<YbxBox>(data, static_cast<uint32_t>(size)) != nullptr;
    g_sink += ybx_make_shared_helper<YbxEditListBox>(data, static_cast<uint32_t>(size), 600u) != nullptr;
    AskMedia(ybx_make_shared_helper<YbxMediaBox>(data, static_cast<uint32_t>(size)), 0);
  }
  OpenAsFile(data, size);
  return 0;
}
