#pragma once
// The maker's metadata box (uuid 85c0b687-820f-11e0-8111-f4ce462b6a48): its
// known child boxes kept as host-order copies, the TIFF streams of QMT1 to
// QMT4, and numbered property queries over them.
#include "libs/container/YbxVariant.h"
#include "libs/container/maker/YbvBoxCopy.h"
#include "libs/container/maker/YbvTIFFIDF.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The 16 bytes of the maker's metadata UUID as stored after the box header.
extern const uint8_t kYbvTovinMetadataUuid[16];

// True when bytes start with a uuid box header carrying the maker's UUID
// (24 bytes at least); *isUuid tells whether the bytes are a uuid box at all.
bool YbvIsTovinMetadataUuidBox(const uint8_t* bytes, uint32_t length, bool* isUuid);

class YbvTovinMetadataBox {
 public:
  // Parses the payload; the result goes to *ok when given.
  YbvTovinMetadataBox(const uint8_t* payload, uint32_t length, bool* ok = nullptr);
  virtual ~YbvTovinMetadataBox();
  YbvTovinMetadataBox(const YbvTovinMetadataBox&) = delete;
  YbvTovinMetadataBox& operator=(const YbvTovinMetadataBox&) = delete;

  virtual bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index);
  virtual bool ParseQXTP(const uint8_t* box, uint32_t length);
  virtual bool ParseQZOP(const uint8_t* box, uint32_t length);
  virtual bool ParseQMT(uint32_t code, const uint8_t* box, uint32_t length);
  virtual bool Parse(const uint8_t* bytes, uint32_t length);

 private:
  bool CopyQTBO(const uint8_t* box, uint32_t length);
  bool AnswerTable(uint32_t id, YbxVAR& out, uint32_t filter, uint32_t index) const;

  ybv::BoxCopy QZCV_, QXTP_T_, QXDT_T_, QTBO_T_, QZMI_T_, THMB_T_, QZFB_T_, QZOK_T_, QZCM_T_, QZID_T_;
  std::map<uint32_t, std::vector<uint8_t>> rawQMT_;
  std::map<uint32_t, std::shared_ptr<YbvQMTBox>> qmt_;
};
