/*
 * Prepares the token buffer and moves option values into typed record fields, driven by the option
 * table rather than by code for each option. On first use the table rows are sorted into four
 * lists; each block then walks its list, reads every option by name according to its shape, and
 * stores the result through the member pointers in the row. The error flag in the globals record
 * is the shared signal: each read is followed by a test of it, and the first failure ends the
 * block and the blocks after it. Values stored before a failure stay in place.
 */
#include "config/option_copies.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "config/config_types.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "options/option_table.h"

void InitializeTokenBuffer_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A record keeps one buffer for its whole life; a repeated call only prepares it again.
    if (!gs.tokenBuffer) {
        // The allocation may give null, which is why the fill below tests the pointer again.
        gs.tokenBuffer = static_cast<char*>(QV_MALLOC(gs, cs, kTokenBufferSize, "initializing token buffer"));
    }
    // This writes the digit character, not zero bytes, and adds no terminator after the prefix.
    if (gs.tokenBuffer) memset(gs.tokenBuffer, '0', kTokenBufferPrefix);
}

// The table rows each block reads, in the block's reading order.
static const std::vector<const OptionSpec*>& BlockRows(int block) {
    // Built once, on the first call, and kept for the rest of the process, so the returned
    // references stay valid. There are five lists so that blocks 1 to 4 index directly; list 0
    // stays empty.
    static const std::array<std::vector<const OptionSpec*>, 5> rows = [] {
        std::array<std::vector<const OptionSpec*>, 5> byBlock;
        for (long i = 0; i < kOptionCount; i++) {
            const OptionSpec& spec = kOptionTable[i];
            // A row with another block number joins no list, so its option is never copied here.
            if (spec.copy.block >= 1 && spec.copy.block <= 4) byBlock[spec.copy.block].push_back(&spec);
        }
        for (auto& list : byBlock) {
            // The stable sort keeps rows with equal order numbers in table order, which makes the
            // reading order predictable.
            std::stable_sort(list.begin(), list.end(), [](const OptionSpec* a, const OptionSpec* b) {
                return a->copy.order < b->copy.order;
            });
        }
        return byBlock;
    }();
    return rows[block];
}

// Keeps the low eight bits without clamping: 255 stays 255, 256 becomes 0 and -1 becomes 255.
static unsigned char LowByte(long value) { return static_cast<unsigned char>(value & 0xff); }

// Reads every value of one option and stores it where the table says; returns
// false once the error flag is set (the option is missing from the table).
static bool CopyOption_E(GlobalsStruct& gs, ConfigStruct& cs, const OptionSpec& spec) {
    const char* name = spec.name;
    const CopyTarget& to = spec.copy;
    // Each case reads into locals and tests the error flag before it stores, so a failed read
    // leaves the option's old value whole. A null member pointer means the row has no such
    // destination; the value is read all the same.
    switch (spec.values.shape) {
    case kShapeBool: {
        bool value = GetBoolConfigVar_E(gs, cs, name, 0);
        if (gs.errorFlag) return false;
        if (to.boolField) cs.*to.boolField = value;
        return true;
    }
    case kShapeInt:
    case kShapeBytes: {
        long value = GetLongConfigVar_E(gs, cs, name, 0);
        if (gs.errorFlag) return false;
        // These tests are independent, so one number can go to several destinations.
        if (to.longField) cs.*to.longField = value;
        if (to.doubleField) cs.*to.doubleField = static_cast<double>(value);
        // With no database record attached, the database copy is skipped without an error.
        if (to.dbLongField && gs.dbInfo) gs.dbInfo->*to.dbLongField = value;
        return true;
    }
    case kShapeString:
    case kShapePath:
    case kShapeExpiryDays: {
        const char* value = GetStringConfigVar_E(gs, cs, name, 0);
        if (gs.errorFlag) return false;
        // A null text is stored as an empty string.
        if (to.textField) cs.*to.textField = sstring(value ? value : "");
        if (to.dbTextField && gs.dbInfo) gs.dbInfo->*to.dbTextField = sstring(value ? value : "");
        return true;
    }
    case kShapePerm: {
        unsigned long value = GetPermissionsConfigVar_E(gs, cs, name, 0);
        if (gs.errorFlag) return false;
        if (to.permField) cs.*to.permField = value;
        return true;
    }
    case kShapeRgb: {
        long rgb[3];
        // All three parts are read before one is stored, so an error on the second or third cannot
        // leave a mixed colour.
        for (long i = 0; i < 3; i++) {
            rgb[i] = GetLongConfigVar_E(gs, cs, name, i);
            if (gs.errorFlag) return false;
        }
        if (to.colorField) {
            CCColor& color = cs.*to.colorField;
            color.red = LowByte(rgb[0]);
            color.green = LowByte(rgb[1]);
            color.blue = LowByte(rgb[2]);
        }
        return true;
    }
    case kShapeLightVector: {
        long xyz[3];
        for (long i = 0; i < 3; i++) {
            xyz[i] = GetLongConfigVar_E(gs, cs, name, i);
            if (gs.errorFlag) return false;
        }
        if (to.vectorField) {
            Vector3D& vector = cs.*to.vectorField;
            vector.x = static_cast<double>(xyz[0]);
            vector.y = static_cast<double>(xyz[1]);
            vector.z = static_cast<double>(xyz[2]);
        }
        return true;
    }
    // One option with two values of different types: the flag at index 0 and a text at index 1.
    case kShapePrintSubitems: {
        bool flag = GetBoolConfigVar_E(gs, cs, name, 0);
        if (gs.errorFlag) return false;
        const char* field = GetStringConfigVar_E(gs, cs, name, 1);
        if (gs.errorFlag) return false;
        if (to.boolField) cs.*to.boolField = flag;
        if (to.textField) cs.*to.textField = sstring(field ? field : "");
        return true;
    }
    default:
        // Page options and multi-instance options are read by name elsewhere.
        return true;
    }
}

static void CopyBlock_E(GlobalsStruct& gs, ConfigStruct& cs, int block) {
    for (const OptionSpec* spec : BlockRows(block)) {
        if (!CopyOption_E(gs, cs, *spec)) return;
    }
}

void CopyConfigToGlobalsBlock1_E(GlobalsStruct& gs, ConfigStruct& cs) { CopyBlock_E(gs, cs, 1); }
void CopyConfigToGlobalsBlock2_E(GlobalsStruct& gs, ConfigStruct& cs) { CopyBlock_E(gs, cs, 2); }
void CopyConfigToGlobalsBlock3_E(GlobalsStruct& gs, ConfigStruct& cs) { CopyBlock_E(gs, cs, 3); }
void CopyConfigToGlobalsBlock4_E(GlobalsStruct& gs, ConfigStruct& cs) { CopyBlock_E(gs, cs, 4); }

void CopyConfigToGlobals_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CopyConfigToGlobalsBlock1_E(gs, cs);
    if (gs.errorFlag) return;
    CopyConfigToGlobalsBlock2_E(gs, cs);
    if (gs.errorFlag) return;
    CopyConfigToGlobalsBlock3_E(gs, cs);
    if (gs.errorFlag) return;
    // No test is needed after the last block; the caller finds a failure in the error flag.
    CopyConfigToGlobalsBlock4_E(gs, cs);
}
