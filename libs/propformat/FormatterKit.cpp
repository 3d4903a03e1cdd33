/*
 * Provides the steps that formatters share: creating core objects, loading texts, reporting
 * validity, running child formatters and building number and date texts. Several routines raise
 * CoreFailure through Check and therefore belong inside a RunFormatter body, which turns the
 * exception into a result. FormatComposite does this itself and gives each child formatter a
 * display of its own. The only state kept between calls is the time locale cached in
 * FormatUserTime.
 */
#include "libs/propformat/FormatterKit.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <mutex>
#include <string>

#include "platform/text/Text.h"

namespace propformat {

// The returned Ref owns the new reference and releases it on every way out.
Ref<mxkplug::ValueBuffer> MakeValueBuffer(mxkplug::CoreObjectFactory* factory) {
    Ref<mxkplug::ValueBuffer> buffer;
    Check(factory->CreateObject(&mxkplug::kFactoryValueBufferClassId, &mxkplug::kValueBufferIid,
                                reinterpret_cast<void**>(buffer.put())));
    // A create call that reports success but delivers no object is raised as a failure too, so
    // callers can use the result without a null test.
    if (!buffer)
        throw CoreFailure{ipCOMNs::kUnexpected};
    return buffer;
}

Ref<mxkplug::PropertyDisplay> MakeChildDisplay(mxkplug::CoreObjectFactory* factory) {
    Ref<mxkplug::PropertyDisplay> child;
    Check(factory->CreateObject(&mxkplug::kPropertyDisplayClassId, &mxkplug::kPropertyDisplayIid,
                                reinterpret_cast<void**>(child.put())));
    if (!child)
        throw CoreFailure{ipCOMNs::kUnexpected};
    return child;
}

std::u16string LoadText(CipResourceModule_i* resources, std::uint32_t id) {
    // Zeroed first, so a null resource module, or a load that writes nothing, gives an empty
    // string.
    char16_t buffer[512] = {};
    if (resources)
        resources->LoadString(id, buffer, 512);
    buffer[511] = u'\0';
    return buffer;
}

// A failure of the first call throws, and the validity is then not fixed.
void FinishDisplay(bool valid, mxkplug::PropertyDisplay* display) {
    Check(display->SetValid(valid));
    Check(display->SetValidityFixed(true));
}

// Appends to out, and takes the denominator before the numerator. Numerator -4 over 3 gives q = 1
// and r = 1, so "-1 1/3". The fraction is not reduced: 2 over 6 stays "2/6".
void FormatFraction(bool showPlus, std::u16string& out, std::int32_t denominator, std::int32_t numerator) {
    if (numerator == 0) {
        if (denominator == 0)
            out += u"0";
        return;
    }
    if (denominator == 0)
        return;
    const std::int64_t n = numerator, d = denominator;
    const std::int64_t q = n / d < 0 ? -(n / d) : n / d;
    const std::int64_t r = n % d < 0 ? -(n % d) : n % d;
    if (numerator > 0 && showPlus)
        out += u"+";
    // The sign is written apart from q, because for -1/3 the whole part is 0 and would lose it.
    if (numerator < 0)
        out += u"-";
    if (q != 0) {
        out += Widen(std::to_string(q));
        if (r != 0)
            out += u" ";
    }
    if (r != 0)
        out += Widen(std::to_string(r) + "/" + std::to_string(d));
}

// Runs a null-terminated list of formatters and keeps the children that came out valid, in list
// order. A child's result code is ignored: its validity alone decides, so one failing child does
// not stop the rest.
Result FormatComposite(const PropertyFormatter* subFormatters, std::uint32_t flags,
                       mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                       mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    if (!item)
        return ipCOMNs::kOk;
    return RunFormatter(kPropFormatFormatterFailed, [&] {
        bool anyValid = false;
        for (const PropertyFormatter* f = subFormatters; f && *f; ++f) {
            // A fresh display per round; Ref drops this reference at the end of the round, whether
            // or not the child was added.
            Ref<mxkplug::PropertyDisplay> child = MakeChildDisplay(factory);
            (*f)(flags, factory, item, child.get(), resources);
            const bool valid = child->IsValid();
            anyValid = anyValid || valid;
            if (valid)
                display->AddChild(child.get());
        }
        if (flags & kWantValue)
            FinishDisplay(anyValid, display);
    });
}

void SetNameFromText(std::uint32_t flags, mxkplug::PropertyDisplay* display, CipResourceModule_i* resources,
                     std::uint32_t textId) {
    // May throw, even if the name is not asked for, so call it inside a RunFormatter body.
    const std::u16string name = LoadText(resources, textId);
    if (flags & kWantName)
        Check(display->SetName(name.c_str()));
}

std::string FormatUserTime(const char* format, const std::tm& tm) {
    // The user's time locale, made again only when the environment that
    // names it changes: making it reads the locale files, which cost more
    // than all the formatting of a clip's properties.
    static std::mutex lock;
    static std::string madeFor;
    static locale_t made = static_cast<locale_t>(0);
    std::string key;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        key += value ? value : "";
        // The separator keeps the variables apart: LC_ALL=x and LC_TIME=x would otherwise build
        // the same key.
        key += '\n';
    }
    // Held until the return, since another thread could free the locale while strftime_l still
    // uses it.
    std::lock_guard<std::mutex> hold(lock);
    if (made == static_cast<locale_t>(0) || key != madeFor) {
        if (made != static_cast<locale_t>(0))
            freelocale(made);
        made = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (made == static_cast<locale_t>(0))
            made = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
        // Recorded for the C fallback as well, so an unusable locale is not tried again until the
        // environment changes.
        madeFor = key;
    }
    char text[256] = {};
    // strftime_l returns 0 when the text does not fit the 256 bytes, which gives an empty string.
    const std::size_t n = made ? strftime_l(text, sizeof text, format, &tm, made) : 0;
    return std::string(text, n);
}

std::u16string FormatLocalDateTime(int year, int month, int day, int hour, int minute, int second,
                                   std::uint32_t capacity) {
    if (year == 0 || month == 0)
        return {};
    // The calendar the platform's date routines accept (Gregorian years
    // 1601 to 30827): a date outside it has no text, a time outside the day
    // leaves the date alone. Items come from the file, any int at all.
    static const int kDaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month range is tested before kDaysIn is indexed with it; the order matters.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1])
        return {};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table allows 29 February in any year; this removes it for years such as 1900, while 2000
    // keeps it.
    if (month == 2 && day == 29 && !leap)
        return {};
    const bool timeValid = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const std::u16string date = hlx::text::Utf8ToUtf16(FormatUserTime("%x", tm));
    const std::u16string time = timeValid ? hlx::text::Utf8ToUtf16(FormatUserTime("%X", tm)) : std::u16string();
    // Lengths with their terminators, as the platform's date routines count.
    const std::uint64_t dateLen = date.empty() ? 0 : date.size() + 1;
    const std::uint64_t timeLen = time.empty() ? 0 : time.size() + 1;
    if (dateLen == 0 || dateLen > capacity)
        return {};
    // The date's terminator slot pays for the blank: 10 and 8 units count as 11 + 9 = 20, exactly
    // the joined text and one terminator.
    if (timeLen == 0 || timeLen > 32 || dateLen + timeLen > capacity)
        return date;
    return date + u" " + time;
}

std::string ToAnsiText(const std::u16string& wide) {
    try {
        std::u16string text = wide;
        if (!text.empty() && text[0] == 0xFFFE) {
            // Swaps the mark along with the text: 0xFFFE becomes 0xFEFF and 0x4100 becomes 0x0041,
            // after which the mark is removed.
            for (char16_t& u : text)
                u = char16_t((u >> 8) | (u << 8));
            text.erase(0, 1);
        } else if (!text.empty() && text[0] == 0xFEFF) {
            text.erase(0, 1);
        }
        return hlx::text::Utf16ToUtf8(text);
    } catch (...) {
        // Failures, running out of memory included, become an empty string, so callers see no
        // exception.
        return {};
    }
}

std::u16string Widen(std::string_view ascii) {
    std::u16string out;
    out.reserve(ascii.size());
    // unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9 and not 0xFFE9. Bytes are
    // copied one to one, so UTF-8 sequences are not decoded.
    for (unsigned char c : ascii)
        out += char16_t(c);
    return out;
}

}  // namespace propformat
