// The GPS Data row: satellite status, UTC date and time, latitude,
// longitude, altitude and geodetic datum as named child displays.
#include "libs/propformat/SettingFormatters.h"

#include "libs/propformat/ItemReads.h"
#include "libs/propformat/SettingMembers.h"
#include "platform/text/Text.h"

namespace propformat::still {
namespace {

using mxkplug::CoreObjectFactory;
using mxkplug::PropertyDisplay;
using mxkplug::PropertyItem;
using namespace reads;
using namespace settings;

// Whether a field of the record counts: recorded, and measured (status 1)
// or measured in part with the field's own presence word set (status 2).
bool FieldPresent(PropertyItem* item, std::uint32_t presenceAt) {
    // A zero word at 8 rules out every field, whatever the status says.
    if (U32(item, 8, 0) == 0)
        return false;
    // The 16-bit status at 12 ends at byte 14. A shorter item has none, and the word at 8 decides
    // alone.
    if (SizeOf(item) < 14)
        return true;
    const std::uint16_t status = U16(item, 12, 0xFFFF);
    const std::uint32_t presence = U32(item, presenceAt, 0);
    // Status 1 ignores the presence word; any status other than 1 and 2 makes the field absent.
    return status == 1 || (status == 2 && presence != 0);
}

// Each child names itself before it looks at the item.
template <class Body>
Result Child(std::uint32_t nameId, std::uint32_t flags, PropertyDisplay* display, CipResourceModule_i* resources,
             Body&& body) {
    // Common frame of the six children. Because the name is set before the body runs, a child
    // keeps it when the body returns early or throws. A CoreFailure from the body becomes the
    // child's result, which FormatComposite does not look at.
    return RunFormatter(kPropFormatFormatterFailed, [&] {
        const std::u16string name = LoadText(resources, nameId);
        if (flags & kWantName)
            Check(display->SetName(name.c_str()));
        body();
    });
}

Result SatelliteStatus(std::uint32_t flags, CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                       CipResourceModule_i* resources) {
    return Child(10404, flags, display, resources, [&] {
        if (!item)
            return;
        const std::uint32_t size = SizeOf(item);
        if (size >= 12 && size < 14)
            U32(item, 8, 0);
        // Without a status the child gets its name only; no validity is written.
        if (size < 14)
            return;
        const std::uint32_t recorded = U32(item, 8, 0);
        bool valid = recorded != 0;
        if (recorded != 0) {
            const std::uint16_t status = U16(item, 12, 0xFFFF);
            // A status of 2 still has its text looked up below, but the child is marked invalid,
            // so FormatComposite does not add it.
            if (status == 0xFFFF || status == 2)
                valid = false;
        }
        const std::u16string text = MapText(kGpsStatusMap, U16(item, 12, 0xFFFF), resources);
        WriteWhenAsked(flags, display, text, valid);
    });
}

Result UtcDateTime(std::uint32_t flags, CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                   CipResourceModule_i* resources) {
    return Child(10403, flags, display, resources, [&] {
        // A missing item leaves just the name, while the position, altitude and datum children
        // also mark themselves invalid.
        if (!item)
            return;
        // 14 is the offset of this field's presence word; the six numbers follow at 18.
        if (SizeOf(item) < 12 || !FieldPresent(item, 14)) {
            FinishDisplay(false, display);
            return;
        }
        // A failed read leaves 0, which the date routine shows as no date.
        std::int32_t v[6] = {};
        // Year, month, day, hour, minute and second are 32-bit numbers at 18, 22, 26, 30, 34 and
        // 38. The results are deliberately left unchecked, so one bad number does not raise a
        // failure.
        for (int i = 0; i < 6; ++i)
            item->GetInt32(18 + 4 * i, &v[i]);
        // The numbers are formatted as stored, with no time zone shift; 32 is the capacity in
        // units, terminator included.
        const std::u16string text = FormatLocalDateTime(v[0], v[1], v[2], v[3], v[4], v[5], 32);
        if (!text.empty())
            Check(display->SetValueText(text.c_str()));
        // Validity follows the field's presence and not the text: a date that was rejected leaves
        // the value text unset.
        FinishDisplay(true, display);
    });
}

// Degrees, minutes and seconds with tenths, a carry of rounded seconds into
// the minutes and of minutes into the degrees.
std::u16string Coordinate(const std::uint32_t* words, const char16_t* letter) {
    // Each pair holds the denominator first and then the numerator. The caller must have checked
    // that words 0, 2 and 4 are not zero, because they are divided by here.
    double n[3], d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = words[2 * i];
        n[i] = words[2 * i + 1];
    }
    // Everything is added up in seconds and split again, so fractional degrees spread into
    // minutes: 711/20 degrees with zero minutes and seconds is 127980 seconds, which prints as 35
    // 33 0.0.
    const double total = n[1] * 60 / d[1] + n[0] * 3600 / d[0] + n[2] / d[2];
    std::int64_t degrees = static_cast<std::int64_t>(total / 3600);
    const double rest = total - double(degrees) * 3600;
    std::int64_t minutes = static_cast<std::int64_t>(rest / 60);
    // Adding 0.05 before cutting to tenths rounds to the nearest tenth: 23.42 gives 234 tenths,
    // 23.4 seconds.
    const std::int64_t tenths = static_cast<std::int64_t>((rest - double(minutes) * 60 + 0.05) / 0.1);
    double seconds = double(tenths) * 0.1;
    // Rounding can reach a full minute: 59.97 seconds become 600 tenths, so 60.0 turns into 0.0
    // and one more minute.
    while (seconds >= 60.0) {
        seconds -= 60.0;
        ++minutes;
    }
    // The same carry one step up: 59 minutes plus that one become 0 minutes and one more degree.
    if (minutes >= 60) {
        degrees += minutes / 60;
        minutes %= 60;
    }
    return Widen(hlx::text::Format("%02lld %02lld %.1f ", static_cast<long long>(degrees),
                                   static_cast<long long>(minutes), seconds)) +
           letter;
}

template <bool Latitude>
Result Position(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item, PropertyDisplay* display,
                CipResourceModule_i* resources) {
    // Start of the field's block. The reference follows 4 bytes later and the rationals 6 bytes
    // later: 50 and 52 for latitude, 80 and 82 for longitude.
    constexpr std::uint32_t kPresence = Latitude ? 46 : 76;
    return Child(Latitude ? 10164 : 10165, flags, display, resources, [&] {
        if (!item) {
            FinishDisplay(false, display);
            return;
        }
        std::u16string text;
        bool valid = false;
        if (SizeOf(item) >= 12 && FieldPresent(item, kPresence)) {
            // Set before the value is read: a present field without usable numbers stays valid
            // with an empty text.
            valid = true;
            const std::uint16_t ref = U16(item, kPresence + 4, 0xFFFF);
            Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
            Check(item->ReadArray(kPresence + 6, mxkplug::kTypeArray | mxkplug::kTypeSRational, 4, buffer.get()));
            // Initialised so that a getter that fails without writing leaves a null pointer, which
            // the test below turns into no text.
            const std::uint32_t* words = nullptr;
            std::uint32_t count = 0;
            buffer->GetSRationalArray(&words, &count);
            // Guards the divisions in Coordinate: three pairs must be there, each with a nonzero
            // denominator.
            if (ref != 0xFFFF && words && count >= 3 && words[0] != 0 && words[2] != 0 && words[4] != 0) {
                // 0 and 1 select the letter. Any other reference except 0xFFFF still shows the
                // numbers, with no letter after them.
                const char16_t* letter = Latitude ? (ref == 0 ? u"N" : ref == 1 ? u"S" : u"")
                                                  : (ref == 0 ? u"W" : ref == 1 ? u"E" : u"");
                text = Coordinate(words, letter);
            }
        }
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    });
}

Result Altitude(std::uint32_t flags, CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                CipResourceModule_i* resources) {
    return Child(10166, flags, display, resources, [&] {
        if (!item) {
            FinishDisplay(false, display);
            return;
        }
        std::u16string text;
        bool valid = false;
        // The presence word is at 106, the signed reference at 110 and the rational at 112.
        if (SizeOf(item) >= 12 && FieldPresent(item, 106)) {
            valid = true;
            const std::int16_t ref = I16(item, 110, 0);
            const Words w = SRational(item, 112);
            // The sign comes from the reference: -1 with 1234 over 10 gives "-123.40", and a
            // positive reference gives "123.40". A reference of 0 or a zero denominator gives no
            // text, though the field stays valid.
            if (ref != 0 && w.den != 0)
                text = (ref < 0 ? u"-" : u"") + Widen(hlx::text::Format("%.2f", double(w.num) / double(w.den)));
        }
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        // The unit is left out when there is no number for it to follow.
        if ((flags & kWantUnit) && !text.empty())
            Check(display->SetUnitText(u"m"));
        FinishDisplay(valid, display);
    });
}

Result Datum(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item, PropertyDisplay* display,
             CipResourceModule_i* resources) {
    return Child(10167, flags, display, resources, [&] {
        if (!item) {
            FinishDisplay(false, display);
            return;
        }
        std::u16string text;
        bool valid = false;
        // The presence word is at 120 and the text starts at 124.
        if (SizeOf(item) >= 12 && FieldPresent(item, 120)) {
            valid = true;
            bool isNull = false;
            text = TextAt(factory, item, 124, 63, &isNull);
            // A text reported as null is shown as a dash, and the field still counts as valid.
            if (isNull)
                text = u"-";
        }
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    });
}

// FormatComposite runs and adds the children in this order. The closing nullptr ends its loop and
// has to stay last.
constexpr PropertyFormatter kGpsChildren[] = {&SatelliteStatus, &UtcDateTime, &Position<true>, &Position<false>,
                                              &Altitude, &Datum, nullptr};

}  // namespace

Result FormatGpsData(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item, PropertyDisplay* display,
                     CipResourceModule_i* resources) {
    // The composite's result is dropped, so callers get kOk even when, say, a child display could
    // not be created; children added before that stay in the display.
    FormatComposite(kGpsChildren, flags, factory, item, display, resources);
    return ipCOMNs::kOk;
}

// Hands out the static list itself, so the pointer stays good for the whole run and must not be
// freed. Walk it up to the null entry, as no length is given.
const PropertyFormatter* GpsChildFormatters() { return kGpsChildren; }

}  // namespace propformat::still
