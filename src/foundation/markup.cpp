#include "foundation/markup.h"

#include "foundation/temp_string.h"

char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    return const_cast<char*>(AddTempString_E(gs, cs, text));
}

char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text) {
    return ProcessDocPage_E(gs, cs, text.c_str());
}
