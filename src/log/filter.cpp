#include "log/filter.h"

Filter::Filter(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs), pattern() {}

Filter::~Filter() {
    if (patternCompiled) regfree(&pattern);
}

bool Filter::Normalize() { return false; }
