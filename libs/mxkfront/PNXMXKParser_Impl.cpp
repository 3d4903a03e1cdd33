/*
 * Reads typed values, raw records and an entry list from one image or movie file through a core
 * library's objects, and hands them out as plain C++ types with a bool for success. CreateParser
 * fixes the order: construct, Open, then LoadMetadataRecords; the later reads need the reader that
 * Open stores. The entry list is copied once into records_, while reads by path ask the core each
 * time through ReadTyped, which refuses a value of a type the caller did not expect. Core calls
 * that return a status use 0 for success. The free functions at the end take the image size and
 * the colour space out of raw records by byte offset.
 */
#include "libs/mxkfront/PNXMXKParser_Impl.h"

#include <cstring>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/text/Text.h"

using hlx::mxkfront::CoreObject;
using hlx::mxkfront::FactoryRef;

// The destructor is virtual, so deleting the base pointer that CreateParser returns also runs the
// derived destructor and its releases.
PNXMXKParser::~PNXMXKParser() = default;

namespace {

// The record numbers of the core this library reads.
constexpr std::uint32_t kMainImageRecord = 0x80000005;
constexpr std::uint32_t kColorSpaceRecord = 0x80000013;

// Copy with the rules of the safe string copy: size 0 fails without writing,
// a size of 2^31 or more fails after writing an empty text, a text that does
// not fit is cut to size - 1 and fails.
template <class Char>
bool SafeCopy(Char* buffer, std::size_t size, const std::basic_string<Char>& text) {
    if (!buffer || size == 0)
        return false;
    if (size >= 0x80000000u) {
        buffer[0] = 0;
        return false;
    }
    // size is at least 1 here, so size - 1 cannot wrap. "Tovin" with size 4 gives min(5, 3) = 3:
    // "Tov" is written and the result is false; size 6 takes all five characters and the zero.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n * sizeof(Char));
    buffer[n] = 0;
    return n == text.size();
}

}  // namespace

// Takes a reference of its own on the factory, paired with the release in the destructor, so the
// parser does not depend on how long the caller keeps its reference. The factory must not be null.
PNXMXKParser_Impl::PNXMXKParser_Impl(std::u16string path, MXKFactory* factory) : path_(std::move(path)), factory_(factory) {
    factory_->AddRef();
}

PNXMXKParser_Impl::~PNXMXKParser_Impl() {
    // The reader goes before the factory that opened it.
    ReleaseInterfacePointer(&reader_);
    ReleaseInterfacePointer(&factory_);
}

bool PNXMXKParser_Impl::Open() {
    return factory_->OpenMetadataReader(path_.c_str(), nullptr, &reader_) == 0 && reader_;
}

// Appends one record for the entry even when some of its texts cannot be read; those texts stay
// empty.
void PNXMXKParser_Impl::AddRecord(MXKMetadataEntry* entry) {
    PNXMXKMetadataRecord record;
    record.code = entry->GetCode();
    std::u16string* texts[3] = {&record.text1, &record.text2, &record.text3};
    std::int32_t (MXKMetadataEntry::*getters[3])(MXKValue*) = {&MXKMetadataEntry::GetText1, &MXKMetadataEntry::GetText2,
                                                              &MXKMetadataEntry::GetText3};
    for (int i = 0; i < 3; ++i) {
        // A fresh value for each text, so nothing read for the previous one can be taken for this
        // one.
        CoreObject<MXKValue> value;
        if (factory_->CreateValue(value.slot()) != 0)
            continue;
        if ((entry->*getters[i])(value.get()) != 0)
            continue;
        std::uint16_t type = 0;
        const char16_t* text = nullptr;
        // Copies the characters into the record while the value that supplied them is still held.
        if (value->GetType(&type) == 0 && type == kMXKTypeText && value->GetText(&text) == 0 && text)
            *texts[i] = text;
    }
    records_.push_back(std::move(record));
}

// Reports no failure: if the list cannot be read, records_ stays empty, reads by path still work
// and GetRecords answers false.
void PNXMXKParser_Impl::LoadMetadataRecords() {
    CoreObject<MXKValue> list;
    if (factory_->CreateValue(list.slot()) != 0 || reader_->Enumerate(list.get(), 0) != 0)
        return;
    MXKUnknown* const* entries = nullptr;
    std::uint32_t count = 0;
    if (list->GetEntries(&entries, &count) != 0 || !entries)
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!entries[i])
            continue;
        CoreObject<MXKMetadataEntry> entry;
        if (entries[i]->QueryInterface(kMXKMetadataEntryIid, entry.voidSlot()) != 0 || !entry.get())
            continue;
        if (!entry->IsItem())
            continue;
        // The parent goes in before its children, so the list keeps the core's order. Only one
        // level is followed; children of a child are not visited.
        AddRecord(entry.get());
        if (!entry->HasChildren())
            continue;
        const std::uint32_t children = entry->GetChildCount();
        for (std::uint32_t c = 0; c < children; ++c) {
            CoreObject<MXKMetadataEntry> child;
            if (entry->GetChild(c, child.slot()) == 0 && child.get())
                AddRecord(child.get());
        }
    }
}

// The caller owns the value, so pointers it then gets from it can be used while it holds that
// value. Types must match exactly: a 16-bit number is not widened for a caller that expects 32
// bits.
bool PNXMXKParser_Impl::ReadTyped(const char16_t* path, std::uint16_t expected, CoreObject<MXKValue>& value) {
    if (!path)
        return false;
    if (factory_->CreateValue(value.slot()) != 0 || !value.get())
        return false;
    if (reader_->GetValue(path, value.get()) != 0)
        return false;
    std::uint16_t type = 0;
    return value->GetType(&type) == 0 && type == expected;
}

bool PNXMXKParser_Impl::GetRecords(std::vector<PNXMXKMetadataRecord>& records) {
    try {
        // The caller's vector is replaced even when the list is empty; only the return value tells
        // the two results apart.
        if (&records != &records_)
            records = records_;
        return !records_.empty();
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

std::size_t PNXMXKParser_Impl::GetRecordCount() { return records_.size(); }

// The text is the record's second one and points into records_, so it must not be used after the
// parser is deleted.
bool PNXMXKParser_Impl::GetRecordAt(std::size_t index, std::uint32_t& code, const char16_t*& text) {
    if (index >= records_.size())
        return false;
    code = records_[index].code;
    text = records_[index].text2.c_str();
    return true;
}

bool PNXMXKParser_Impl::GetStringW(const char16_t* path, std::u16string& text) {
    try {
        CoreObject<MXKValue> value;
        const char16_t* p = nullptr;
        if (!ReadTyped(path, kMXKTypeText, value) || value->GetText(&p) != 0 || !p)
            return false;
        text = p;
        return true;
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::GetStringA(const char16_t* path, std::string& text) {
    try {
        std::u16string wide;
        if (!GetStringW(path, wide))
            return false;
        // Converted into a 128-byte buffer: 127 bytes and the terminator.
        std::string narrow = hlx::text::Utf16ToUtf8(wide);
        // The limit counts UTF-8 bytes, not characters: 64 characters of two bytes each make 128
        // and fail.
        if (narrow.size() > 127)
            return false;
        text = std::move(narrow);
        return true;
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::GetTextA(const char16_t* path, char* buffer, std::size_t size) {
    try {
        std::string text;
        // A text over the 127-byte limit fails here with the buffer untouched; SafeCopy cuts only
        // texts that passed it.
        if (!GetStringA(path, text))
            return false;
        return SafeCopy(buffer, size, text);
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::GetTextW(const char16_t* path, char16_t* buffer, std::size_t size) {
    try {
        std::u16string text;
        if (!GetStringW(path, text))
            return false;
        return SafeCopy(buffer, size, text);
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::ReadU32(const char16_t* path, std::uint32_t& value) {
    CoreObject<MXKValue> v;
    std::uint32_t n = 0;
    // Reads into a local first, so the caller's value keeps its content on failure.
    if (!ReadTyped(path, kMXKTypeU32, v) || v->GetU32(&n) != 0)
        return false;
    value = n;
    return true;
}

bool PNXMXKParser_Impl::ReadU16(const char16_t* path, std::uint16_t& value) {
    CoreObject<MXKValue> v;
    std::uint16_t n = 0;
    if (!ReadTyped(path, kMXKTypeU16, v) || v->GetU16(&n) != 0)
        return false;
    value = n;
    return true;
}

bool PNXMXKParser_Impl::ReadU32Array(const char16_t* path, std::vector<std::uint32_t>& values) {
    try {
        CoreObject<MXKValue> v;
        const std::uint32_t* p = nullptr;
        std::uint32_t count = 0;
        // A null pointer with count 0 is an empty array and succeeds; null with a count above 0
        // fails.
        if (!ReadTyped(path, kMXKTypeU32Array, v) || v->GetU32Array(&p, &count) != 0 || (!p && count))
            return false;
        values.assign(p, p + count);
        return true;
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::ReadU16Array(const char16_t* path, std::vector<std::uint16_t>& values) {
    try {
        CoreObject<MXKValue> v;
        const std::uint16_t* p = nullptr;
        std::uint32_t count = 0;
        if (!ReadTyped(path, kMXKTypeU16Array, v) || v->GetU16Array(&p, &count) != 0 || (!p && count))
            return false;
        values.assign(p, p + count);
        return true;
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::ReadByteArray(const char16_t* path, std::vector<std::uint8_t>& bytes) {
    try {
        CoreObject<MXKValue> v;
        std::uint32_t info = 0;
        const std::uint8_t* p = nullptr;
        std::uint32_t count = 0;
        if (!ReadTyped(path, kMXKTypeByteArray, v) || v->GetArrayInfo(&info) != 0 || v->GetByteArray(&p, &count) != 0 ||
            (!p && count))
            return false;
        bytes.assign(p, p + count);
        return true;
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::GetRecordData(std::uint32_t number, std::vector<std::uint8_t>& bytes) {
    try {
        CoreObject<MXKValue> v;
        // Raw records need a value made by CreateRecordValue, not by the CreateValue used for
        // paths.
        if (factory_->CreateRecordValue(v.slot()) != 0 || !v.get())
            return false;
        if (reader_->GetRecord(number, v.get()) != 0)
            return false;
        const std::uint32_t size = v->GetRecordSize();
        const std::uint8_t* p = nullptr;
        std::uint64_t count = 0;
        // size decides how much is copied and count how much is there. With size 12, a count of 16
        // copies 12 bytes, while a count of 10 fails, as the copy would run past the end.
        if (size == 0 || v->GetRecordBytes(&p, &count) != 0 || !p || count < size)
            return false;
        bytes.assign(p, p + size);
        return true;
    } catch (...) {
        return false;  // no exception leaves the library
    }
}

bool PNXMXKParser_Impl::HasMakerNote() {
    CoreObject<MXKValue> v;
    if (factory_->CreateValue(v.slot()) != 0 || !v.get())
        return false;
    // 0x927C is the Exif MakerNote tag. Only its presence matters, so the type is not checked.
    return reader_->GetValue(u"$(EXIF)/{ushort=0x927C}", v.get()) == 0;
}

namespace PNXMXKManagerDLL {

PNXMXKParser* CreateParser(const char16_t* path) {
    try {
        FactoryRef factory;
        if (!factory || !path)
            return nullptr;
        auto* parser = new PNXMXKParser_Impl(path, factory.get());
        // Deleting the parser after a failed Open also gives back its factory reference.
        if (!parser->Open()) {
            delete parser;
            return nullptr;
        }
        parser->LoadMetadataRecords();
        return parser;
    } catch (...) {
        return nullptr;
    }
}

bool GetMainImageSize(PNXMXKParser* parser, std::uint32_t& width, std::uint32_t& height) {
    std::vector<std::uint8_t> rec;
    try {
        // 12 bytes are needed because the two 16-bit numbers sit at offsets 8 and 10. Width and
        // height are written only after this check.
        if (!parser || !parser->GetRecordData(kMainImageRecord, rec) || rec.size() < 12)
            return false;
    } catch (...) {
        return false;
    }
    std::uint16_t w, h;
    std::memcpy(&w, rec.data() + 8, 2);
    std::memcpy(&h, rec.data() + 10, 2);
    width = w;
    height = h;
    return true;
}

bool GetColorspaceEx(PNXMXKParser* parser, std::uint16_t& colorspace) {
    std::vector<std::uint8_t> rec;
    bool read = false;
    try {
        read = parser && parser->GetRecordData(kColorSpaceRecord, rec) && rec.size() >= 10;
    } catch (...) {
        read = false;
    }
    // A null parser, a missing record and one under 10 bytes all end here with code 1, so the
    // function returns true on every path.
    if (!read) {
        colorspace = 1;
        return true;
    }
    std::memcpy(&colorspace, rec.data() + 8, 2);
    return true;
}

}  // namespace PNXMXKManagerDLL
