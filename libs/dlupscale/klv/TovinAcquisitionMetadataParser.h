#pragma once
// Parser of the per-frame acquisition metadata: a stream of KLV packets whose
// values are local sets (2-byte tags, 2-byte lengths), wrapped in one of the
// small containers of the movie's timed-metadata samples.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QAM {

// One decoded value. `kind` names the storage in use; 0 is empty.
struct QAMValueRecord {
  int32_t kind = 0;
  // Scalars in host order: kind 1 fills all 16 bytes, kind 15 the first two
  // 32-bit words, kind 28 the first two bytes, the other scalar kinds the
  // first 1, 2 or 4 bytes.
  uint8_t scalar[16] = {};
  std::string text;                                  // kind 21
  std::vector<uint8_t> bytesA;                       // kind 4
  std::vector<uint8_t> bytesB;                       // kind 6
  std::vector<uint16_t> shortsA;                     // kind 8
  std::vector<uint16_t> shortsB;                     // kinds 10, 18 (half floats), 20
  std::vector<uint32_t> longsA;                      // kind 12
  std::vector<uint32_t> longsB;                      // kind 14
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // kind 16
  std::vector<uint32_t> longsC;                      // kind 30
};

class QAMVAR {
 public:
  QAMVAR();
  QAMVAR(const QAMVAR& other);
  QAMVAR& operator=(const QAMVAR& other);
  virtual ~QAMVAR();

  // Frees the arrays and the text; the kind stays for the next fill.
  void ClearValue();
  int32_t GetKind() const { return record_->kind; }
  // Element count of the array kinds (4, 6, 8, 10, 12, 14, 16, 18, 20, 30);
  // throws std::runtime_error "Not Array" for every other kind.
  std::size_t GetArraySize() const;

  // Typed reads; each throws std::runtime_error when the kind differs.
  uint16_t GetUInt16() const;                            // kind 9, "Not UInt16"
  uint32_t GetUInt32() const;                            // kind 13, "Not UInt32"
  const std::vector<uint8_t>& GetUInt8Array() const;     // kind 6, "Not UInt8Array"
  const std::vector<uint16_t>& GetHalfFloatArray() const;  // kind 18, "Not HalfFloatArray"

  const QAMValueRecord& Record() const { return *record_; }
  QAMValueRecord& Record() { return *record_; }

 private:
  std::unique_ptr<QAMValueRecord> record_;
};

struct QAMItem {
  uint32_t set = 0;
  uint16_t tag = 0;
  QAMVAR value;
  std::vector<uint8_t> raw;  // tag, length and value as in the stream
};

// One row of a set's item table.
struct QAMTagEntry {
  uint16_t tag;
  uint32_t kind;
  uint32_t count;
};

// Result codes of the parse operations.
enum : int32_t {
  kQAMParsed = 0,
  kQAMUnknownContainer = -1,
  kQAMRecordNotFound = -2,
  kQAMContainerMalformed = -3,
  kQAMRecordTypeWrong = -4,
  kQAMRecordSizeWrong = -5,
  kQAMStreamTooShort = -6,
  kQAMPacketLengthWrong = -7,
  kQAMUnknownKey = -8,
  kQAMSetRepeated = -9,
  kQAMUserSetTooShort = -10,
  kQAMUserSetWithoutLabel = -11,
  kQAMUnknownUserSet = -12,
  kQAMItemTooLong = -13,
};

class TovinAcquisitionMetadataParser {
 public:
  virtual ~TovinAcquisitionMetadataParser() = default;
  // containerType 1 (type/length records), 2 (size/type records) or 3
  // (fragments). 0 when parsed, else the first failing code.
  virtual int32_t Parse(int32_t containerType, const uint8_t* data, uint64_t size) = 0;
  // One size/type record of type 13 holding the KLV stream.
  virtual int32_t ParseRecord(const uint8_t* data, uint64_t size) = 0;
  // The first item of that set and tag; out untouched when there is none.
  virtual bool GetValue(uint32_t set, uint16_t tag, QAMVAR& out) = 0;
};

class TovinAcquisitionMetadataParserImpl : public TovinAcquisitionMetadataParser {
 public:
  TovinAcquisitionMetadataParserImpl();
  ~TovinAcquisitionMetadataParserImpl() override;

  int32_t Parse(int32_t containerType, const uint8_t* data, uint64_t size) override;
  int32_t ParseRecord(const uint8_t* data, uint64_t size) override;
  bool GetValue(uint32_t set, uint16_t tag, QAMVAR& out) override;

  virtual int32_t ParseKLV(const uint8_t* data, uint64_t size);
  virtual bool GetItems(std::vector<QAMItem>& out);
  virtual bool GetKLVData(std::vector<uint8_t>& out);
  virtual void Clear();
  virtual int32_t ExtractKLV(int32_t containerType, const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);
  virtual int32_t ExtractFromType1(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);
  virtual int32_t ExtractFromType2(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);
  virtual int32_t ExtractFromType3(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);
  virtual int32_t ParseSet1(const uint8_t* value, uint64_t length);
  virtual int32_t ParseSet2(const uint8_t* value, uint64_t length);
  virtual int32_t ParseUserSet(const uint8_t* packet, const uint8_t* value, uint64_t length);
  virtual int32_t ParseSet3(const uint8_t* packet, const uint8_t* value, uint64_t length);
  virtual int32_t ParseSet4(const uint8_t* packet, const uint8_t* value, uint64_t length);
  virtual int32_t ParseSet101(const uint8_t* packet, const uint8_t* value, uint64_t length);
  virtual int32_t ParseSet102(const uint8_t* packet, const uint8_t* value, uint64_t length);
  virtual int32_t ParseLocalSet(const uint8_t* value, uint64_t length, uint32_t set, const QAMTagEntry* table,
                                uint64_t rows, std::vector<QAMItem>& items);

 private:
  bool* FlagOf(uint32_t set);

  std::vector<uint8_t> klvData;
  std::vector<QAMItem> items;
  bool set1Parsed = false;
  bool set2Parsed = false;
  bool set3Parsed = false;
  bool set4Parsed = false;
  bool set101Parsed = false;
  bool set102Parsed = false;
};

// The item tables of the six sets (rows in tag order as listed).
const QAMTagEntry* QAMTableOfSet(uint32_t set, uint64_t* rows);

}  // namespace QAM
