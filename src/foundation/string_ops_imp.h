// Owned C text shared by option values and tables.
#ifndef QUORVEL_FOUNDATION_STRING_OPS_IMP_H
#define QUORVEL_FOUNDATION_STRING_OPS_IMP_H

struct GlobalsStruct;
struct ConfigStruct;

// Frees what target owns and makes it own a copy of text (null on failure).
void SetStringValue_E(GlobalsStruct& gs, ConfigStruct& cs, char*& target, const char* text);

#endif
