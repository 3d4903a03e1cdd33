// The stereo lens calibration of a file's maker notes, read through a parser.
#include <cstring>
#include <memory>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/mxkfront/StereoLensBlock.h"
#include "libs/mxkfront/LensMetadataRecord.h"

namespace {

// Gathers one lens record from three places in a file: the main image record gives the pixel size,
// four maker note numbers give the AOV size and camera angles, and the lens block gives the
// calibration. ReadGorvinLensMetadata does all the reading on an open parser. The two functions in
// PNXMXKManagerDLL wrap it, one for a yes or no answer and one that opens its own parser for a
// path.
constexpr std::uint32_t kMainImageRecord = 0x80000005;
constexpr const char16_t* kLensBlockPath = u"$(MAKERNOTE)/{ushort=0x4033}";
// Elements 2 to 5 of the lens number list: AOV width, AOV height, camera
// roll, camera psi.
constexpr const char16_t* kLensNumberPaths[4] = {
    u"$(MAKERNOTE)/{ushort=0x4059}[2]", u"$(MAKERNOTE)/{ushort=0x4059}[3]",
    u"$(MAKERNOTE)/{ushort=0x4059}[4]", u"$(MAKERNOTE)/{ushort=0x4059}[5]"};

}  // namespace

// The record is cleared first and filled only after the last test, so a false return leaves it
// zeroed. It may be null when only the verdict matters.
bool PNXMXKParser::ReadGorvinLensMetadata(bool check, LensMetadataRecord* record) {
    try {
        if (record)
            std::memset(static_cast<void*>(record), 0, sizeof *record);
        std::vector<std::uint8_t> info;
        // The copies below reach byte 12: presence flag at 0 to 3, width at 8 to 9, height at 10
        // to 11.
        if (!GetRecordData(kMainImageRecord, info) || info.size() < 12)
            return false;
        std::uint32_t present;
        std::uint16_t width, height;
        std::memcpy(&present, info.data(), 4);
        std::memcpy(&width, info.data() + 8, 2);
        std::memcpy(&height, info.data() + 10, 2);
        if (present == 0)
            return false;

        std::uint32_t numbers[4] = {0, 0, 0, 0};
        bool numbersRead = true;
        // The read stands left of &&, so a failed element does not stop the later ones from being
        // read.
        for (int i = 0; i < 4; ++i)
            numbersRead = ReadU32(kLensNumberPaths[i], numbers[i]) && numbersRead;
        // Roll and psi may be zero; a zero AOV side fails the check.
        const bool numbersOk = numbersRead && numbers[0] != 0 && numbers[1] != 0;

        std::vector<std::uint8_t> bytes;
        hlx::mxkfront::StereoLensBlock block{};
        const bool blockRead = ReadByteArray(kLensBlockPath, bytes) &&
                               hlx::mxkfront::DecodeStereoLensBlock(bytes.data(), bytes.size(), block);
        const bool blockOk = blockRead && hlx::mxkfront::StereoLensBlockPassesChecks(block);

        // Without check, missing numbers or a decoded block that fails its checks still give a
        // record.
        if (check && !(numbersOk && blockOk))
            return false;
        // Without a readable block there is no calibration to hand out, with
        // or without checking.
        if (!blockRead)
            return false;
        if (record) {
            record->PIX_input_width = width;
            record->PIX_input_height = height;
            record->AOV_input_width = numbers[0];
            record->AOV_input_height = numbers[1];
            record->camera_roll = numbers[2];
            record->camera_psi = numbers[3];
            hlx::mxkfront::FillFromStereoLensBlock(block, *record);
        }
        return true;
    } catch (...) {
        // An exception may come while the record is half filled, so it is cleared again.
        if (record)
            std::memset(static_cast<void*>(record), 0, sizeof *record);
        return false;
    }
}

namespace PNXMXKManagerDLL {

bool HasGorvinLensMetadata(PNXMXKParser* parser) {
    return parser && parser->ReadGorvinLensMetadata(true, nullptr);
}

bool LoadGorvinLensMetadata(const char16_t* path, bool check, LensMetadataRecord* record) {
    std::unique_ptr<PNXMXKParser> parser(CreateParser(path));
    // This return comes before the record is cleared, so the caller's contents stay as they were.
    if (!parser)
        return false;
    return parser->ReadGorvinLensMetadata(check, record);
}

}  // namespace PNXMXKManagerDLL
