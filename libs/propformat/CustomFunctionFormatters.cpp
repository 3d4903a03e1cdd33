// The Custom Function row: one child display per recorded function, named
// and described from one of three lists, or shown as numbers.
#include "libs/propformat/SettingFormatters.h"

#include "libs/propformat/CustomFunctionLists.h"
#include "libs/propformat/RecordFormatters.h"
#include "libs/propformat/ItemReads.h"
#include "platform/text/Text.h"

namespace propformat::still {
namespace {

using mxkplug::CoreObjectFactory;
using mxkplug::PropertyDisplay;
using mxkplug::PropertyItem;
using namespace reads;
using namespace settings;

// A recorded list of function words becomes child displays under one row. FormatCustomFunction
// reads the list kind at byte 8 and the count at byte 12, then hands over to the named or the
// numeric formatter, which fetch the words through WordAt and add a child for each one they can
// show. A NamedList pairs the table of function names with the table of settings for one kind. The
// row itself is finished after its children have been added, and just when values are wanted.
struct NamedList {
    const EnumeratedMapEntry* names;
    std::size_t nameCount;
    const EnumeratedMapEntry* settings;
    std::size_t settingCount;
};
constexpr NamedList kListA = {kListANames, std::size(kListANames), kListASettings, std::size(kListASettings)};
constexpr NamedList kListB = {kListBNames, std::size(kListBNames), kListBSettings, std::size(kListBSettings)};
constexpr NamedList kListC = {kListCNames, std::size(kListCNames), kListCSettings, std::size(kListCSettings)};

// The function word i; a count past the item ends the list at the first
// word the item does not hold.
std::uint32_t WordAt(PropertyItem* item, std::uint32_t i) {
    // The words start behind the 16-byte header, so word 3 is read at byte 28.
    return U32(item, static_cast<std::uint32_t>(16 + 4 * std::uint64_t(i)), 0);
}

Result FormatNamedList(const NamedList& list, std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item,
                       PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        // An item shorter than the header holds no words, so the display simply gets no children.
        if (SizeOf(item) < 16)
            return;
        const std::uint32_t count = U32(item, 12, 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            Ref<PropertyDisplay> child = MakeChildDisplay(factory);
            const std::uint32_t word = WordAt(item, i);
            // The two lookups use different keys: the name goes by the word without its low byte,
            // the setting by the whole word. For 0x0102 the name key is 1 and the setting key is
            // 258.
            const std::u16string name = MapText(list.names, list.nameCount, word >> 8, resources);
            // A function the list does not name is left out, and the loop goes on with the next
            // word. An unknown setting does not have this effect; its child is still added.
            if (name.empty())
                continue;
            Check(child->SetName(name.c_str()));
            const std::u16string setting = MapText(list.settings, list.settingCount, word, resources);
            if (flags & kWantValue) {
                Check(child->SetValueText(setting.c_str()));
                FinishDisplay(true, child.get());
            }
            display->AddChild(child.get());
        }
    });
}

Result FormatNumericList(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item, PropertyDisplay* display) {
    return Run(item, [&] {
        if (SizeOf(item) < 16)
            return;
        const std::uint32_t count = U32(item, 12, 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            Ref<PropertyDisplay> child = MakeChildDisplay(factory);
            const std::uint32_t word = WordAt(item, i);
            // The masks keep two bytes of the word, function above setting: 0x0502 reads
            // "C.Fn:05-2", with the function padded to two digits.
            const std::u16string text = Widen(hlx::text::Format("C.Fn:%02u-%u", (word >> 8) & 0xFF, word & 0xFF));
            if (flags & kWantValue) {
                Check(child->SetValueText(text.c_str()));
                FinishDisplay(true, child.get());
            }
            display->AddChild(child.get());
        }
    });
}

}  // namespace

Result FormatCustomFunction(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item,
                            PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        if (SizeOf(item) < 12)
            return;
        // The fallback value doubles as the mark for a missing kind, which the validity test below
        // checks for.
        const std::uint32_t kind = U32(item, 8, 0xFFFFFFFFU);
        const std::uint32_t count = U32(item, 12, 0);
        const bool valid = count != 0 && kind != 0xFFFFFFFFU;
        // A list's failure ends that list only; the row still finishes.
        if (valid) {
            // A kind without a case, such as 3, adds no children but leaves `valid` true, so the
            // row is still finished as a valid one.
            switch (kind) {
            case 0: FormatNamedList(kListA, flags, factory, item, display, resources); break;
            case 1: FormatNamedList(kListB, flags, factory, item, display, resources); break;
            case 2: FormatNamedList(kListC, flags, factory, item, display, resources); break;
            case 4: FormatNumericList(flags, factory, item, display); break;
            default: break;
            }
        }
        // An empty list or a missing kind also reaches this point, and is then finished with
        // false.
        if (flags & kWantValue)
            FinishDisplay(valid, display);
    });
}

}  // namespace propformat::still
