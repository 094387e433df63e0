/*
 * Turns cross-reference group text or a form's field pairs into XrefGroup objects held by the
 * DatabaseInfo, and derives the field-pair matrix in gs from them. The text path frees the old
 * groups, starts an empty array, parses, writes the normalised text back and only then fills the
 * matrix. The form path uses the matrix as scratch space to merge pairs into groups, then hands
 * the result as text to the text path. Builders return nothing: a failure shows in gs.errorFlag,
 * which has to be tested before the next step. Page lookup reads the groups alone, not the matrix.
 */
#include "database/xref_group.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"

namespace {

const char* const kOptionName = "cross_reference_groups";
const char* const kOldStyleMessage =
    "Old-style cross_reference_group value found; you need to manually edit the cross_reference_group line in "
    "your configuration file, increasing every number by 1";

// A missing record or a negative count reads as 0 fields, so callers can size arrays and run loops
// without their own checks.
long FieldCount(GlobalsStruct& gs) {
    DatabaseInfo* db = gs.dbInfo;
    return db && db->numDatabaseFields > 0 ? db->numDatabaseFields : 0;
}

// Only the record that owns the DatabaseInfo may change its groups.
bool OwnsGroups_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Ownership is decided by address: a record whose DatabaseInfo names another owner gets an
    // internal error instead of freeing groups that the owner still uses.
    if (gs.dbInfo && gs.dbInfo->owner == &gs) return true;
    QV_INTERNAL_ERROR(gs, cs);
    return false;
}

// Appends a group to the record, growing the array when it is full.
bool AppendGroup_E(GlobalsStruct& gs, ConfigStruct& cs, XrefGroup* group) {
    // On true the record owns the group and FreeXrefGroups deletes it later; on false it stays the
    // caller's to delete.
    DatabaseInfo* db = gs.dbInfo;
    if (db->numXrefGroups >= db->xrefGroupCapacity) {
        // An array without slots starts at one more than the field count and doubles from there:
        // with 4 fields 5, 10, 20.
        long capacity = db->xrefGroupCapacity > 0 ? db->xrefGroupCapacity * 2 : FieldCount(gs) + 1;
        XrefGroup** grown = static_cast<XrefGroup**>(QV_REALLOC(
            gs, cs, db->xrefGroups, static_cast<unsigned long>(capacity) * sizeof(XrefGroup*), "allocating xref group array"));
        if (!grown) return false;
        db->xrefGroups = grown;
        db->xrefGroupCapacity = capacity;
    }
    db->xrefGroups[db->numXrefGroups++] = group;
    return true;
}

// The group text of field-number lists (0-based in, 1-based out).
sstring GroupsText(const std::vector<std::vector<long>>& groups) {
    std::string text;
    for (size_t g = 0; g < groups.size(); g++) {
        if (g > 0) text += ';';
        for (size_t i = 0; i < groups[g].size(); i++) {
            if (i > 0) text += ',';
            text += std::to_string(groups[g][i] + 1);
        }
    }
    return sstring(text.c_str());
}

// Stores the group text in the option (and the record's copy).
void ApplyGroupsText_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* label) {
    // BuildXrefGroupsFromConfig_E parses the record's copy, so that is set directly; the option
    // gets the same text as a "crg" line through the configuration reader.
    gs.dbInfo->cross_reference_groups = text;
    sstring line = sstring("crg ") + QuoteOptionValue(text, true) + " ";
    ReadConfigString_E(gs, cs, line, label, false, false, false, false);
}

bool Contains(const std::vector<long>& group, long field) {
    for (long f : group)
        if (f == field) return true;
    return false;
}

}  // namespace

// ---- XrefGroup

XrefGroup::XrefGroup(unsigned long capacity) : fields(new long[capacity > 0 ? capacity : 1]), capacity(capacity) {}

XrefGroup::~XrefGroup() { delete[] fields; }

bool XrefGroup::Contains(long field) const {
    // Entries from count on are uninitialised, so the search must stop at count.
    for (unsigned long i = 0; i < count; i++)
        if (fields[i] == field) return true;
    return false;
}

// ---- Groups of the record

void FreeXrefGroups(DatabaseInfo& db) {
    // The groups come from new and the pointer array from the program's allocator, so each is
    // released its own way. Clearing the members afterwards lets ResetXrefGroups_E call this again
    // right after CleanupXrefs_E without a double free.
    if (db.xrefGroups)
        for (long g = 0; g < db.numXrefGroups; g++) delete db.xrefGroups[g];
    quorvel_free(db.xrefGroups);
    db.xrefGroups = nullptr;
    db.xrefGroupCapacity = 0;
    db.numXrefGroups = 0;
}

void CleanupXrefs_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!OwnsGroups_E(gs, cs)) return;
    FreeXrefGroups(*gs.dbInfo);
}

void ResetXrefGroups_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!OwnsGroups_E(gs, cs)) return;
    DatabaseInfo* db = gs.dbInfo;
    FreeXrefGroups(*db);
    // The extra slot keeps the request above 0 bytes even without fields; quorvel_malloc_E returns
    // null for 0 without reporting an error.
    long capacity = FieldCount(gs) + 1;
    db->xrefGroups = static_cast<XrefGroup**>(
        QV_MALLOC(gs, cs, static_cast<unsigned long>(capacity) * sizeof(XrefGroup*), "creating xref group"));
    if (db->xrefGroups) db->xrefGroupCapacity = capacity;
}

void AddXrefGroupFromString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text) {
    if (!OwnsGroups_E(gs, cs)) return;
    long fieldCount = FieldCount(gs);
    XrefGroup* group = new XrefGroup(static_cast<unsigned long>(fieldCount));
    const char* rest = text.c_str();
    for (;;) {
        errno = 0;
        // A text without digits also reads as 0, such as the empty rest after the comma in "2,". A
        // number too big for a long comes back as LONG_MAX or LONG_MIN, which the range test
        // refuses.
        long number = strtol(rest, nullptr, 10);
        if (number == 0) {
            delete group;
            *gs.errorStream << kOldStyleMessage;
            MarkError(gs, cs);
            return;
        }
        // Every number must name a database field, once, and the group's
        // entries must fit a segment.
        if (number < 1 || number > fieldCount) {
            delete group;
            FailWith(gs, cs, "{ERROR_XREF_GROUP}", {kOptionName, text});
            return;
        }
        if (group->Contains(number - 1)) {
            delete group;
            FailWith(gs, cs, "{ERROR_XREF_GROUP_REPEATED}", {kOptionName, text, LongText(number)});
            return;
        }
        if (group->count >= kMaxXrefGroupFields) {
            delete group;
            FailWith(gs, cs, "{ERROR_XREF_GROUP_TOO_LARGE}", {kOptionName, text, LongText(kMaxXrefGroupFields)});
            return;
        }
        // Cannot overrun the array: accepted numbers are distinct and within 1..fieldCount, and
        // the group was created with fieldCount slots.
        group->fields[group->count++] = number - 1;
        const char* comma = strchr(rest, ',');
        if (!comma) break;
        rest = comma + 1;
    }
    if (!AppendGroup_E(gs, cs, group)) delete group;
}

void BuildCrossReferencesGroupsConfigFromGS_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    std::vector<std::vector<long>> groups;
    for (long g = 0; g < db->numXrefGroups; g++) {
        const XrefGroup* group = db->xrefGroups[g];
        groups.emplace_back(group->fields, group->fields + group->count);
    }
    db->cross_reference_groups = GroupsText(groups);
}

void BuildXrefGroupsFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CleanupXrefs_E(gs, cs);
    if (gs.errorFlag) return;
    ResetXrefGroups_E(gs, cs);
    if (gs.errorFlag) return;
    DatabaseInfo* db = gs.dbInfo;
    long fieldCount = FieldCount(gs);
    sstring text = db->cross_reference_groups;
    // "default" means one group of every field in order. It bypasses AddXrefGroupFromString_E, so
    // the size limit is tested here too: 59 fields pass, 60 are refused. The stored text stays
    // "default".
    if (text == "default") {
        if (static_cast<unsigned long>(fieldCount) > kMaxXrefGroupFields) {
            FailWith(gs, cs, "{ERROR_XREF_GROUP_TOO_LARGE}", {kOptionName, text, LongText(kMaxXrefGroupFields)});
            return;
        }
        XrefGroup* group = new XrefGroup(static_cast<unsigned long>(fieldCount));
        for (long f = 0; f < fieldCount; f++) group->fields[group->count++] = f;
        if (!AppendGroup_E(gs, cs, group)) {
            delete group;
            return;
        }
    } else {
        std::string all = text.c_str();
        size_t start = 0;
        for (;;) {
            // In "1,2;3" the first part ends at the semicolon at 3 and the second starts at 4. A
            // trailing semicolon leaves an empty last part, which is refused as a missing number.
            size_t semicolon = all.find(';', start);
            std::string part = all.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
            AddXrefGroupFromString_E(gs, cs, sstring(part.c_str()));
            if (gs.errorFlag) return;
            if (semicolon == std::string::npos) break;
            start = semicolon + 1;
        }
        BuildCrossReferencesGroupsConfigFromGS_E(gs, cs);
        if (gs.errorFlag) return;
        ApplyGroupsText_E(gs, cs, db->cross_reference_groups, "(internal config 2 setting crg)");
        if (gs.errorFlag) return;
    }
    // Filled from the finished groups, so two fields combine only when one group holds both:
    // "1,2;2,3" sets the pairs 0-1 and 1-2 but not 0-2.
    SetupXrefsArray(gs, cs);
    for (long g = 0; g < db->numXrefGroups; g++) {
        const XrefGroup* group = db->xrefGroups[g];
        for (unsigned long i = 0; i < group->count; i++)
            for (unsigned long j = 0; j < group->count; j++) SetXreffed(gs, cs, group->fields[i], group->fields[j], true);
    }
}

void BuildXrefGroupsFromCGI_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Form boxes change the database structure: only with the administrative proof.
    bool proven = !gs.webMode || gs.passwordGiven;
    if (!proven || !gs.formXrefFields || !gs.formXrefFields2) {
        BuildXrefGroupsFromConfig_E(gs, cs);
        return;
    }
    CleanupXrefs_E(gs, cs);
    if (gs.errorFlag) return;
    ResetXrefGroups_E(gs, cs);
    if (gs.errorFlag) return;
    // Must precede the grouping, where IsXreffed answers from the form's pairs.
    // BuildXrefGroupsFromConfig_E later replaces this matrix with one made from the groups.
    BuildXrefsArrayFromCGI(gs, cs);
    long fieldCount = FieldCount(gs);
    const std::vector<long>& first = *gs.formXrefFields;
    const std::vector<long>& second = *gs.formXrefFields2;
    size_t pairs = first.size() < second.size() ? first.size() : second.size();
    std::vector<std::vector<long>> groups;
    for (size_t p = 0; p < pairs; p++) {
        long a = first[p], b = second[p];
        // A form pair outside the record is skipped, whereas such a number in a group text is an
        // error.
        if (a < 0 || b < 0 || a >= fieldCount || b >= fieldCount) continue;
        bool placed = false;
        // Each pair goes to the first group that can take it, and a field joins only if it is
        // paired with every member. Pairs 0-1, 0-2, 1-2 give {0,1,2}: 2 joins because 1-2 is
        // already in the matrix. Without 1-2 the result is {0,1} and {0,2}.
        for (std::vector<long>& group : groups) {
            if (Contains(group, a) && Contains(group, b)) {
                placed = true;
                break;
            }
            if (a == b) continue;
            long holder = Contains(group, a) ? a : (Contains(group, b) ? b : -1);
            if (holder < 0) continue;
            long joiner = holder == a ? b : a;
            bool withAll = true;
            for (long member : group) withAll = withAll && IsXreffed(gs, cs, joiner, member);
            if (withAll) {
                group.push_back(joiner);
                placed = true;
                break;
            }
        }
        if (placed) continue;
        // A field paired with itself is listed once, since AddXrefGroupFromString_E refuses a
        // repeated field.
        if (a == b)
            groups.push_back({a});
        else
            groups.push_back({a, b});
    }
    if (groups.empty()) {
        // No usable pair: the configured groups stay.
        BuildXrefGroupsFromConfig_E(gs, cs);
        return;
    }
    sstring text = groups.size() == 1 ? sstring("default") : GroupsText(groups);
    ApplyGroupsText_E(gs, cs, text, "(internal config setting crg)");
    if (gs.errorFlag) return;
    BuildXrefGroupsFromConfig_E(gs, cs);
}

// ---- The matrix

void SetupXrefsArray(GlobalsStruct& gs, ConfigStruct&) {
    size_t fields = static_cast<size_t>(FieldCount(gs));
    gs.xrefMatrix.assign(fields * fields, 0);
    for (size_t i = 0; i < fields; i++) gs.xrefMatrix[i * fields + i] = 1;
}

void SetXreffed(GlobalsStruct& gs, ConfigStruct&, long a, long b, bool value) {
    long fields = FieldCount(gs);
    if (a < 0 || b < 0 || a >= fields || b >= fields) return;
    size_t n = static_cast<size_t>(fields);
    // A matrix sized for another field count is left alone, because a * n + b would hit the wrong
    // cell or run past the end.
    if (gs.xrefMatrix.size() != n * n) return;
    gs.xrefMatrix[static_cast<size_t>(a) * n + static_cast<size_t>(b)] = value ? 1 : 0;
    gs.xrefMatrix[static_cast<size_t>(b) * n + static_cast<size_t>(a)] = value ? 1 : 0;
}

bool IsXreffed(GlobalsStruct& gs, ConfigStruct&, long a, long b) {
    long fields = FieldCount(gs);
    if (a < 0 || b < 0 || a >= fields || b >= fields) return false;
    size_t n = static_cast<size_t>(fields);
    // Until SetupXrefsArray has run for this field count the answer is false, even for a field
    // with itself.
    if (gs.xrefMatrix.size() != n * n) return false;
    return gs.xrefMatrix[static_cast<size_t>(a) * n + static_cast<size_t>(b)] != 0;
}

void BuildXrefsArrayFromCGI(GlobalsStruct& gs, ConfigStruct& cs) {
    SetupXrefsArray(gs, cs);
    if (!gs.formXrefFields || !gs.formXrefFields2) return;
    long fields = FieldCount(gs);
    const std::vector<long>& first = *gs.formXrefFields;
    const std::vector<long>& second = *gs.formXrefFields2;
    for (size_t p = 0; p < first.size() && p < second.size(); p++) {
        long a = first[p], b = second[p];
        if (a >= 0 && b >= 0 && a < fields && b < fields) SetXreffed(gs, cs, a, b, true);
    }
}

void BuildXrefsArrayFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs) { QV_INTERNAL_ERROR(gs, cs); }

// ---- The group for a page

XrefGroup* FindXrefGroupForPage(GlobalsStruct& gs, ConfigStruct&, const HitQuery& query,
                                unsigned long field) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db) return nullptr;
    size_t fields = static_cast<size_t>(FieldCount(gs));
    // A mark is a field the page needs and the group has not yet supplied: every limited field,
    // plus field itself whether limited or not. The marks are set afresh for each group because
    // the previous one cleared its members.
    std::vector<unsigned char> marks(fields, 0);
    for (long g = 0; g < db->numXrefGroups; g++) {
        for (size_t f = 0; f < fields; f++) marks[f] = f < query.size() && query[f].limited ? 1 : 0;
        // A field outside the record belongs to no group.
        if (field >= fields) return nullptr;
        marks[field] = 1;
        const XrefGroup* group = db->xrefGroups[g];
        // With fields 0 and 2 needed, group {0,1} leaves mark 2 standing and is passed over; {0,2}
        // clears both and is returned.
        for (unsigned long i = 0; i < group->count; i++) {
            long member = group->fields[i];
            if (member >= 0 && static_cast<size_t>(member) < fields) marks[static_cast<size_t>(member)] = 0;
        }
        bool left = false;
        for (size_t f = 0; f < fields && !left; f++) left = marks[f] != 0;
        // The group still belongs to the DatabaseInfo, so the pointer is valid only until the next
        // cleanup or rebuild.
        if (!left) return db->xrefGroups[g];
    }
    return nullptr;
}
