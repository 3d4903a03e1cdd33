#pragma once
// The metadata parser of one image file: typed reads by metadata path,
// numbered records of the metadata core and the list of its top-level
// metadata entries. Made by PNXMXKManagerDLL::CreateParser; the caller
// deletes it. One thread at a time per parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hlx_export.h"

struct LensMetadataRecord;

// One entry of the metadata core's list: its code and its three texts in the
// core's order (name, display value, path).
struct PNXMXKMetadataRecord {
    std::uint32_t code = 0;
    std::u16string text1;
    std::u16string text2;
    std::u16string text3;
};

class HLX_EXPORT PNXMXKParser {
public:
    virtual ~PNXMXKParser();
    virtual bool GetRecords(std::vector<PNXMXKMetadataRecord>& records) = 0;
    virtual std::size_t GetRecordCount() = 0;
    // The record's code and its display text (valid while the parser lives).
    virtual bool GetRecordAt(std::size_t index, std::uint32_t& code, const char16_t*& text) = 0;
    virtual bool GetTextA(const char16_t* path, char* buffer, std::size_t size) = 0;
    virtual bool GetTextW(const char16_t* path, char16_t* buffer, std::size_t size) = 0;
    virtual bool ReadU32(const char16_t* path, std::uint32_t& value) = 0;
    virtual bool ReadU16(const char16_t* path, std::uint16_t& value) = 0;
    virtual bool ReadU32Array(const char16_t* path, std::vector<std::uint32_t>& values) = 0;
    virtual bool ReadU16Array(const char16_t* path, std::vector<std::uint16_t>& values) = 0;
    virtual bool ReadByteArray(const char16_t* path, std::vector<std::uint8_t>& bytes) = 0;
    virtual bool GetRecordData(std::uint32_t number, std::vector<std::uint8_t>& bytes) = 0;
    virtual bool HasMakerNote() = 0;

    // Reads the stereo lens calibration from the maker notes into the record
    // (which may be null); with check, the data must pass the range checks.
    bool ReadGorvinLensMetadata(bool check, LensMetadataRecord* record);
};
