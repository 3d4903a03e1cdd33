// The location record: a still's GPS directory merged with a movie's
// location key (ISO 6709 text) and user-data location box.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/metarules/PropertyHandlers.h"
#include "libs/metarules/PropertyRecords.h"
#include "platform/bytes/ByteReader.h"

namespace metarules {
namespace {

namespace rec = records;

constexpr const char16_t* kKeyDate = u"/moov/meta/ilst['key:com.apple.quicktime.location.date']";
constexpr const char16_t* kKeyIso6709 = u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']";

bool IsSign(char c) { return c == '+' || c == '-'; }

// Digits with an optional decimal point up to one of the stop characters;
// the number, its count of digits before the point, and whether any digit
// was read.
struct Number {
    double value = 0;
    std::size_t whole = 0;
    bool any = false;
};

Number ReadNumber(const std::string& s, std::size_t& at, const char* stops) {
    Number n;
    std::uint64_t digits = 0;
    std::size_t after = 0;
    bool point = false;
    while (at < s.size() && !std::strchr(stops, s[at])) {
        const char ch = s[at];
        if (ch == '.' && !point) {
            point = true;
        } else if (ch >= '0' && ch <= '9') {
            if (digits < 100000000000000000ull) {  // keep to what a double holds exactly
                digits = digits * 10 + std::uint64_t(ch - '0');
                if (point)
                    ++after;
                else
                    ++n.whole;
            }
            n.any = true;
        } else {
            break;
        }
        ++at;
    }
    n.value = double(digits) / std::pow(10.0, double(after));
    return n;
}

// An angle written as degrees (degreeDigits before the point), degrees and
// minutes (two more), or degrees, minutes and seconds (four more), split
// into degrees, minutes and seconds.
void SplitAngle(const Number& n, std::size_t degreeDigits, double out[3]) {
    double v = n.value;
    if (n.whole >= degreeDigits + 4) {
        out[0] = std::floor(v / 10000);
        out[1] = std::floor(std::fmod(v, 10000) / 100);
        out[2] = std::fmod(v, 100);
        return;
    }
    if (n.whole >= degreeDigits + 2) {
        out[0] = std::floor(v / 100);
        const double minutes = std::fmod(v, 100);
        out[1] = std::floor(minutes);
        out[2] = (minutes - out[1]) * 60;
        return;
    }
    out[0] = std::floor(v);
    const double minutes = (v - out[0]) * 60;
    out[1] = std::floor(minutes);
    out[2] = (minutes - out[1]) * 60;
}

std::uint32_t Thousandths(double v) {
    const auto i = CheckedInteger(std::floor(v * 1000), 0, 4294967295.0);
    return i ? static_cast<std::uint32_t>(*i) : 0;
}
std::uint32_t Whole(double v) {
    const auto i = CheckedInteger(v, 0, 4294967295.0);
    return i ? static_cast<std::uint32_t>(*i) : 0;
}

struct Coordinate {
    std::uint16_t reference = kNone16;
    Rational dms[3];
};

void FromAngle(Coordinate& c, const double angle[3]) {
    c.dms[0] = {1, Whole(angle[0])};
    c.dms[1] = {1, Whole(angle[1])};
    c.dms[2] = {1000, Thousandths(angle[2])};
}

// A loci value: signed 16.16 fixed point.
void FromFixed(Coordinate& c, std::int32_t fixed, std::uint16_t negative, std::uint16_t positive) {
    c.reference = fixed < 0 ? negative : positive;
    const double v = std::fabs(double(fixed)) / 65536.0;
    double angle[3];
    angle[0] = std::floor(v);
    const double f = (v - angle[0]) * 60;
    angle[1] = std::floor(f);
    angle[2] = (f - angle[1]) * 60;
    FromAngle(c, angle);
}

void WriteCoordinate(BlockWriter& out, std::uint32_t presenceAt, const Coordinate& c) {
    out.U32(presenceAt, c.reference != kNone16 ? 1 : 0).U16(presenceAt + 4, c.reference);
    for (std::uint32_t i = 0; i < 3; ++i)
        out.RationalAt(presenceAt + 6 + 8 * i, c.dms[i]);
}

}  // namespace

Iso6709 Iso6709Parse(const std::string& full) {
    Iso6709 r;
    const std::string s = full.substr(0, 128);
    std::size_t at = 0;
    if (at >= s.size())
        return r;
    r.latitudeSign = (s[at] == '+' || s[at] == 'N') ? '+' : '-';
    ++at;
    Number lat = ReadNumber(s, at, "+-/CWE");
    if (!lat.any)
        return r;
    r.hasLatitude = true;
    SplitAngle(lat, 2, r.latitude);
    if (at >= s.size())
        return r;
    r.longitudeSign = (s[at] == '+' || s[at] == 'E') ? '+' : '-';
    ++at;
    Number lon = ReadNumber(s, at, "+-/C");
    if (!lon.any)
        return r;
    r.hasLongitude = true;
    SplitAngle(lon, 3, r.longitude);
    if (at < s.size() && IsSign(s[at])) {
        r.altitudeSign = s[at++];
        const Number alt = ReadNumber(s, at, "/C");
        r.hasAltitude = alt.any;
        r.altitude = alt.value;
    }
    if (at < s.size() && s[at] == 'C') {
        at += 3;  // "CRS"
        if (at < s.size() && s[at] != '/') {
            const std::size_t end = s.find('/', at);
            r.crs = s.substr(at, std::min<std::size_t>(end == std::string::npos ? s.size() - at : end - at, 64));
        }
    }
    return r;
}

Result LocationRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const bool movieFamily = in.Family() == 0x06 || in.Family() == 0x08;
    c.out.Zeros(rec::kPayload, rec::kGpsRecordEnd - rec::kPayload);

    // Version and status.
    std::uint32_t version = movieFamily ? kNone32 : 0;
    if (auto b = in.Bytes(u"/$(GPS)/{ushort=0x0000}"); b && b->size() >= 4)
        version = hlx::bytes::LoadLE32(b->data());
    std::uint16_t status = 2;
    if (!movieFamily)
        if (auto t = in.Text(u"/$(GPS)/{ushort=0x0009}")) {
            if (*t == u"A")
                status = 1;
            else if (*t == u"V")
                status = IsMovie(in) ? kNone16 : 0;
            else
                status = kNone16;
        }
    c.out.U32(rec::kGpsVersion, version).U16(rec::kGpsStatus, status);

    // Date and time.
    std::int32_t date[7] = {};
    bool datePresent = false;
    const auto gpsDate = in.Text(u"/$(GPS)/{ushort=0x001D}");
    std::optional<std::vector<Rational>> gpsTime;
    if (gpsDate) {
        datePresent = true;
        gpsTime = in.Rationals(u"/$(GPS)/{ushort=0x0007}");
    }
    if (auto key = in.Text(kKeyDate)) {
        int v[6] = {};
        std::sscanf(Narrow(*key).c_str(), "%d-%d-%dT%d:%d:%dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        for (int i = 0; i < 6; ++i)
            date[i] = v[i];
        datePresent = true;
    } else if (gpsDate) {
        int v[3] = {};
        std::sscanf(Narrow(gpsDate->substr(0, 64)).c_str(), "%d:%d:%d", &v[0], &v[1], &v[2]);
        date[0] = v[0], date[1] = v[1], date[2] = v[2];
        if (gpsTime && gpsTime->size() >= 3 && (*gpsTime)[0].den && (*gpsTime)[1].den && (*gpsTime)[2].den)
            for (int i = 0; i < 3; ++i)
                date[3 + i] = static_cast<std::int32_t>((*gpsTime)[i].num / (*gpsTime)[i].den);
    }
    c.out.U32(rec::kGpsDatePresent, datePresent ? 1 : 0);
    for (std::uint32_t i = 0; i < 7; ++i)
        c.out.U32(rec::kGpsDate + 4 * i, static_cast<std::uint32_t>(date[i]));

    // Latitude, longitude, altitude.
    Coordinate lat, lon;
    if (auto t = in.Text(u"/$(GPS)/{ushort=0x0001}"); t && !t->empty())
        lat.reference = (*t)[0] == u'N' ? 0 : (*t)[0] == u'S' ? 1 : kNone16;
    if (auto r = in.Rationals(u"/$(GPS)/{ushort=0x0002}"); r && r->size() >= 3)
        for (int i = 0; i < 3; ++i)
            lat.dms[i] = (*r)[i];
    if (auto t = in.Text(u"/$(GPS)/{ushort=0x0003}"); t && !t->empty())
        lon.reference = (*t)[0] == u'W' ? 0 : (*t)[0] == u'E' ? 1 : kNone16;
    if (auto r = in.Rationals(u"/$(GPS)/{ushort=0x0004}"); r && r->size() >= 3)
        for (int i = 0; i < 3; ++i)
            lon.dms[i] = (*r)[i];
    std::uint16_t altReference = 0;
    Rational altitude;
    if (auto a = in.U8(u"/$(GPS)/{ushort=0x0005}")) {
        if (*a == 0)
            altReference = 1;
        else if (*a == 1)
            altReference = kNone16;
        if (altReference)
            altitude = in.RationalAt(u"/$(GPS)/{ushort=0x0006}").value_or(Rational{});
    }
    std::u16string datum;
    if (auto d = in.Text(u"/$(GPS)/{ushort=0x0012}"))
        datum = d->substr(0, 63);

    if (auto key = in.Text(kKeyIso6709)) {
        const Iso6709 iso = Iso6709Parse(Narrow(*key));
        if (iso.hasLatitude) {
            lat.reference = iso.latitudeSign == '+' ? 0 : 1;
            FromAngle(lat, iso.latitude);
        }
        if (iso.hasLongitude) {
            lon.reference = iso.longitudeSign == '+' ? 1 : 0;
            FromAngle(lon, iso.longitude);
        }
        if (iso.hasAltitude) {
            altReference = iso.altitudeSign == '+' ? 1 : kNone16;
            altitude = {1000, Thousandths(iso.altitude)};
        }
        if (!iso.crs.empty())
            datum = std::u16string(iso.crs.begin(), iso.crs.end()).substr(0, 63);
    }
    if (auto v = in.I32(u"/moov/udta/loci/Latitude/"))
        FromFixed(lat, *v, 1, 0);
    if (auto v = in.I32(u"/moov/udta/loci/Longitude/"))
        FromFixed(lon, *v, 0, 1);
    if (auto v = in.I32(u"/moov/udta/loci/Altitude/")) {
        altReference = *v < 0 ? kNone16 : 1;
        altitude = {1000, Thousandths(std::fabs(double(*v)) / 65536.0)};
    }
    WriteCoordinate(c.out, rec::kGpsLatPresent, lat);
    WriteCoordinate(c.out, rec::kGpsLonPresent, lon);
    c.out.U32(rec::kGpsAltPresent, altReference != 0 ? 1 : 0).U16(rec::kGpsAlt, altReference).RationalAt(rec::kGpsAlt + 2, altitude);

    // Map datum: up to 63 units and a terminator.
    c.out.U32(rec::kGpsDatumPresent, datum.empty() ? 0 : 1);
    for (std::size_t i = 0; i < datum.size(); ++i)
        c.out.U16(rec::kGpsDatum + 2 * static_cast<std::uint32_t>(i), datum[i]);
    return c.out.Handled();
}

}  // namespace metarules
