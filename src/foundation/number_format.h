// Numbers as text: pooled integer and decimal texts for messages and pages, hit
// counts and byte sizes with their units, byte sizes read back from text, and
// the six-digit colour text of HTML colour attributes.
#ifndef QUORVEL_FOUNDATION_NUMBER_FORMAT_H
#define QUORVEL_FOUNDATION_NUMBER_FORMAT_H

#include <ostream>

#include "foundation/sstring.h"
#include "foundation/color.h"

struct GlobalsStruct;
struct ConfigStruct;

// Pooled texts ("%ld", "%02ld", "%lu", "%.2f"); the shared empty text while an
// error stands.
const char* LongToString_E(GlobalsStruct& gs, ConfigStruct& cs, long value);
const char* LongToString2_E(GlobalsStruct& gs, ConfigStruct& cs, long value);
const char* ULongToString_E(GlobalsStruct& gs, ConfigStruct& cs, long value);
const char* DoubleToString_E(GlobalsStruct& gs, ConfigStruct& cs, double value);

// A hit count ("5 hits") or byte size ("12 Meg", compact "12M"), fraction cut.
sstring HitsOrBytes(ConfigStruct& cs, bool hits, double value, bool withUnit, bool scaleBySkipped,
                    bool compact);
void PrintHitsOrBytes(ConfigStruct& cs, std::ostream& out, bool hits, double value, bool withUnit,
                      bool scaleBySkipped);

// Bytes in a size text such as "10k", "2M", "1G", "512B" or "10MB"; a bare
// number counts in kilobytes.
unsigned long SizeToLong(const sstring& text);

// "rrggbb" of the colour lightened (factor above 0.5) or darkened (below).
sstring ColorToHTMLColor(const CCColor& colour, double factor);

#endif
