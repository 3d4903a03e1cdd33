/*
 * Reads the top level of an MP4-style file in three separate passes over a YbxDataHandler: the
 * file-type box, the movie box and the uuid boxes. The first two start at the handler's current
 * position, while the uuid scan goes back to the start of the file itself. YbxMovieBox::Read walks
 * the file's boxes until it meets moov, loads that box whole and hands it to Parse, which passes
 * each trak on to YbxTrackBox::Parse together with the movie's time scale. Failure is reported as
 * false, null or an empty list.
 */
#include "libs/container/YbxMovieBox.h"

#include "libs/container/YbxBox.h"
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"

#include <algorithm>
#include <limits>

using ybx::ByteReader;
using ybx::FourCC;
using ybx::LoadBE32;
using ybx::LoadBE64;

namespace {

bool HasBrand(const YbxFileTypeBox& box, uint32_t brand) {
  return std::find(box.compatibleBrands.begin(), box.compatibleBrands.end(), brand) != box.compatibleBrands.end();
}

// The top byte holds the version: 0x01000007 gives 1 and so 64-bit times, while 0 and versions
// above 1 are read with 32-bit ones.
bool IsWide(uint32_t versionAndFlags) { return (versionAndFlags >> 24) == 1; }

// The reads must stay in the order of the box layout, since each one moves the reader on. Version
// 0 takes 108 bytes counted from the size field; in version 1 three fields grow by four bytes
// each, which makes 120. Whether the box was long enough is asked once, at the end.
std::shared_ptr<YbxMovieHeader> ReadMovieHeader(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto h = std::make_shared<YbxMovieHeader>();
  h->size = in.U32();
  h->type = in.U32();
  h->versionAndFlags = in.U32();
  const bool wide = IsWide(h->versionAndFlags);
  h->creationTime = in.Sized(wide);
  h->modificationTime = in.Sized(wide);
  h->timeScale = in.U32();
  h->duration = in.Sized(wide);
  h->rate = in.U32();
  h->volume = in.U16();
  h->reserved1 = in.U16();
  for (uint32_t& v : h->reserved2) v = in.U32();
  for (uint32_t& v : h->matrix) v = in.U32();
  for (uint32_t& v : h->preDefined) v = in.U32();
  h->nextTrackId = in.U32();
  return in.Ok() ? h : nullptr;
}

// Here the track id and a reserved word stand between the two times and the duration. Version 0
// takes 92 bytes and version 1 takes 104.
std::shared_ptr<YbxTrackHeader> ReadTrackHeader(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto h = std::make_shared<YbxTrackHeader>();
  h->size = in.U32();
  h->type = in.U32();
  h->versionAndFlags = in.U32();
  const bool wide = IsWide(h->versionAndFlags);
  h->creationTime = in.Sized(wide);
  h->modificationTime = in.Sized(wide);
  h->trackId = in.U32();
  h->reserved1 = in.U32();
  h->duration = in.Sized(wide);
  for (uint32_t& v : h->reserved2) v = in.U32();
  // These three fields are signed: a stored 0xFFFF becomes a layer of -1.
  h->layer = static_cast<int16_t>(in.U16());
  h->alternateGroup = static_cast<int16_t>(in.U16());
  h->volume = static_cast<int16_t>(in.U16());
  h->reserved3 = in.U16();
  for (uint32_t& v : h->matrix) v = in.U32();
  h->width = in.U32();
  h->height = in.U32();
  return in.Ok() ? h : nullptr;
}

// A box header read from a file: the size (the large size when the size
// field is 1), the type and the header's own length.
struct FileBoxHeader {
  uint64_t size = 0;
  // Kept apart from size, which is overwritten for the values 0 and 1; the moov branch still has
  // to know that the field was 0.
  uint32_t sizeField = 0;
  uint32_t type = 0;
  // Becomes 16 when a large size follows the type, so a skip must subtract this value and not a
  // fixed 8.
  uint32_t headerSize = 8;
};

}  // namespace

// A box needs at least 16 bytes here: size, type, major brand and minor version. Size fields of 0
// and 1 fail that test too, so the open-ended and large-size forms are refused. A failure further
// on can leave the brands partly filled.
bool YbxFileTypeBox::Read(std::shared_ptr<YbxDataHandler> handler) {
  uint64_t fileSize = 0;
  if (!handler || !handler->GetFileSize(&fileSize) || fileSize < 8) return false;
  uint8_t header[16];
  if (!handler->ReadExactly(header, 8)) return false;
  const uint32_t size = LoadBE32(header);
  if (LoadBE32(header + 4) != FourCC("ftyp") || size < 16 || size > fileSize) return false;
  if (!handler->ReadExactly(header + 8, 8)) return false;
  majorBrand = LoadBE32(header + 8);
  minorVersion = LoadBE32(header + 12);
  compatibleBrands.clear();
  // The brands must fill the box exactly, four bytes each.
  if ((size - 16) % 4 != 0) return false;
  // A size of 24 leaves 8 bytes, thus two brands. Both this count and the block size are multiples
  // of four, so no chunk ends in the middle of a brand.
  uint32_t left = size - 16;
  uint8_t block[4096];
  while (left > 0) {
    const uint32_t chunk = std::min<uint32_t>(left, sizeof(block));
    if (!handler->ReadExactly(block, chunk)) return false;
    for (uint32_t at = 0; at < chunk; at += 4) compatibleBrands.push_back(LoadBE32(block + at));
    left -= chunk;
  }
  return true;
}

// The major brand alone is not enough: each accepted one also needs a certain entry among the
// compatible brands, even where that is the same code again. Major brand mp42 without QAEP is
// refused.
bool YbxCheckFileType(std::shared_ptr<YbxFileTypeBox> fileType) {
  if (!fileType) return false;
  const uint32_t major = fileType->majorBrand;
  if (major == FourCC("qt  ") || major == FourCC("mp42")) return HasBrand(*fileType, FourCC("QAEP"));
  if (major == FourCC("qrx ")) return HasBrand(*fileType, FourCC("qrx "));
  if (major == FourCC("ZRVC")) return HasBrand(*fileType, FourCC("ZRVC"));
  return false;
}

bool YbxMovieBox::Read(std::shared_ptr<YbxDataHandler> handler) {
  if (!handler) return false;
  uint64_t fileSize = 0;
  handler->GetFileSize(&fileSize);
  // Sizes are checked against what lies behind the box's start, so the walk
  // starts from the current position rather than from 0.
  uint64_t position = 0;
  if (!handler->GetPosition(&position)) return false;
  // The loop ends at the moov box or with a failure. When the boxes run out, the next header read
  // fails and the result is false.
  for (;;) {
    uint8_t raw[16];
    if (!handler->ReadExactly(raw, 8)) return false;
    FileBoxHeader box;
    box.sizeField = LoadBE32(raw);
    box.type = LoadBE32(raw + 4);
    box.size = box.sizeField;
    if (box.sizeField == 0) {
      if (fileSize < position || fileSize - position < 8) return false;
      box.size = fileSize - position;
    } else if (box.sizeField == 1) {
      // A large size is allowed for the media data only.
      if (box.type != FourCC("mdat") || !handler->ReadExactly(raw + 8, 8)) return false;
      box.size = LoadBE64(raw + 8);
      box.headerSize = 16;
      // The large size counts its own 16-byte header, so a smaller value would turn the skip at
      // the end of the loop into a step backwards.
      if (box.size < 16) return false;
    } else if (box.sizeField < 8) {
      return false;
    }
    // Testing the position first keeps the subtraction from wrapping, and subtracting instead of
    // adding keeps a huge 64-bit size from overflowing.
    if (position > fileSize || box.size > fileSize - position) return false;

    if (box.type == FourCC("moov")) {
      // The movie box is parsed in memory with 32-bit sizes.
      if (box.size <= box.headerSize || box.size > std::numeric_limits<uint32_t>::max()) return false;
      const uint32_t size = static_cast<uint32_t>(box.size);
      std::vector<uint8_t> bytes(size);
      // These eight bytes are already consumed from the file, and Parse expects the box with its
      // header in front.
      std::copy(raw, raw + 8, bytes.begin());
      if (!handler->ReadExactly(bytes.data() + 8, size - 8)) return false;
      // A real size of 0x00012345 is written as the bytes 00 01 23 45.
      if (box.sizeField == 0) {
        // Put the real size in front so that the walk is bounded by it.
        bytes[0] = static_cast<uint8_t>(size >> 24);
        bytes[1] = static_cast<uint8_t>(size >> 16);
        bytes[2] = static_cast<uint8_t>(size >> 8);
        bytes[3] = static_cast<uint8_t>(size);
      }
      if (!Parse(bytes.data(), size)) return false;
      // The limit is set only after a successful parse, as the media boxes exist only then. A
      // track without mdia has none. Calling Parse directly leaves this step out.
      for (const auto& track : tracks) {
        if (track->mediaBox) track->mediaBox->dataLimit = fileSize;
      }
      return true;
    }
    // The header bytes read plus this skip add up to box.size, so position and the handler's own
    // position stay in step.
    if (!handler->SeekBy(static_cast<int64_t>(box.size - box.headerSize))) return false;
    position += box.size;
  }
}

// Children are appended to the lists without clearing them, so a second call on the same object
// adds to the first result.
bool YbxMovieBox::Parse(const uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || size == 0) return false;
  // The tracks need the movie time scale, so the header is found first,
  // wherever it lies among the children.
  {
    YbxBoxCursor cursor(bytes, size);
    while (const uint8_t* child = cursor.Next()) {
      if (cursor.ChildType() != FourCC("mvhd")) continue;
      // With several mvhd children the last one wins.
      movieHeader = ReadMovieHeader(child, cursor.ChildSize());
      if (!movieHeader) return false;
    }
    if (cursor.Malformed()) return false;
  }
  // Without an mvhd child the tracks are still parsed, with a time scale of 0.
  const uint32_t timeScale = movieHeader ? movieHeader->timeScale : 0;
  YbxBoxCursor cursor(bytes, size);
  while (const uint8_t* child = cursor.Next()) {
    const uint32_t childSize = cursor.ChildSize();
    switch (cursor.ChildType()) {
      case FourCC("mvhd"): break;
      case FourCC("trak"): {
        auto track = ybx_make_shared_helper<YbxTrackBox>(child, childSize, timeScale);
        if (!track) return false;
        tracks.push_back(std::move(track));
        break;
      }
      case FourCC("uuid"): {
        // A uuid child that cannot be built fails the whole movie, unlike in the top-level scan,
        // which goes on without it.
        auto uuid = ybx_make_shared_helper<YbxUuidBox>(child, childSize);
        if (!uuid) return false;
        uuidBoxes.push_back(std::move(uuid));
        break;
      }
      default: {
        auto other = ybx_make_shared_helper<YbxBox>(child, childSize);
        if (!other) return false;
        otherBoxes.push_back(std::move(other));
        break;
      }
    }
  }
  // Next returns null at the regular end and on a broken child alike; this check tells the two
  // apart.
  return !cursor.Malformed();
}

std::shared_ptr<YbxUuidBox> YbxMovieBox::FindUuidBox(const uint8_t* uuid16) const {
  for (const auto& box : uuidBoxes) {
    if (box && box->HasExtendedType(uuid16)) return box;
  }
  return nullptr;
}

// Only tkhd is required. A missing mdia or edts leaves its pointer empty, but one that is present
// and cannot be built fails the track. Unknown children are ignored, and a repeated child replaces
// the earlier one.
bool YbxTrackBox::Parse(const uint8_t* bytes, uint32_t size, uint32_t timeScale) {
  if (bytes == nullptr || size == 0) return false;
  movieTimeScale = timeScale;
  YbxBoxCursor cursor(bytes, size);
  while (const uint8_t* child = cursor.Next()) {
    const uint32_t childSize = cursor.ChildSize();
    switch (cursor.ChildType()) {
      case FourCC("tkhd"):
        trackHeader = ReadTrackHeader(child, childSize);
        if (!trackHeader) return false;
        break;
      case FourCC("mdia"):
        mediaBox = ybx_make_shared_helper<YbxMediaBox>(child, childSize);
        if (!mediaBox) return false;
        break;
      case FourCC("edts"):
        editList = ybx_make_shared_helper<YbxEditListBox>(child, childSize, timeScale);
        if (!editList) return false;
        break;
      default: break;
    }
  }
  return !cursor.Malformed() && trackHeader != nullptr;
}

// The result is empty both when nothing was found and when a box header is broken; in the second
// case boxes already collected are dropped as well.
std::vector<std::shared_ptr<YbxUuidBox>> YbxReadTopLevelUuidBoxes(std::shared_ptr<YbxDataHandler> handler) {
  std::vector<std::shared_ptr<YbxUuidBox>> found;
  if (!handler || !handler->SeekTo(0)) return {};
  uint64_t fileSize = 0;
  handler->GetFileSize(&fileSize);
  uint64_t total = 0;
  for (;;) {
    uint8_t header[8];
    uint32_t got = 0;
    if (!handler->Read(header, 8, &got)) return {};
    // The file ends cleanly behind its last box: keep what was found.
    if (got == 0) return found;
    if (got < 8) return {};
    const uint32_t size = LoadBE32(header);
    // Size 0 (to the end) or 1 (a large size, typically the media data)
    // ends the scan.
    if (size == 0 || size == 1) return found;
    if (size < 8) return {};
    total += size;
    // The sum of the sizes must stay within the file. This also bounds the allocation made for a
    // uuid box below.
    if (total > fileSize) return {};
    if (LoadBE32(header + 4) != FourCC("uuid")) {
      if (!handler->SeekBy(size - 8)) return found;
      continue;
    }
    if (size == 8) return {};
    std::vector<uint8_t> bytes(size);
    std::copy(header, header + 8, bytes.begin());
    if (!handler->ReadExactly(bytes.data() + 8, size - 8)) return {};
    // A box too short for its UUID is passed over.
    if (auto box = ybx_make_shared_helper<YbxUuidBox>(bytes.data(), size)) found.push_back(std::move(box));
  }
}
