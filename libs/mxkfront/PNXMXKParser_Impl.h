#pragma once
// The parser over one file: a metadata reader of the core, kept for the
// parser's life, and the core's entry list read once at creation.
#include <string>
#include <vector>

#include "libs/mxkfront/MXKBinding.h"
#include "libs/mxkfront/PNXMXKParser.h"

class PNXMXKParser_Impl final : public PNXMXKParser {
public:
    PNXMXKParser_Impl(std::u16string path, MXKFactory* factory);
    ~PNXMXKParser_Impl() override;

    // Opens the core's reader over the file; false when it cannot.
    bool Open();
    void LoadMetadataRecords();

    bool GetRecords(std::vector<PNXMXKMetadataRecord>& records) override;
    std::size_t GetRecordCount() override;
    bool GetRecordAt(std::size_t index, std::uint32_t& code, const char16_t*& text) override;
    bool GetTextA(const char16_t* path, char* buffer, std::size_t size) override;
    bool GetTextW(const char16_t* path, char16_t* buffer, std::size_t size) override;
    bool ReadU32(const char16_t* path, std::uint32_t& value) override;
    bool ReadU16(const char16_t* path, std::uint16_t& value) override;
    bool ReadU32Array(const char16_t* path, std::vector<std::uint32_t>& values) override;
    bool ReadU16Array(const char16_t* path, std::vector<std::uint16_t>& values) override;
    bool ReadByteArray(const char16_t* path, std::vector<std::uint8_t>& bytes) override;
    bool GetRecordData(std::uint32_t number, std::vector<std::uint8_t>& bytes) override;
    bool HasMakerNote() override;

    virtual bool GetStringA(const char16_t* path, std::string& text);
    virtual bool GetStringW(const char16_t* path, std::u16string& text);

private:
    void AddRecord(MXKMetadataEntry* entry);
    // Creates a value, reads the path into it and checks its type.
    bool ReadTyped(const char16_t* path, std::uint16_t expected, hlx::mxkfront::CoreObject<MXKValue>& value);

    std::u16string path_;
    MXKFactory* factory_;
    MXKMetadataReader* reader_ = nullptr;
    std::vector<PNXMXKMetadataRecord> records_;
};
