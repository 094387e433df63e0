#include "reports/navigation.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void GeneratePageLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& current,
                        const PageDescriptor& target, long view, const sstring& extraOptionText, bool controlLink,
                        const char* text) {}

void GenerateNavigationSection_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {}

void GenerateLimitsSummaryBar_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {}
