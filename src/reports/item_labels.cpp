#include "reports/item_labels.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void MakeLabelAndLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                        long view, const sstring& extraOptionText, const sstring& unused, bool controlLink,
                        sstring& label, sstring& link, bool& unusedFlag, bool& hasLink) {}

void RedirectLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                    long field, sstring& link) {}

void GenerateHTMLLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                         long field, long indent, bool goIcons) {}

void TruncLabel(ConfigStruct& cs, sstring& label, long extraLength, long& spareWidth, bool& truncated) {}

void GeneratePathReferenceLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from,
                                 const PageDescriptor& to, long field) {}
