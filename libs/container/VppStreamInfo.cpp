#include "libs/container/VppStreamInfo.h"

#include "libs/container/YbxBox.h"
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/YbxMp4MediaDataHandler.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/container/maker/VppMetadata.h"
#include "libs/container/maker/YbvTovinMetadataBox.h"

#include <limits>

using ybx::FourCC;

namespace {

constexpr uint32_t kRawMovieBrand = FourCC("qrx ");

// The track of a movie box with the given track ID, or null.
const YbxTrackBox* TrackWithId(const YbxMovieBox& movie, uint32_t trackId) {
  for (const auto& track : movie.tracks) {
    if (track && track->trackHeader && track->trackHeader->trackId == trackId) return track.get();
  }
  return nullptr;
}

}  // namespace

VppStreamInfo::VppStreamInfo() : state_(std::make_unique<VppStreamInfoState>()) {}

VppStreamInfo::~VppStreamInfo() = default;

bool VppStreamInfo::Open(const YbxLocationList& locations) {
  if (locations.Size() == 0 || locations.Size() > std::numeric_limits<uint32_t>::max()) return false;
  for (uint32_t i = 0; i < locations.Size(); ++i) {
    const YbxLocation& location = locations.At(i);
    if (location.kind != 0) return false;
    const YbxVAR value = location.value;
    const YbxValueCell* cell = value.Cell();
    if (cell->kind != kYbxKindText || cell->elementSize != 2) return false;
    // The path runs to its terminator.
    std::u16string_view path(cell->text, cell->count);
    path = path.substr(0, path.find(u'\0'));
    if (!OpenFile(path, i)) return false;
    state_->lastFileIndex = i;
  }
  return true;
}

bool VppStreamInfo::OpenFile(std::u16string_view path, uint32_t fileIndex) {
  if (path.empty()) return false;
  auto handler = ybx_make_shared_helper<YbxDataHandler>();
  std::shared_ptr<YbxMovieBox> movie;
  std::vector<std::shared_ptr<YbxUuidBox>> uuidBoxes;
  if (handler && handler->Open(path)) {
    auto fileType = ybx_make_shared_helper<YbxFileTypeBox>(handler);
    if (fileType && YbxCheckFileType(fileType)) {
      movie = ybx_make_shared_helper<YbxMovieBox>(handler);
      uuidBoxes = YbxReadTopLevelUuidBoxes(handler);
      state_->majorBrand = fileType->majorBrand;
    }
    handler->Close();
  }
  if (!movie) return false;
  if (movie->movieHeader) {
    state_->timeScale = movie->movieHeader->timeScale;
    state_->duration += movie->movieHeader->duration;
  } else {
    state_->timeScale = 0;
  }
  if (!state_->files.empty()) {
    const auto& first = state_->files.front().movie;
    if (!first || first->tracks.size() != movie->tracks.size()) return false;
  }

  YbxFileRecord record;
  for (uint32_t position = 0; position < movie->tracks.size(); ++position) {
    const auto& track = movie->tracks[position];
    if (!track || !track->trackHeader || !track->mediaBox || !track->mediaBox->GetSampleDescription(1)) return false;
    if (!track->trackHeader->IsEnabled()) continue;
    if (path.size() > std::numeric_limits<uint32_t>::max()) return false;
    YbxTrackEntry entry;
    entry.trackId = track->trackHeader->trackId;
    entry.fileIndex = fileIndex;
    entry.locationKind = 0;
    YbxCellSetText16(path.data(), true, static_cast<uint32_t>(path.size()), entry.path.Cell());
    entry.mediaBox = track->mediaBox;
    if (state_->majorBrand == kRawMovieBrand) {
      entry.factory = ybx_make_shared_helper<YbvKRXDescriptorFactory>(track->mediaBox);
    } else {
      entry.factory = ybx_make_shared_helper<YbxMp4DescriptorFactory>(track->mediaBox, position);
    }
    record.entries.push_back(std::move(entry));
  }
  record.uuidBoxes = std::move(uuidBoxes);
  record.movie = std::move(movie);
  record.fileIndex = fileIndex;
  state_->files.push_back(std::move(record));
  return true;
}

uint32_t VppStreamInfo::GetTimeScale() { return state_->timeScale; }
uint64_t VppStreamInfo::GetDuration() { return state_->duration; }
uint32_t VppStreamInfo::GetLastFileIndex() { return state_->lastFileIndex; }
uint32_t VppStreamInfo::GetMajorBrand() { return state_->majorBrand; }

uint32_t VppStreamInfo::GetStreamCount() {
  return state_->files.empty() ? 0 : static_cast<uint32_t>(state_->files.front().entries.size());
}

const YbxFileRecord* VppStreamInfo::FileRecord(uint32_t fileIndex) const {
  for (const YbxFileRecord& f : state_->files) {
    if (f.fileIndex == fileIndex) return &f;
  }
  return nullptr;
}

uint32_t VppStreamInfo::GetStreamType(uint32_t stream) {
  const YbxFileRecord* file = FileRecord(0);
  if (file == nullptr || !file->movie || stream >= file->entries.size()) return 0;
  // Streams count enabled tracks only: the track is the one with the
  // entry's track ID.
  const YbxTrackBox* track = TrackWithId(*file->movie, file->entries[stream].trackId);
  return track && track->mediaBox ? track->mediaBox->HandlerType() : 0;
}

YbxMediaStreamInfo* VppStreamInfo::CreateMediaStreamInfo(uint32_t stream) {
  YbxMp4MediaStreamInfo* result = nullptr;
  for (const YbxFileRecord& file : state_->files) {
    if (!file.movie || stream >= file.entries.size()) continue;
    YbxTrackEntry entry = file.entries[stream];
    const YbxTrackBox* track = TrackWithId(*file.movie, entry.trackId);
    if (track == nullptr) continue;
    entry.streamInfo.reset();
    entry.mediaBox = track->mediaBox;
    entry.editList = track->editList;
    if (result == nullptr) {
      result = new YbxMp4MediaStreamInfo(entry);
    } else {
      result->AppendEntry(entry);
    }
  }
  return result;
}

YbxMetadata* VppStreamInfo::CreateMetadata(uint32_t fileIndex) {
  const YbxFileRecord* file = FileRecord(fileIndex);
  if (file == nullptr || !file->movie) return nullptr;
  // The maker's uuid box first (its payload follows the 24-byte head), then
  // the first udta box when that one cannot be read.
  constexpr uint32_t kUuidHead = 24;
  if (auto box = file->movie->FindUuidBox(kYbvTovinMetadataUuid); box && box->Size() > kUuidHead) {
    const bool rawMovie = state_->majorBrand == ybx::FourCC("qrx ");
    if (YbxMetadata* metadata = YbvCreateMakerMetadata(box->Data() + kUuidHead, box->Size() - kUuidHead, rawMovie))
      return metadata;
  }
  constexpr uint32_t kBoxHead = 8;
  for (const auto& box : file->movie->otherBoxes) {
    if (!box || box->Type() != ybx::FourCC("udta")) continue;
    if (box->Size() <= kBoxHead) return nullptr;
    return YbvCreateMakerMetadata(box->Data() + kBoxHead, box->Size() - kBoxHead, false);
  }
  return nullptr;
}

YbxMediaDataHandler* VppStreamInfo::CreateMediaDataHandler(uint32_t stream, bool openNow) {
  YbxMediaStreamInfo* info = CreateMediaStreamInfo(stream);
  if (info == nullptr) return nullptr;
  return new YbxMp4MediaDataHandler(std::shared_ptr<YbxMediaStreamInfo>(info), openNow);
}

YbxDescriptor* VppStreamInfo::CreateDescriptor(uint32_t stream, uint32_t fileIndex) {
  const YbxFileRecord* file = FileRecord(fileIndex);
  if (file == nullptr || stream >= file->entries.size() || !file->entries[stream].factory) return nullptr;
  return file->entries[stream].factory->CreateDescriptor();
}

bool VppStreamInfo::GetUuidBox(uint32_t reserved, YbxVAR* out, uint32_t fileSelector, const YbxVAR& uuid) {
  if (reserved != 0) return false;
  const uint32_t fileIndex = fileSelector == kYbxSelectorUuid ? 0 : fileSelector;
  if (fileSelector != kYbxSelectorUuid && fileSelector > state_->files.size()) return false;
  const YbxValueCell* key = uuid.Cell();
  if (key->kind != kYbxKindBytes || static_cast<uint64_t>(key->elementSize) * key->count != 16) return false;

  const uint8_t* wanted = key->bytes;
  std::shared_ptr<YbxUuidBox> found;
  if (const YbxFileRecord* file = FileRecord(fileIndex); file && file->movie) found = file->movie->FindUuidBox(wanted);
  for (const YbxFileRecord& file : state_->files) {
    if (found) break;
    if (file.fileIndex != fileIndex) continue;
    for (const auto& box : file.uuidBoxes) {
      if (box && box->HasExtendedType(wanted)) {
        found = box;
        break;
      }
    }
  }
  if (!found) return false;
  if (out != nullptr) YbxCellSetBytes(found->Data(), 1, found->Size(), 0, out->Cell());
  return true;
}

bool VppStreamInfo::GetLocation(uint32_t fileIndex, uint32_t* kind, YbxVAR* value) {
  for (const YbxFileRecord& file : state_->files) {
    for (const YbxTrackEntry& entry : file.entries) {
      if (entry.fileIndex != fileIndex) continue;
      if (kind != nullptr) *kind = entry.locationKind;
      if (value != nullptr) *value = entry.path;
      return true;
    }
  }
  return false;
}
