/*
 * Turns the bytes of a media box into host-order tables and answers questions about samples and
 * chunks from them. Parse walks the child boxes and descends through the media information into
 * the sample table; a reader per box type builds a fresh table, and Keep puts it into the matching
 * public field. The queries work only on those fields, so they give empty or zero answers until
 * the boxes they need have been read. Sample descriptions are the exception to the conversion:
 * they stay as stored, and FindEntry locates an entry each time one is asked for. The handler type
 * decides which record such an entry is read into.
 */
#include "libs/container/YbxMediaBox.h"

#include "libs/container/YbxBox.h"
#include "libs/container/YbxBytes.h"

#include <algorithm>
#include <cstring>

using ybx::ByteReader;
using ybx::FourCC;
using ybx::LoadBE16;
using ybx::LoadBE32;

namespace {

constexpr uint32_t kVide = FourCC("vide");
constexpr uint32_t kSoun = FourCC("soun");
constexpr uint32_t kTmcd = FourCC("tmcd");

// The version is the top byte of the combined field: 0x01000000 is version 1 with no flags.
uint8_t VersionOf(uint32_t versionAndFlags) { return static_cast<uint8_t>(versionAndFlags >> 24); }

// Takes the 16 bytes shared by the counted tables. The four reads are checked together by the one
// Ok at the end, so the header counts only when this returns true.
bool ReadTableHeader(ByteReader& in, YbxTableHeader& header) {
  header.size = in.U32();
  header.type = in.U32();
  header.versionAndFlags = in.U32();
  header.entryCount = in.U32();
  return in.Ok();
}

// True when `count` entries of `entryBytes` each fit in what the box has left.
bool CountFits(const ByteReader& in, uint32_t count, uint64_t entryBytes) {
  // The product is formed in 64 bits: 0x40000000 entries of 4 bytes would wrap to 0 in 32 bits and
  // seem to fit. Callers check this before resize, so a stored count cannot ask for more entries
  // than the box has bytes for.
  return static_cast<uint64_t>(count) * entryBytes <= in.Remaining();
}

std::shared_ptr<YbxMediaHeader> ReadMediaHeader(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto h = std::make_shared<YbxMediaHeader>();
  h->size = in.U32();
  h->type = in.U32();
  h->versionAndFlags = in.U32();
  // Only version 1 has wide times; any other version is read with the narrow layout. The time
  // scale stays 32 bits in both.
  const bool wide = VersionOf(h->versionAndFlags) == 1;
  h->creationTime = in.Sized(wide);
  h->modificationTime = in.Sized(wide);
  h->timeScale = in.U32();
  h->duration = in.Sized(wide);
  h->language = in.U16();
  h->quality = in.U16();
  return in.Ok() ? h : nullptr;
}

std::shared_ptr<YbxHandlerBox> ReadHandler(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto h = std::make_shared<YbxHandlerBox>();
  h->size = in.U32();
  h->type = in.U32();
  h->versionAndFlags = in.U32();
  h->preDefined = in.U32();
  h->handlerType = in.U32();
  for (uint32_t& r : h->reserved) r = in.U32();
  if (!in.Ok()) return nullptr;
  // The name is whatever follows the fixed fields, which take 32 bytes, up to the end of the box.
  // It may be empty, and a length byte or terminator is kept as part of it.
  h->name.assign(box + in.Position(), box + size);
  return h;
}

// The box must hold the header of its first entry too, 28 bytes in all; a shorter one is refused,
// which makes the whole parse fail.
std::shared_ptr<YbxDataReferenceBox> ReadDataReference(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto d = std::make_shared<YbxDataReferenceBox>();
  d->size = in.U32();
  d->type = in.U32();
  d->versionAndFlags = in.U32();
  d->entryCount = in.U32();
  d->firstEntrySize = in.U32();
  d->firstEntryType = in.U32();
  d->firstEntryVersionAndFlags = in.U32();
  if (!in.Ok()) return nullptr;
  d->stored.assign(box, box + size);
  return d;
}

// The entry count is taken unchecked here, because entries vary in length; FindEntry checks each
// entry against the box as it walks.
std::shared_ptr<YbxSampleDescriptionTable> ReadSampleDescriptions(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxSampleDescriptionTable>();
  if (!ReadTableHeader(in, *t)) return nullptr;
  t->stored.assign(box, box + size);
  return t;
}

std::shared_ptr<YbxTimeToSampleTable> ReadTimeToSample(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxTimeToSampleTable>();
  if (!ReadTableHeader(in, *t) || !CountFits(in, t->entryCount, 8)) return nullptr;
  t->entries.resize(t->entryCount);
  for (auto& e : t->entries) {
    e.sampleCount = in.U32();
    e.sampleDelta = in.U32();
  }
  return t;
}

std::shared_ptr<YbxSyncSampleTable> ReadSyncSamples(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxSyncSampleTable>();
  if (!ReadTableHeader(in, *t) || !CountFits(in, t->entryCount, 4)) return nullptr;
  t->entries.resize(t->entryCount);
  for (auto& e : t->entries) e = in.U32();
  return t;
}

std::shared_ptr<YbxSampleToChunkTable> ReadSampleToChunk(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxSampleToChunkTable>();
  if (!ReadTableHeader(in, *t) || !CountFits(in, t->entryCount, 12)) return nullptr;
  t->entries.resize(t->entryCount);
  for (auto& e : t->entries) {
    e.firstChunk = in.U32();
    e.samplesPerChunk = in.U32();
    e.sampleDescriptionIndex = in.U32();
  }
  return t;
}

// Both widths land in 64-bit entries, so later code needs no distinction. The header keeps the box
// type, from which the accessor tells the two apart.
std::shared_ptr<YbxChunkOffsetTable> ReadChunkOffsets(const uint8_t* box, uint32_t size, bool wide) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxChunkOffsetTable>();
  if (!ReadTableHeader(in, *t) || !CountFits(in, t->entryCount, wide ? 8 : 4)) return nullptr;
  t->entries.resize(t->entryCount);
  for (auto& e : t->entries) e = in.Sized(wide);
  return t;
}

// Does not use ReadTableHeader, since the common sample size stands before the count. When that
// size is not 0, entries stays empty although sampleCount is set, so sampleSize must be tested
// before entries is indexed.
std::shared_ptr<YbxSampleSizeTable> ReadSampleSizes(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxSampleSizeTable>();
  t->size = in.U32();
  t->type = in.U32();
  t->versionAndFlags = in.U32();
  t->sampleSize = in.U32();
  t->sampleCount = in.U32();
  if (!in.Ok()) return nullptr;
  if (t->sampleSize == 0) {
    if (!CountFits(in, t->sampleCount, 4)) return nullptr;
    t->entries.resize(t->sampleCount);
    for (auto& e : t->entries) e = in.U32();
  }
  return t;
}

std::shared_ptr<YbxCompositionOffsetTable> ReadCompositionOffsets(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxCompositionOffsetTable>();
  if (!ReadTableHeader(in, *t) || !CountFits(in, t->entryCount, 8)) return nullptr;
  t->entries.resize(t->entryCount);
  for (auto& e : t->entries) {
    e.sampleCount = in.U32();
    // Kept as the raw 32 bits whatever the version; a user of a version 1 table has to reinterpret
    // the value as signed.
    e.sampleOffset = in.U32();
  }
  return t;
}

// This box has no count of its own: everything after the first 12 bytes is flags, and the length
// of the vector is the number of samples described.
std::shared_ptr<YbxSampleDependencyTable> ReadSampleDependencies(const uint8_t* box, uint32_t size) {
  ByteReader in(box, size);
  auto t = std::make_shared<YbxSampleDependencyTable>();
  t->size = in.U32();
  t->type = in.U32();
  t->versionAndFlags = in.U32();
  if (!in.Ok()) return nullptr;
  t->flags.assign(box + in.Position(), box + size);
  return t;
}

// Stores a freshly read table; a later box of the same type replaces an
// earlier one. A table that does not fit its box is refused.
template <class T>
bool Keep(std::shared_ptr<T> table, std::shared_ptr<T>& field) {
  // A refused table leaves the field with what it held before.
  if (!table) return false;
  field = std::move(table);
  return true;
}

// Reads one field of `width` bytes at `offset` of an entry of `size` bytes;
// a field that the entry does not hold reads as 0.
uint32_t EntryField(const uint8_t* entry, uint32_t size, uint32_t offset, uint32_t width) {
  // The whole field must fit: in an entry of 34 bytes, 2 bytes at offset 32 are read, while 4
  // bytes at 32 give 0 rather than a partial value. The sum is 64-bit so that it cannot wrap.
  if (static_cast<uint64_t>(offset) + width > size) return 0;
  switch (width) {
    case 1: return entry[offset];
    case 2: return LoadBE16(entry + offset);
    default: return LoadBE32(entry + offset);
  }
}

// Fills the 16 bytes with which every kind of entry begins; the other Fill functions call it first
// and go on at offset 16.
void FillHead(const uint8_t* e, uint32_t n, tagYBX_SAMPLE_DESCRIPTION& head) {
  head.size = EntryField(e, n, 0, 4);
  head.format = EntryField(e, n, 4, 4);
  head.reserved1 = EntryField(e, n, 8, 4);
  head.reserved2 = static_cast<uint16_t>(EntryField(e, n, 12, 2));
  head.dataReferenceIndex = static_cast<uint16_t>(EntryField(e, n, 14, 2));
}

// The offsets are those of the stored entry and match the packed record. An entry that ends early
// still gives a record, with zeros for the fields it lacks.
void FillVisual(const uint8_t* e, uint32_t n, tagYBX_STSD_V& r) {
  FillHead(e, n, r.head);
  r.preDefined1 = static_cast<uint16_t>(EntryField(e, n, 16, 2));
  r.reserved3 = static_cast<uint16_t>(EntryField(e, n, 18, 2));
  for (uint32_t i = 0; i < 3; ++i) r.preDefined2[i] = EntryField(e, n, 20 + 4 * i, 4);
  r.width = static_cast<uint16_t>(EntryField(e, n, 32, 2));
  r.height = static_cast<uint16_t>(EntryField(e, n, 34, 2));
  r.horizontalResolution = EntryField(e, n, 36, 4);
  r.verticalResolution = EntryField(e, n, 40, 4);
  r.reserved4 = EntryField(e, n, 44, 4);
  r.frameCount = static_cast<uint16_t>(EntryField(e, n, 48, 2));
  for (uint32_t i = 0; i < 32; ++i) r.compressorName[i] = static_cast<uint8_t>(EntryField(e, n, 50 + i, 1));
  r.depth = static_cast<uint16_t>(EntryField(e, n, 82, 2));
  r.preDefined3 = static_cast<uint16_t>(EntryField(e, n, 84, 2));
}

// The version decides how far the entry is read. Fields that are skipped keep the zeros the record
// was created with, so a version 0 record has bytesPerFrame 0 and a version 2 record has
// channelCount 0.
void FillSound(const uint8_t* e, uint32_t n, tagYBX_STSD_S& r) {
  FillHead(e, n, r.head);
  r.version = static_cast<uint16_t>(EntryField(e, n, 16, 2));
  r.revisionLevel = static_cast<uint16_t>(EntryField(e, n, 18, 2));
  r.vendor = EntryField(e, n, 20, 4);
  // Only sound descriptions of version 0 and 1 are read further.
  if (r.version > 1) return;
  r.channelCount = static_cast<uint16_t>(EntryField(e, n, 24, 2));
  r.sampleSize = static_cast<uint16_t>(EntryField(e, n, 26, 2));
  r.compressionId = static_cast<uint16_t>(EntryField(e, n, 28, 2));
  r.packetSize = static_cast<uint16_t>(EntryField(e, n, 30, 2));
  r.sampleRate = EntryField(e, n, 32, 4);
  if (r.version != 1) return;
  r.samplesPerPacket = EntryField(e, n, 36, 4);
  r.bytesPerPacket = EntryField(e, n, 40, 4);
  r.bytesPerFrame = EntryField(e, n, 44, 4);
  r.bytesPerSample = EntryField(e, n, 48, 4);
}

void FillTimecode(const uint8_t* e, uint32_t n, tagYBX_TCSD_T& r) {
  FillHead(e, n, r.head);
  r.reserved3 = EntryField(e, n, 16, 4);
  r.flags = EntryField(e, n, 20, 4);
  r.timeScale = EntryField(e, n, 24, 4);
  r.frameDuration = EntryField(e, n, 28, 4);
  r.numberOfFrames = static_cast<uint8_t>(EntryField(e, n, 32, 1));
  r.field33 = static_cast<uint16_t>(EntryField(e, n, 33, 2));
  r.field35 = static_cast<uint8_t>(EntryField(e, n, 35, 1));
}

// A shared pointer to the record's head that keeps the whole record alive.
template <class R>
std::shared_ptr<tagYBX_SAMPLE_DESCRIPTION> HeadOf(std::shared_ptr<R> record) {
  if (!record) return nullptr;
  // Taken before the move below, which leaves record empty.
  tagYBX_SAMPLE_DESCRIPTION* head = &record->head;
  return std::shared_ptr<tagYBX_SAMPLE_DESCRIPTION>(std::move(record), head);
}

}  // namespace

std::shared_ptr<uint8_t[]> YbxMakeSampleDescriptionBuffer(uint32_t size) {
  // 16 bytes is the size of the head that every sample description starts with.
  if (size < 16) return nullptr;
  return std::shared_ptr<uint8_t[]>(new uint8_t[size]());
}

// Reads the boxes in whatever order they come. The bytes begin with the box's own header, as do
// the children handed on to the readers. A false return does not undo anything: tables read before
// the failure stay in their fields.
bool YbxMediaBox::Parse(const uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || size == 0) return false;
  YbxBoxCursor cursor(bytes, size);
  while (const uint8_t* child = cursor.Next()) {
    const uint32_t childSize = cursor.ChildSize();
    switch (cursor.ChildType()) {
      case FourCC("mdhd"):
        if (!Keep(ReadMediaHeader(child, childSize), mediaHeader)) return false;
        break;
      case FourCC("hdlr"):
        if (!Keep(ReadHandler(child, childSize), handler)) return false;
        break;
      case FourCC("minf"):
        if (!ParseMediaInformation(child, childSize)) return false;
        break;
      // Unknown children are skipped, not treated as errors.
      default: break;
    }
  }
  // Next ends the loop both at the end of the box and at a child it cannot step over; this tells
  // the two apart.
  return !cursor.Malformed();
}

// Also callable without Parse. The handler box is not read here, so HandlerType stays 0 unless a
// handler was stored already, and the typed description getters then return nothing.
bool YbxMediaBox::ParseMediaInformation(const uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || size == 0) return false;
  YbxBoxCursor cursor(bytes, size);
  while (const uint8_t* child = cursor.Next()) {
    const uint32_t type = cursor.ChildType();
    if (type == FourCC("dinf") && !ParseDataInformation(child, cursor.ChildSize())) return false;
    if (type == FourCC("stbl") && !ParseSampleTable(child, cursor.ChildSize())) return false;
  }
  return !cursor.Malformed();
}

bool YbxMediaBox::ParseDataInformation(const uint8_t* bytes, uint32_t size) {
  YbxBoxCursor cursor(bytes, size);
  while (const uint8_t* child = cursor.Next()) {
    if (cursor.ChildType() == FourCC("dref") && !Keep(ReadDataReference(child, cursor.ChildSize()), dataReference))
      return false;
  }
  return !cursor.Malformed();
}

// Each known table is read whole or the parse stops. None is required here, so every query has to
// test that its tables are present.
bool YbxMediaBox::ParseSampleTable(const uint8_t* bytes, uint32_t size) {
  YbxBoxCursor cursor(bytes, size);
  while (const uint8_t* b = cursor.Next()) {
    const uint32_t n = cursor.ChildSize();
    bool ok = true;
    switch (cursor.ChildType()) {
      case FourCC("stsd"): ok = Keep(ReadSampleDescriptions(b, n), sampleDescriptions); break;
      case FourCC("stts"): ok = Keep(ReadTimeToSample(b, n), timeToSample); break;
      case FourCC("stss"): ok = Keep(ReadSyncSamples(b, n), syncSamples); break;
      case FourCC("stsc"): ok = Keep(ReadSampleToChunk(b, n), sampleToChunk); break;
      case FourCC("stco"): ok = Keep(ReadChunkOffsets(b, n, false), chunkOffsets); break;
      // Shares the field with stco: if a track holds both, the one stored later is used.
      case FourCC("co64"): ok = Keep(ReadChunkOffsets(b, n, true), chunkOffsets); break;
      case FourCC("stsz"): ok = Keep(ReadSampleSizes(b, n), sampleSizes); break;
      case FourCC("ctts"): ok = Keep(ReadCompositionOffsets(b, n), compositionOffsets); break;
      case FourCC("sdtp"): ok = Keep(ReadSampleDependencies(b, n), sampleDependencies); break;
      default: break;
    }
    if (!ok) return false;
  }
  return !cursor.Malformed();
}

// Entries differ in length, so it steps from one to the next by their stored sizes. With entries
// of 100 and 50 bytes, index 1 starts at 16 + 100 = 116. The result points into the stored box and
// is valid only while that table lives; entrySize is written only on success.
const uint8_t* YbxMediaBox::FindEntry(uint32_t index, uint32_t* entrySize) const {
  if (!sampleDescriptions || index >= sampleDescriptions->entryCount) return nullptr;
  const std::vector<uint8_t>& box = sampleDescriptions->stored;
  // Starts behind the table header. 64 bits keep the sums below from wrapping for any 32-bit entry
  // size.
  uint64_t at = 16;
  for (uint32_t i = 0;; ++i) {
    if (at + 8 > box.size()) return nullptr;
    const uint32_t size = LoadBE32(box.data() + at);
    // An entry must hold at least its size and format and end inside the box.
    if (size < 8 || at + size > box.size()) return nullptr;
    if (i == index) {
      *entrySize = size;
      return box.data() + at;
    }
    at += size;
  }
}

// Positions count from 1 while FindEntry counts from 0. Position 0 is turned away before the
// subtraction, which would wrap to the largest index. The sound and timecode getters follow the
// same pattern, each with its own handler type.
std::shared_ptr<tagYBX_STSD_V> YbxMediaBox::GetVisualSampleDescription(uint32_t position) const {
  uint32_t n = 0;
  const uint8_t* entry = position == 0 ? nullptr : FindEntry(position - 1, &n);
  if (entry == nullptr || HandlerType() != kVide) return nullptr;
  auto record = std::make_shared<tagYBX_STSD_V>();
  FillVisual(entry, n, *record);
  return record;
}

std::shared_ptr<tagYBX_STSD_S> YbxMediaBox::GetSoundSampleDescription(uint32_t position) const {
  uint32_t n = 0;
  const uint8_t* entry = position == 0 ? nullptr : FindEntry(position - 1, &n);
  if (entry == nullptr || HandlerType() != kSoun) return nullptr;
  auto record = std::make_shared<tagYBX_STSD_S>();
  FillSound(entry, n, *record);
  return record;
}

std::shared_ptr<tagYBX_TCSD_T> YbxMediaBox::GetTimecodeSampleDescription(uint32_t position) const {
  uint32_t n = 0;
  const uint8_t* entry = position == 0 ? nullptr : FindEntry(position - 1, &n);
  if (entry == nullptr || HandlerType() != kTmcd) return nullptr;
  auto record = std::make_shared<tagYBX_TCSD_T>();
  FillTimecode(entry, n, *record);
  return record;
}

// For video, sound and timecode the returned head belongs to the full typed record. For any other
// handler type only the 16 bytes of the head are allocated, so the pointer must not be cast to a
// larger record.
std::shared_ptr<tagYBX_SAMPLE_DESCRIPTION> YbxMediaBox::GetSampleDescription(uint32_t position) const {
  switch (HandlerType()) {
    case kVide: return HeadOf(GetVisualSampleDescription(position));
    case kSoun: return HeadOf(GetSoundSampleDescription(position));
    case kTmcd: return HeadOf(GetTimecodeSampleDescription(position));
    default: break;
  }
  uint32_t n = 0;
  const uint8_t* entry = position == 0 ? nullptr : FindEntry(position - 1, &n);
  if (entry == nullptr) return nullptr;
  auto record = std::make_shared<tagYBX_SAMPLE_DESCRIPTION>();
  FillHead(entry, n, *record);
  return record;
}

// Returns the size even when nothing was copied, so a caller may pass a null buffer to learn it,
// and must otherwise compare the result with capacity to know that the buffer was filled.
uint32_t YbxMediaBox::CopySampleDescriptionEntry(uint32_t index, void* buffer, uint32_t capacity) const {
  uint32_t size = 0;
  const uint8_t* entry = FindEntry(index, &size);
  if (entry == nullptr) return 0;
  if (buffer != nullptr && size <= capacity) std::memcpy(buffer, entry, size);
  return size;
}

// Samples count from 0. The answer comes from the per-sample table when there is one, otherwise
// from the common size, with a special case for sound.
uint32_t YbxMediaBox::GetSampleSize(uint32_t sample) const {
  if (!sampleSizes || sample >= sampleSizes->sampleCount) return 0;
  if (sampleSizes->sampleSize == 0) return sampleSizes->entries[sample];
  if (HandlerType() == kSoun && sampleSizes->sampleSize == 1) {
    // Sizes counted per audio frame: the bytes of one frame.
    std::shared_ptr<tagYBX_STSD_S> sound = GetSoundSampleDescription(1);
    if (!sound) return 0;
    // For 16-bit stereo this is 16 / 8 * 2 = 4 bytes. Version 1 stores the figure directly, and
    // later versions keep the common size of 1.
    if (sound->version == 0) return (sound->sampleSize / 8u) * sound->channelCount;
    if (sound->version == 1) return sound->bytesPerFrame;
    return 1;
  }
  return sampleSizes->sampleSize;
}

// Walks the runs, taking each run's samples off until the sample falls inside one. With 5 chunks
// and runs starting at chunk 1 (4 per chunk) and chunk 3 (2 per chunk), sample 9 passes the 8
// samples of chunks 1 and 2, leaving 1: chunk 3, index 1, one sample left. The samples left
// include the one asked for.
uint32_t YbxMediaBox::GetChunkForSample(uint32_t sample, uint32_t* indexInChunk, uint32_t* samplesLeftInChunk,
                                        uint32_t* sampleDescriptionIndex) const {
  // Stands in for outputs the caller does not want, so the code below can write all three without
  // tests. They are zeroed first and stay 0 whenever the result is 0.
  uint32_t unused[3];
  if (indexInChunk == nullptr) indexInChunk = &unused[0];
  if (samplesLeftInChunk == nullptr) samplesLeftInChunk = &unused[1];
  if (sampleDescriptionIndex == nullptr) sampleDescriptionIndex = &unused[2];
  *indexInChunk = 0;
  *samplesLeftInChunk = 0;
  *sampleDescriptionIndex = 0;
  if (!sampleToChunk || sampleToChunk->entries.empty()) return 0;
  // Without chunk offsets the count is 0, so the first run is refused below.
  const uint64_t chunkCount = chunkOffsets ? chunkOffsets->entries.size() : 0;
  const std::vector<YbxSampleToChunkEntry>& runs = sampleToChunk->entries;

  uint64_t s = sample;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const uint64_t first = runs[i].firstChunk;
    const uint64_t perChunk = runs[i].samplesPerChunk;
    // Chunks are numbered from 1 and runs must start in increasing order.
    if (first == 0 || first > chunkCount) return 0;
    const bool last = i + 1 == runs.size();
    // A run cannot reach past the chunk table.
    const uint64_t end = last ? chunkCount + 1 : std::min<uint64_t>(runs[i + 1].firstChunk, chunkCount + 1);
    // Two runs with the same first chunk, or a step backwards, end the search. The last run needs
    // no such test, as its start was just found to be within the chunk count.
    if (end <= first && !last) return 0;
    // Both factors fit in 32 bits, so the 64-bit product cannot overflow.
    const uint64_t runSamples = (end - first) * perChunk;
    // A run with 0 samples per chunk has runSamples 0 and never gets in here, which keeps the
    // divisions below from dividing by zero.
    if (s < runSamples) {
      *indexInChunk = static_cast<uint32_t>(s % perChunk);
      *samplesLeftInChunk = static_cast<uint32_t>(perChunk - s % perChunk);
      *sampleDescriptionIndex = runs[i].sampleDescriptionIndex;
      return static_cast<uint32_t>(first + s / perChunk);
    }
    // From here on s counts from the start of the next run.
    s -= runSamples;
  }
  return 0;
}

YbxChunkOffsetTableAccessor::YbxChunkOffsetTableAccessor(std::shared_ptr<const YbxMediaBox> media)
    : media_(std::move(media)) {
  // Settled once, at construction, while the count and the offsets are looked up on each call; the
  // media box should therefore be parsed before the accessor is made.
  is64_ = media_ && media_->chunkOffsets && media_->chunkOffsets->type == FourCC("co64");
}

uint32_t YbxChunkOffsetTableAccessor::GetChunkCount() const {
  return media_ && media_->chunkOffsets ? static_cast<uint32_t>(media_->chunkOffsets->entries.size()) : 0;
}

// Chunk numbers start at 1, as GetChunkForSample returns them, so its 0 for "not found" gives
// offset 0 here. The count is 0 without a media box or table, so this test also guards the access
// below.
uint64_t YbxChunkOffsetTableAccessor::GetChunkOffset(uint32_t chunk) const {
  if (chunk == 0 || chunk > GetChunkCount()) return 0;
  return media_->chunkOffsets->entries[chunk - 1];
}
