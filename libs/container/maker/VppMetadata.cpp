/*
 * Turns the maker's boxes into answers to property queries. Construction parses once: a walk over
 * the outer boxes hands containers to nested walks, which store converted copies and an Exif
 * thumbnail in one shared state. Queries then read only those copies, so the input bytes need not
 * outlive the constructor. The factory at the end picks the front end and hands out an object only
 * when its parse succeeded.
 */
#include "libs/container/maker/VppMetadata.h"

using ybx::FourCC;
using ybv::AnswerBytes;
using ybv::AnswerField;
using ybv::BoxCopy;
using ybv::CopyConverted;

// A null copy means the box was not seen; a repeated box replaces the earlier copy.
struct VppMetadata::State {
  BoxCopy QZCV_T, QZFB_T, QZLG_T, QZRF_T, QZDA_T, QZLC_T, QZCM_T, QZID_T;
  std::unique_ptr<VppTHM> thumbnail;
};

// Parse is virtual, but called from here it runs this class's version, even while a derived object
// is being built.
VppMetadata::VppMetadata(const uint8_t* bytes, uint32_t size, bool* ok) : state_(std::make_unique<State>()) {
  const bool parsed = Parse(bytes, size);
  if (ok != nullptr) *ok = parsed;
}

// Defined here because the unique_ptr can delete State only where that type is complete.
VppMetadata::~VppMetadata() = default;

const VppTHM* VppMetadata::Thumbnail() const { return state_->thumbnail.get(); }

bool VppMetadata::Parse(const uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || size == 0) return false;
  bool isUuid = false;
  const bool ours = YbvIsTovinMetadataUuidBox(bytes, size, &isUuid);
  if (isUuid && !ours) return false;
  bool result = true;
  // In a uuid box the children start at 24, after the 8-byte header and 16-byte identifier. A
  // false result stops the walk, so a later box cannot overwrite a failure; with no known box the
  // result stays true.
  ybv::WalkBoxes(bytes, isUuid ? 24 : 0, size, [&](uint32_t type, const uint8_t* box, uint32_t boxSize) {
    if (type == FourCC("QZOP")) {
      result = ParseQZOP(box, boxSize);
    } else if (type == FourCC("QZCV")) {
      state_->QZCV_T = CopyConverted(box, boxSize, {});
      result = true;
    } else if (type == FourCC("QZTH")) {
      result = ParseQZTH(box, boxSize);
    }
    return result;
  });
  return result;
}

bool VppMetadata::ParseQZOP(const uint8_t* box, uint32_t size) {
  if (box == nullptr || size == 0) return false;
  State& s = *state_;
  // The offset lists must match the multi-byte fields GetProperty reads, or those answers come
  // back in file order.
  ybv::WalkBoxes(box, 8, size, [&s](uint32_t type, const uint8_t* child, uint32_t childSize) {
    if (type == FourCC("QZFB")) s.QZFB_T = CopyConverted(child, childSize, {});
    else if (type == FourCC("QZLG")) s.QZLG_T = CopyConverted(child, childSize, {{8, 4}, {12, 4}});
    else if (type == FourCC("QZRF")) s.QZRF_T = CopyConverted(child, childSize, {{8, 4}});
    else if (type == FourCC("QZLC")) s.QZLC_T = CopyConverted(child, childSize, {{8, 4}, {12, 4}});
    else if (type == FourCC("QZCM")) s.QZCM_T = CopyConverted(child, childSize, {{48, 2}});
    else if (type == FourCC("QZID")) s.QZID_T = CopyConverted(child, childSize, {});
    return true;
  });
  return s.QZCM_T && s.QZID_T;
}

bool VppMetadata::ParseQZTH(const uint8_t* box, uint32_t size) {
  if (box == nullptr || size == 0) return false;
  State& s = *state_;
  bool ended = false;
  return ybv::WalkBoxes(box, 8, size, [&s, &ended](uint32_t type, const uint8_t* child, uint32_t childSize) {
    // The thumbnails come first; anything else ends them.
    if (ended || type != FourCC("QZDA")) {
      ended = true;
      return true;
    }
    s.QZDA_T = CopyConverted(child, childSize, {});
    s.thumbnail = std::make_unique<VppTHM>();
    // The walk guarantees childSize is at least 8, so the subtraction cannot wrap. An empty
    // payload fails in the new thumbnail, and that failure rejects the whole metadata.
    return s.thumbnail->Parse(child + 8, childSize - 8);
  });
}

bool VppMetadata::GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) {
  // Ids outside this range go to the thumbnail as TIFF tags; it refuses those above 65535, so the
  // two ranges cannot collide.
  if (id < 0x40001 || id > 0x40010) {
    return state_->thumbnail ? state_->thumbnail->GetProperty(id, out, boxCode, index) : false;
  }
  const State& s = *state_;
  struct Row {
    uint32_t box;
    const BoxCopy* copy;
  };
  // Indexed by id - 0x40001.
  const Row rows[] = {
      {FourCC("QZFB"), &s.QZFB_T}, {FourCC("QZFB"), &s.QZFB_T}, {FourCC("QZFB"), &s.QZFB_T},
      {FourCC("QZLG"), &s.QZLG_T}, {FourCC("QZLG"), &s.QZLG_T}, {FourCC("QZRF"), &s.QZRF_T},
      {FourCC("QZCV"), &s.QZCV_T}, {FourCC("QZDA"), &s.QZDA_T}, {FourCC("QZLC"), &s.QZLC_T},
      {FourCC("QZLC"), &s.QZLC_T}, {FourCC("QZCM"), &s.QZCM_T}, {FourCC("QZCM"), &s.QZCM_T},
      {FourCC("QZCM"), &s.QZCM_T}, {FourCC("QZCM"), &s.QZCM_T}, {FourCC("QZCM"), &s.QZCM_T},
      {FourCC("QZID"), &s.QZID_T},
  };
  const Row& row = rows[id - 0x40001];
  // A boxCode of 0 accepts whichever box the id belongs to.
  if ((boxCode != 0 && boxCode != row.box) || !*row.copy) return false;
  const BoxCopy& c = *row.copy;
  const uint64_t payload = c->size() - 8;
  // For example, 0x4000a gives row 9, QZLC, and reads the four bytes at 12 that ParseQZOP
  // converted.
  switch (id) {
    case 0x40001: return AnswerBytes(c, 12, 16, kYbxKindU8, false, out);
    case 0x40002: return AnswerBytes(c, 28, 16, kYbxKindU8, false, out);
    case 0x40003: return AnswerBytes(c, 44, 16, kYbxKindU8, false, out);
    case 0x40004:
    case 0x40006:
    case 0x40009: return AnswerField<uint32_t>(c, 8, kYbxKindU32, out);
    case 0x40005:
    case 0x4000a: return AnswerField<uint32_t>(c, 12, kYbxKindU32, out);
    case 0x40007:
    case 0x40008: return AnswerBytes(c, 8, payload, kYbxKindU8, false, out);
    // The appended zero makes this answer 17 bytes long.
    case 0x4000b: return AnswerBytes(c, 8, 16, 8, true, out);
    case 0x4000c: return AnswerBytes(c, 24, 8, 8, true, out);
    case 0x4000d: return AnswerBytes(c, 32, 16, 8, true, out);
    case 0x4000e: return AnswerField<uint16_t>(c, 48, kYbxKindU16, out);
    case 0x4000f: return AnswerField<uint8_t>(c, 50, kYbxKindU8, out);
    case 0x40010: return AnswerBytes(c, 8, 32, kYbxKindU8, false, out);
    default: return false;
  }
}

YbvMetadata::YbvMetadata(const uint8_t* payload, uint32_t size, bool* ok) : holder_(std::make_unique<Holder>()) {
  holder_->box = std::make_unique<YbvTovinMetadataBox>(payload, size, ok);
}

YbvMetadata::~YbvMetadata() = default;

bool YbvMetadata::GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) {
  return holder_->box ? holder_->box->GetProperty(id, out, boxCode, index) : false;
}

YbxMetadata* YbvCreateMakerMetadata(const uint8_t* payload, uint32_t size, bool rawMovie) {
  bool ok = false;
  std::unique_ptr<YbxMetadata> metadata;
  if (rawMovie) {
    metadata = std::make_unique<YbvMetadata>(payload, size, &ok);
  } else {
    metadata = std::make_unique<VppMetadata>(payload, size, &ok);
  }
  // On failure the unique_ptr destroys the object as the function returns.
  return ok ? metadata.release() : nullptr;
}
