/*
 * Formats numbers for messages and pages and reads size texts back into byte counts. The pooled
 * formatters print into a stack array and hand it to AddTempString_E, so the result outlives the
 * call. Hit counts and byte sizes are scaled first, then cut by WholeNumber, with BytesText
 * choosing the unit for sizes.
 */
#include "foundation/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

const char* LongToString_E(GlobalsStruct& gs, ConfigStruct& cs, long value) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return AddTempString_E(gs, cs, text);
}

const char* LongToString2_E(GlobalsStruct& gs, ConfigStruct& cs, long value) {
    char text[32];
    // Pads to two places: 7 gives "07", while -5 already fills them.
    snprintf(text, sizeof text, "%02ld", value);
    return AddTempString_E(gs, cs, text);
}

// The cast makes a negative value print as a huge count.
const char* ULongToString_E(GlobalsStruct& gs, ConfigStruct& cs, long value) {
    char text[32];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return AddTempString_E(gs, cs, text);
}

const char* DoubleToString_E(GlobalsStruct& gs, ConfigStruct& cs, double value) {
    // Usual values fit the small buffer; huge ones are formatted whole in the pool.
    char text[64];
    int n = snprintf(text, sizeof text, "%.2f", value);
    if (n < 0) return AddTempString_E(gs, cs, "");
    if (static_cast<unsigned long>(n) < sizeof text) return AddTempString_E(gs, cs, text);
    // n leaves out the terminator, hence the extra byte: 1e300 has 301 digits plus ".00", so n is
    // 304 and 305 bytes are reserved.
    char* block = ReserveTempString_E(gs, cs, static_cast<unsigned long>(n) + 1);
    if (gs.errorFlag) return kSharedEmptyText;
    snprintf(block, static_cast<size_t>(n) + 1, "%.2f", value);
    return block;
}

namespace {

// The value with its fraction cut, as a whole number of any size (never in
// exponent form).
sstring WholeNumber(double value) {
    char text[400];
    // "%.0f" alone would round 2.7 up to "3". Adding 0.0 turns a negative zero into a plain one,
    // so -0.4 gives "0" and not "-0".
    snprintf(text, sizeof text, "%.0f", std::trunc(value) + 0.0);
    return sstring(text);
}

// With skip_log_entries at 9, a count of 3 becomes 30; at 0 the value is unchanged.
double Scaled(ConfigStruct& cs, double value, bool scaleBySkipped) {
    // Only one line in skip_log_entries + 1 was counted.
    if (scaleBySkipped) value *= static_cast<double>(cs.skip_log_entries) + 1;
    return value;
}

// A unit is taken only above four times its size, which keeps small figures precise: 4096 stays
// "4096 bytes", 5000 becomes "4k" and 4194304 is still "4096k".
sstring BytesText(double v, bool compact) {
    if (v > 4294967296.0) return WholeNumber(v / 1073741824.0) + (compact ? "G" : " Gig");
    if (v > 4194304.0) return WholeNumber(v / 1048576.0) + (compact ? "M" : " Meg");
    if (v > 4096.0) return WholeNumber(v / 1024.0) + "k";
    if (compact) return WholeNumber(v);
    return WholeNumber(v) + (v == 1 ? " byte" : " bytes");
}

}  // namespace

// withUnit matters only for hits and compact only for bytes.
sstring HitsOrBytes(ConfigStruct& cs, bool hits, double value, bool withUnit, bool scaleBySkipped,
                    bool compact) {
    value = Scaled(cs, value, scaleBySkipped);
    if (!hits) return BytesText(value, compact);
    if (!withUnit) return WholeNumber(value);
    sstring text = WholeNumber(value) + " " + cs.entry_name;
    if (value != 1) text += "s";
    return text;
}

void PrintHitsOrBytes(ConfigStruct& cs, std::ostream& out, bool hits, double value, bool withUnit,
                      bool scaleBySkipped) {
    value = Scaled(cs, value, scaleBySkipped);
    if (!hits) {
        out << BytesText(value, false);
        return;
    }
    out << WholeNumber(value);
    if (withUnit) {
        out << cs.entry_name;
        if (value != 1) out << "s";
    }
}

namespace {

bool EndsWithAny(const char* text, unsigned long n, std::initializer_list<const char*> suffixes) {
    for (const char* s : suffixes) {
        if (HeadEndsWith(text, n, s)) return true;
    }
    return false;
}

}  // namespace

unsigned long SizeToLong(const sstring& size) {
    const char* text = size.c_str();
    unsigned long n = strlen(text);

    // A negative size means nothing; strtoul would wrap it to a huge count.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    unsigned long number = (*p == '-') ? 0 : strtoul(text, nullptr, 10);

    // "10MB" and "10kB" mean megabytes and kilobytes: a B after a unit letter
    // belongs to the unit.
    unsigned long unitEnd = n;
    if (n >= 2 && (text[n - 1] == 'B' || text[n - 1] == 'b') && strchr("kKmMgG", text[n - 2]))
        unitEnd = n - 1;

    unsigned long unit;
    // The M group must come before the G group, because "Meg" also ends in "g". "10MB" is tested
    // as "10M" and gives 10485760; "512B" keeps its B and counts single bytes; "10K" matches no
    // suffix and gets 1024 from the last branch.
    if (EndsWithAny(text, unitEnd, {"k"}))
        unit = 1024;
    else if (EndsWithAny(text, unitEnd, {"M", "m", "Meg", "meg"}))
        unit = 1048576;
    else if (EndsWithAny(text, unitEnd, {"G", "g", "Gig", "gig"}))
        unit = 1073741824;
    else if (EndsWithAny(text, unitEnd, {"B", "b", "Bytes", "bytes"}))
        unit = 1;
    else
        unit = 1024;

    // Saturate instead of wrapping round.
    if (number > static_cast<unsigned long>(-1) / unit) return static_cast<unsigned long>(-1);
    // The division above tests the limit beforehand, since a product that had wrapped could look
    // valid.
    return number * unit;
}

namespace {

// Above 0.5 the component moves towards 255, below it towards 0: 100 becomes 177 at 0.75 and 50 at
// 0.25. At 0.5, and at 0 or less, it stays as it is.
int ShadeComponent(unsigned char x, double f) {
    double v = x;
    if (f > 0.5)
        v = x + (2 * f - 1) * (255 - x);
    else if (f > 0)
        v = 2 * f * x;
    // Factors outside 0..1 must still give two hex digits.
    if (!(v >= 0)) v = 0;
    if (v > 255) v = 255;
    return static_cast<int>(v);
}

}  // namespace

sstring ColorToHTMLColor(const CCColor& colour, double factor) {
    char text[8];
    snprintf(text, sizeof text, "%02x%02x%02x", ShadeComponent(colour.red, factor),
             ShadeComponent(colour.green, factor), ShadeComponent(colour.blue, factor));
    return sstring(text);
}
