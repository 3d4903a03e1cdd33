// The property rule table: for each property identifier the program that
// composes its value block, either from a list of metadata paths or through
// a handler.
#include <iterator>

#include "libs/metarules/AfPoints.h"
#include "libs/metarules/PolicyRules.h"
#include "libs/metarules/PropertyHandlers.h"
#include "libs/metarules/ValueTypes.h"
#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {

namespace t = mxkplug;

// ---- the path handlers ----

Result CopyPathValue(t::MetadataStore*, std::uint32_t phase, t::PropertyItem*, t::ValueBuffer* buffer) {
    // The phase is checked before the buffer because a phase 4 call brings a null block and
    // buffer. With the order reversed, a delete would fail with a null-pointer result instead of
    // answering 0. Set and delete are accepted as no-ops, and a phase value outside 1, 2 and 4
    // gives kBadPhase. A combined value such as 3 is refused too, since the tests compare whole
    // values and not bits.
    if (phase != kPhaseGet)
        return phase == kPhaseSet || phase == kPhaseDelete ? 0 : kBadPhase;
    // Only a get needs the buffer, so null is an error from here on. The store and the block are
    // unnamed parameters and play no part.
    if (!buffer)
        return ipCOMNs::kNullPointer;
    // The type comes from the value itself and not from the entry's mask, which a handler does not
    // receive. One handler can thus serve sources of different types.
    std::uint32_t type = 0;
    // Failure is told by the sign: codes of the form 0x80… are negative once cast to Result, while
    // kHandled (0x4020C004) and kNotHandled stay positive. Testing for non-zero instead would turn
    // such positive results into failures.
    if (const Result r = buffer->GetType(&type); r < 0)
        return r;
    // The array flag is kept apart from the element type, because an array and a single value of
    // one type need different getters.
    const bool array = (type & t::kTypeArray) != 0;
    std::uint32_t n = 0;
    // Only the low byte chooses the case, so flag bits above it do not hide the element type. The
    // getters' outputs are dropped on purpose: only their status matters, and the value itself
    // stays in the buffer for the caller.
    switch (type & 0xFF) {
    case t::kTypeText: {
        if (array) {
            const char16_t* const* texts = nullptr;
            return buffer->GetTextArray(&texts, &n);
        }
        // The single-text getter's status is the answer. The text pointer is a local that is
        // neither kept nor released here.
        const char16_t* text = nullptr;
        return buffer->GetText(&text);
    }
    // This v is declared twice, once as a pointer inside the array branch and once as a word after
    // it. The scopes do not overlap, so neither hides the other.
    case t::kTypeUInt16: {
        if (array) {
            const std::uint16_t* v = nullptr;
            return buffer->GetUInt16Array(&v, &n);
        }
        std::uint16_t v = 0;
        return buffer->GetUInt16(&v);
    }
    // Bytes have no array branch, because GetData hands back a pointer together with a count and
    // so covers a block of any length.
    case t::kTypeByte: {
        const std::uint8_t* bytes = nullptr;
        return buffer->GetData(&bytes, &n);
    }
    // Types without a case pass with 0 and no trial read. The 32-bit sources further down, such as
    // the one in kRawProcessing, rely on this: returning an error here would reject their values.
    default:
        return 0;
    }
}

// Unlike CopyPathValue, this handler changes the value: it reads the word and writes the flag back
// into the same buffer, so whoever uses the buffer afterwards sees the flag and no longer the
// setting. The guards for phase and null follow the same order, for the same reason.
Result SettingToFlag(t::MetadataStore*, std::uint32_t phase, t::PropertyItem*, t::ValueBuffer* buffer) {
    // Returning early in phases 2 and 4 also means that a set or delete never runs the conversion.
    if (phase != kPhaseGet)
        return phase == kPhaseSet || phase == kPhaseDelete ? 0 : kBadPhase;
    if (!buffer)
        return ipCOMNs::kNullPointer;
    // A failed read returns before the write, so the buffer is left without a made-up flag when
    // the value cannot be read as a 16-bit word.
    std::uint16_t v = 0;
    if (const Result r = buffer->GetUInt16(&v); r < 0)
        return r;
    // Settings 0, 1, 2 and 3 become 0, 0, 1 and 0. The conversion must run once per value: a
    // second pass would read the flag 1 as a setting and turn it into 0. The status of the write
    // is the handler's result.
    return buffer->SetUInt16(v == 2 ? 1 : 0);
}

namespace {

// Type masks of the value entries.
constexpr std::uint32_t kU16 = 0x2;
// Each mask in this group is a single bit, so masks can be combined with | when an entry should
// accept several types. Signed and unsigned 16-bit words have separate bits, and kU16 does not
// cover a signed value.
constexpr std::uint32_t kS16 = 0x20;
constexpr std::uint32_t kU32 = 0x4;
constexpr std::uint32_t kSRational = 0x800;
constexpr std::uint32_t kText = 0x1000;
constexpr std::uint32_t kRaw = 0x2000;
// An array mask is the mask of its element type shifted left by 16 bits: 0x4 becomes 0x40000 here,
// and kRaw's 0x2000 becomes kRawArray's 0x20000000.
constexpr std::uint32_t kU32Array = 0x40000;
constexpr std::uint32_t kRawArray = 0x20000000;

constexpr std::uint32_t kGet = kPhaseGet;
// The phases are separate bits, so this is 1 | 2 | 4 = 7. Programs that carry plain kGet in their
// value entry list reading alone.
constexpr std::uint32_t kGetSetDelete = kPhaseGet | kPhaseSet | kPhaseDelete;

// The added 8 bytes are the presence and length words that precede the payload, so Header(2) gives
// a size of 10 and Header(8) gives 16. Do not take the payload argument for the full record size:
// the HdrRecord program passes 1, although its record is nine 32-bit words long.
constexpr RuleEntry Header(std::uint32_t payload) { return {kEntryHeader, 0, 0, 0, 8 + payload, nullptr, nullptr}; }
// Offset 4 and size 4 name the second word of the block and must agree with records::kLength.
constexpr RuleEntry Length() { return {kEntryLength, 0, 0, 4, 4, nullptr, nullptr}; }
// Offset 8 is the payload start and must agree with records::kPayload. The size stays 0, as the
// entry does not state one. The handler defaults to null for programs that take their value from
// Source entries; handler-driven programs pass one instead.
constexpr RuleEntry Value(std::uint32_t mask, std::uint32_t phases, RuleHandler handler = nullptr) {
    return {kEntryValue, mask, phases, 8, 0, nullptr, handler};
}
// The path handler defaults to CopyPathValue, so a source gives its value unchanged unless another
// handler is named, as kAeLock does. The mask states the type wanted from this path, and in the
// programs below it equals the mask of the value entry.
constexpr RuleEntry Source(std::uint32_t mask, const char16_t* path, RuleHandler handler = CopyPathValue) {
    return {kEntrySource, mask, 0, 0, 0, path, handler};
}
// A status entry carries its kind alone. The programs place it after the value and its sources,
// directly before the end entry.
constexpr RuleEntry Status() { return {kEntryStatus, 0, 0, 0, 0, nullptr, nullptr}; }
// A RuleProgram is a bare pointer and a RuleRow holds no entry count, so this entry is the only
// mark of where a program stops. Leaving it out would let a walk run past the array.
constexpr RuleEntry End() { return {kEntryEnd, 0, 0, 0, 0, nullptr, nullptr}; }

// A program whose value entry's handler does the work.
template <HandlerBody Body, std::uint32_t Payload, std::uint32_t Mask>
constexpr RuleEntry kHandled_[] = {Header(Payload), Length(), Value(Mask, kGet, Handler<Body>), Status(), End()};

// The AF point programs: read, set and deleted through their handlers.
template <RuleHandler H>
constexpr RuleEntry kAfProgram[] = {Header(2), Length(), Value(kU16, kGetSetDelete, H), Status(), End()};

// Programs that copy the first readable of their paths.
constexpr RuleEntry kRawRecord4015[] = {Header(1), Length(), Value(kRawArray, kGetSetDelete),
                                        Source(kRawArray, u"/$(MAKERNOTE)/{ushort=0x4015}"), Status(), End()};
// Source order is priority: the maker-note text is used when it can be read, and the ImageProp
// path serves as the fallback. Swapping the two lines would change the result for images that hold
// both.
constexpr RuleEntry kFirmware[] = {Header(2), Length(), Value(kText, kGet),
                                   Source(kText, u"/$(MAKERNOTE)/{ushort=0x0007}"),
                                   Source(kText, u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x080b}"), Status(), End()};
// The two movie containers come first and the still-image tag last. Tag 0x013b is the TIFF Artist
// tag. The key in the second path is an item name of the metadata list and must keep its exact
// spelling.
constexpr RuleEntry kAuthor[] = {Header(2), Length(), Value(kText, kGet),
                                 Source(kText, u"/moov/udta/auth/Author/"),
                                 Source(kText, u"/moov/meta/ilst['key:com.apple.quicktime.author']"),
                                 Source(kText, u"/$(IFD)/{ushort=0x013b}"), Status(), End()};
constexpr RuleEntry kCopyright[] = {Header(2), Length(), Value(kText, kGet),
                                    Source(kText, u"/moov/udta/cprt/Copyright/"),
                                    Source(kText, u"/moov/meta/ilst['key:com.apple.quicktime.copyright']"),
                                    Source(kText, u"/$(IFD)/{ushort=0x8298}"), Status(), End()};
// The sources run from the specific to the general: 0xa430 is the Exif camera owner name, while
// the last, 0x013b, is the Artist tag that kAuthor reads too. An image with nothing but an artist
// therefore shows the same text as author and as owner.
constexpr RuleEntry kOwner[] = {Header(2), Length(), Value(kText, kGet),
                                Source(kText, u"/ImageProp/DeCamera/{uint=0x0810}"),
                                Source(kText, u"/$(EXIF)/{ushort=0xa430}"),
                                Source(kText, u"/$(MAKERNOTE)/{ushort=0x0009}"),
                                Source(kText, u"/$(IFD)/{ushort=0x013b}"), Status(), End()};
// The number in brackets picks one element of the tag's array. Maker-note tag 0x0001 also feeds
// kMetering with element 17 and kAeLock with element 33, so a wrong index would read another
// setting without a type error.
constexpr RuleEntry kFocusBracketing[] = {Header(2), Length(), Value(kU16, kGet),
                                          Source(kU16, u"/$(MAKERNOTE)/{ushort=0x0001}[50]"), Status(), End()};
// Both sources use index 17, in two different arrays; the ImageProp one has priority.
constexpr RuleEntry kMetering[] = {Header(2), Length(), Value(kU16, kGet),
                                   Source(kU16, u"/ImageProp/DeTovinPrivate/{ushort=0x102d}[17]"),
                                   Source(kU16, u"/$(MAKERNOTE)/{ushort=0x0001}[17]"), Status(), End()};
// The stored word is a setting and not a flag, which is why SettingToFlag replaces the default
// handler. A stored 2 gives 1 and a stored 1 gives 0; with CopyPathValue the raw 2 would reach the
// property.
constexpr RuleEntry kAeLock[] = {Header(2), Length(), Value(kU16, kGet),
                                 Source(kU16, u"/$(MAKERNOTE)/{ushort=0x0001}[33]", SettingToFlag), Status(), End()};
constexpr RuleEntry kVideoLight[] = {Header(2), Length(), Value(kU16, kGet),
                                     Source(kU16, u"/$(MAKERNOTE)/{ushort=0x0093}[27]"), Status(), End()};
// For a 32-bit value three things change together: the payload of 4 and the kU32 mask in both the
// value and the source entry. Changing one alone would make the program disagree with itself about
// the type.
constexpr RuleEntry kRawProcessing[] = {Header(4), Length(), Value(kU32, kGet),
                                        Source(kU32, u"/$(MAKERNOTE)/{ushort=0x4022}[1]"), Status(), End()};
constexpr RuleEntry kFaceLighting[] = {Header(4), Length(), Value(kU32, kGet),
                                       Source(kU32, u"/$(MAKERNOTE)/{ushort=0x4018}[14]"), Status(), End()};
// This value is a 16-bit word, unlike the similar programs around it, so the payload is 2 and both
// masks are kU16.
constexpr RuleEntry kRelighting[] = {Header(2), Length(), Value(kU16, kGet),
                                     Source(kU16, u"/$(MAKERNOTE)/{ushort=0x4050}[1]"), Status(), End()};
constexpr RuleEntry kResize[] = {Header(4), Length(), Value(kU32, kGet),
                                 Source(kU32, u"/$(MAKERNOTE)/{ushort=0x4023}[1]"), Status(), End()};
constexpr RuleEntry kCropping[] = {Header(4), Length(), Value(kU32, kGet),
                                   Source(kU32, u"/$(MAKERNOTE)/{ushort=0x402b}[1]"), Status(), End()};
// With a single source there is no fallback: an image without this maker-note element has no other
// place for the value to come from.
constexpr RuleEntry kFrameGrab[] = {Header(4), Length(), Value(kU32, kGet),
                                    Source(kU32, u"/$(MAKERNOTE)/{ushort=0x402d}[1]"), Status(), End()};

// Rows of one program each; the model and format keys are 0 (any).
constexpr RuleRow Row(std::uint32_t id, RuleProgram program) { return {id, 0, 0, 0, 0, program}; }

// Rows of one group point to the same program, because the template makes one array per set of
// arguments: 0x40000006 and 0x40000049 both lead to the ShootingModeRecord entries and so to the
// same composed record. The rows are not sorted by identifier (0x8000002C stands before
// 0x40000002), so a binary search over them would fail. Only the three AF point rows and
// 0x80000056 use programs that list set and delete besides get.
constexpr RuleRow kRows[] = {
    Row(0x8000002C, kAfProgram<GuardedAfPointInfo>),
    Row(0x8000002D, kAfProgram<PrimaryAfPoint>),
    Row(0x80000060, kAfProgram<AfPointInfo>),
    Row(0x80000056, kRawRecord4015),
    Row(0x8000000B, kHandled_<CropWords, 4, kU32Array>),
    Row(0x80000030, kHandled_<MovieModeCodeA, 2, kRaw>),
    Row(0x80000031, kHandled_<MovieModeCodeB, 2, kRaw>),
    Row(0x80000049, kHandled_<ExposureStep, 2, kRaw>),
    Row(0x80000036, kHandled_<MakerWord0035, 2, kRaw>),
    Row(0x80000052, kHandled_<BodySerial, 1, kText>),
    Row(0x80000042, kHandled_<RecordingTime, 8, kRaw>),
    Row(0x40000002, kHandled_<ModelName, 2, kText>),
    Row(0x40000003, kFirmware),
    Row(0x40000004, kHandled_<ShootingDateTime, 2, kText>),
    Row(0x40000041, kAuthor),
    Row(0x40000042, kCopyright),
    Row(0x40000005, kOwner),
    // Shooting mode group: mode, ambience, effect, lighting or scene, colour
    // tone of lighting, brightness.
    Row(0x40000006, kHandled_<ShootingModeRecord, 1, kRaw>),
    Row(0x40000049, kHandled_<ShootingModeRecord, 1, kRaw>),
    Row(0x4000004A, kHandled_<ShootingModeRecord, 1, kRaw>),
    Row(0x40000048, kHandled_<ShootingModeRecord, 1, kRaw>),
    Row(0x40000058, kHandled_<ShootingModeRecord, 1, kRaw>),
    Row(0x40000172, kHandled_<ShootingModeRecord, 1, kRaw>),
    Row(0x4000017C, kHandled_<ShootingModeRecord, 1, kRaw>),
    Row(0x4000017B, kHandled_<PanningValue, 1, kRaw>),
    Row(0x40000184, kHandled_<HdrPqValue, 4, kRaw>),
    // HDR group: HDR shooting, dynamic range, effect, image align, ghost
    // correction.
    Row(0x40000160, kHandled_<HdrRecord, 1, kRaw>),
    Row(0x40000161, kHandled_<HdrRecord, 1, kRaw>),
    Row(0x40000162, kHandled_<HdrRecord, 1, kRaw>),
    Row(0x40000163, kHandled_<HdrRecord, 1, kRaw>),
    Row(0x40000196, kHandled_<HdrRecord, 1, kRaw>),
    Row(0x40000192, kHandled_<HdrLimitValue, 4, kRaw>),
    // Multiple exposure group.
    Row(0x4000004B, kHandled_<MultiExposureRecord, 1, kRaw>),
    Row(0x4000004C, kHandled_<MultiExposureRecord, 1, kRaw>),
    Row(0x40000164, kHandled_<MultiExposureRecord, 1, kRaw>),
    Row(0x4000017F, kFocusBracketing),
    Row(0x40000197, kHandled_<MakerSlong4053Element4, 4, kU32>),
    Row(0x40000198, kHandled_<MakerSlong4053Element6, 4, kU32>),
    Row(0x400001A5, kHandled_<MakerShort4060, 2, kU16>),
    Row(0x4000019C, kHandled_<MakerShort405D, 2, kU16>),
    Row(0x40000009, kHandled_<ShutterSpeed, 1, kRaw>),
    Row(0x4000000A, kHandled_<ApertureValue, 1, kRaw>),
    Row(0x4000000B, kMetering),
    Row(0x4000003A, kAeLock),
    Row(0x4000000C, kHandled_<ExposureCompensation, 8, kSRational>),
    Row(0x40000055, kHandled_<BracketingAmount, 8, kSRational>),
    Row(0x40000045, kHandled_<AeMicroAdjust, 8, kSRational>),
    Row(0x40000035, kHandled_<DigitalExposureComp, 1, kRaw>),
    Row(0x400001AA, kHandled_<NdFilter, 2, kU16>),
    // ISO group: ISO speed, auto ISO, ISO bracketing.
    Row(0x4000000D, kHandled_<IsoRecord, 1, kRaw>),
    Row(0x4000000E, kHandled_<IsoRecord, 1, kRaw>),
    Row(0x4000002F, kHandled_<IsoRecord, 1, kRaw>),
    Row(0x4000000F, kHandled_<LensRecord, 1, kRaw>),
    Row(0x40000011, kHandled_<FocalLength, 8, kSRational>),
    Row(0x400001A0, kHandled_<MakerLong405E, 4, kSRational>),
    Row(0x400001A6, kHandled_<MakerShort0001e61, 2, kSRational>),
    Row(0x4000019B, kHandled_<DigitalTeleConverter, 2, kSRational>),
    Row(0x40000014, kHandled_<ImageSizeRecord, 4, kRaw>),
    Row(0x4000004D, kHandled_<AspectRecord, 1, kRaw>),
    Row(0x40000018, kHandled_<ImageQuality, 1, kRaw>),
    // Movie group: movie, compression format, movie exposure, movie quality,
    // frame rate, recording time, movie continuous AF, open gate.
    Row(0x40000015, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x40000171, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x40000054, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x40000165, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x40000017, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x40000016, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x4000016A, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x400001AD, kHandled_<MovieRecord, 1, kRaw>),
    Row(0x4000019D, kHandled_<CustomPicture, 1, kU16>),
    // Log-gamma group: log gamma, sharpness, saturation, hue, colour matrix.
    Row(0x4000016C, kHandled_<LogGammaRecord, 1, kRaw>),
    Row(0x4000016D, kHandled_<LogGammaRecord, 1, kRaw>),
    Row(0x4000016E, kHandled_<LogGammaRecord, 1, kRaw>),
    Row(0x4000016F, kHandled_<LogGammaRecord, 1, kRaw>),
    Row(0x4000017D, kHandled_<LogGammaRecord, 1, kRaw>),
    Row(0x40000170, kHandled_<MovieSplitFlag, 1, kRaw>),
    // Flash group: flash, type, metering, balance, continuous control,
    // exposure compensation, red-eye reduction, curtain sync, FE lock, FE
    // micro-adjustment.
    Row(0x40000019, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x4000001A, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x40000059, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x40000181, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x40000182, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x4000001B, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x4000001D, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x4000001C, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x4000003B, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x40000046, kHandled_<FlashRecord, 1, kRaw>),
    Row(0x40000060, kVideoLight),
    // White balance group: mode, compensation, bracketing.
    Row(0x4000001E, kHandled_<WhiteBalanceRecord, 1, kRaw>),
    Row(0x40000033, kHandled_<WhiteBalanceRecord, 1, kRaw>),
    Row(0x40000030, kHandled_<WhiteBalanceRecord, 1, kRaw>),
    // AF group: AF mode, configuration, tracking sensitivity, acceleration
    // tracking, point switching, case characteristics, people priority,
    // subject to detect, subject switching, subject tracking, eye detection,
    // action priority, sport events, area mode, active points, continuous AF,
    // AF micro-adjustment.
    Row(0x4000001F, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000166, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000167, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000168, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000169, kHandled_<AfRecord, 1, kRaw>),
    Row(0x400001A8, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000185, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000187, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000186, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000194, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000199, kHandled_<AfRecord, 1, kRaw>),
    Row(0x400001A1, kHandled_<AfRecord, 1, kRaw>),
    Row(0x400001A2, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000047, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000056, kHandled_<AfRecord, 1, kRaw>),
    Row(0x4000016B, kHandled_<AfRecord, 1, kRaw>),
    Row(0x40000038, kHandled_<AfRecord, 1, kRaw>),
    // Parameter settings group and its nine items.
    Row(0x40000021, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000010, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000011, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000012, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000013, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000014, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000015, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000018, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000016, kHandled_<ParameterRecord, 1, kRaw>),
    Row(0x24000017, kHandled_<ParameterRecord, 1, kRaw>),
    // Picture preset group and its seven items.
    Row(0x40000020, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x24000020, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x24000021, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x24000022, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x24000023, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x24000024, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x24000025, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x24000026, kHandled_<PicturePresetRecord, 1, kRaw>),
    Row(0x400001AB, kHandled_<ColourFilter, 2, kRaw>),
    Row(0x4000017E, kHandled_<StyleSettings, 1, kRaw>),
    Row(0x40000183, kHandled_<Clarity, 2, kS16>),
    Row(0x40000026, kHandled_<ColourSpaceRecord, 1, kRaw>),
    // Colour matrix group and its four items.
    Row(0x40000031, kHandled_<ColourMatrixRecord, 1, kRaw>),
    Row(0x24000030, kHandled_<ColourMatrixRecord, 1, kRaw>),
    Row(0x24000031, kHandled_<ColourMatrixRecord, 1, kRaw>),
    Row(0x24000032, kHandled_<ColourMatrixRecord, 1, kRaw>),
    Row(0x24000033, kHandled_<ColourMatrixRecord, 1, kRaw>),
    // Noise reduction group: noise reduction, long exposure, high ISO, neural network.
    Row(0x40000027, kHandled_<NoiseReductionRecord, 1, kRaw>),
    Row(0x24000040, kHandled_<NoiseReductionRecord, 1, kRaw>),
    Row(0x24000041, kHandled_<NoiseReductionRecord, 1, kRaw>),
    Row(0x24000042, kHandled_<NoiseReductionRecord, 1, kRaw>),
    Row(0x24000043, kHandled_<NoiseReductionRecord, 1, kRaw>),
    Row(0x4000003C, kHandled_<HighlightPriority, 1, kRaw>),
    Row(0x4000003F, kHandled_<BrightnessOptimiser, 1, kRaw>),
    Row(0x40000177, kHandled_<AntiFlicker, 1, kRaw>),
    Row(0x40000193, kHandled_<HfAntiFlicker, 1, kRaw>),
    // Lens correction group: peripheral illumination, chromatic aberration,
    // distortion, focus breathing, diffraction, lens optimiser.
    Row(0x40000040, kHandled_<LensCorrectionRecord, 1, kRaw>),
    Row(0x4000004E, kHandled_<LensCorrectionRecord, 1, kRaw>),
    Row(0x4000004F, kHandled_<LensCorrectionRecord, 1, kRaw>),
    Row(0x4000019A, kHandled_<LensCorrectionRecord, 1, kRaw>),
    Row(0x40000178, kHandled_<LensCorrectionRecord, 1, kRaw>),
    Row(0x40000179, kHandled_<LensCorrectionRecord, 1, kRaw>),
    // Creative filter group.
    Row(0x40000050, kHandled_<CreativeFilterRecord, 1, kRaw>),
    Row(0x24000050, kHandled_<CreativeFilterRecord, 1, kRaw>),
    Row(0x24000051, kHandled_<CreativeFilterRecord, 1, kRaw>),
    Row(0x40000190, kHandled_<BackgroundClarity, 2, kU16>),
    Row(0x40000191, kHandled_<SoftFocusAmount, 1, kRaw>),
    Row(0x40000043, kHandled_<DustRemovalRecord, 1, kRaw>),
    Row(0x4000002B, kHandled_<CustomFunctionRecord, 1, kRaw>),
    Row(0x40000029, kHandled_<DriveMode, 1, kRaw>),
    Row(0x40000180, kHandled_<DriveImageCount, 1, kRaw>),
    Row(0x40000044, kHandled_<LiveViewShooting, 1, kRaw>),
    Row(0x400001A9, kHandled_<SubjectTrackingIs, 1, kRaw>),
    Row(0x40000052, kRawProcessing),
    Row(0x40000188, kFaceLighting),
    Row(0x40000189, kRelighting),
    Row(0x40000053, kResize),
    Row(0x40000173, kCropping),
    Row(0x4000017A, kFrameGrab),
    // Location group and its six items.
    Row(0x40000039, kHandled_<LocationRecord, 1, kRaw>),
    Row(0x24000060, kHandled_<LocationRecord, 1, kRaw>),
    Row(0x24000061, kHandled_<LocationRecord, 1, kRaw>),
    Row(0x24000062, kHandled_<LocationRecord, 1, kRaw>),
    Row(0x24000063, kHandled_<LocationRecord, 1, kRaw>),
    Row(0x24000064, kHandled_<LocationRecord, 1, kRaw>),
    Row(0x24000065, kHandled_<LocationRecord, 1, kRaw>),
    Row(0x4000002A, kHandled_<BodyNumberRecord, 1, kRaw>),
};

}  // namespace

// kRows has internal linkage, so other source files reach the rows through this pointer. The
// extern declaration in the header gives the constant external linkage; without it, a const at
// namespace scope would be private to this file.
const RuleRow* const kPropertyRuleTable = kRows;
// The rows have no end marker, so a reader needs this count to stop. Taking it from the array
// keeps the two in step when rows are added or removed.
const std::uint32_t kPropertyRuleTableRows = static_cast<std::uint32_t>(std::size(kRows));
// A row lost or added by accident stops the build here. After an intended change to the table,
// update the number as well.
static_assert(std::size(kRows) == 173);

// The list has one entry because the table serves every model and format. A mask of 0 leaves no
// key bits to compare, and the value 0 fits that. The end row has the same zero masks and would
// match too, so its null table is what tells it apart, and it must stay last: a row placed behind
// it would not be reached.
const TableListRow* ShippedTableList() {
    // One row that matches any keys, then the end row.
    static const TableListRow list[] = {
        {0, 0, 0, 0, kPropertyRuleTable, kPropertyRuleTableRows},
        {0, 0, 0, 0, nullptr, 0},
    };
    // The array is a function-local static: it is set up once, on the first call at the latest,
    // and lives until the program ends. Callers may keep the pointer and must not free it.
    return list;
}

}  // namespace metarules
