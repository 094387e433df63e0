/*
 * Turns an item's text into the chain of its ancestors, one level at a time, and gives each level
 * its item number. Init_E analyses the text, Reset starts a walk, and StepUp moves past the levels
 * the limits leave out and has NewLevel shape the text. GetCurrentSuperItem_E then numbers that
 * text, remembers the number per level and, when asked, links the level visited before as its
 * child. The levels share one buffer, cut or blanked in place, so currentSuperitem holds only
 * until the next step.
 */
#include "database/superitems.h"

#include <cstring>
#include <string>

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "database/compute_subs.h"
#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"

namespace {

const long kNothingSuppressed = 2147483647;

sstring Text(long value) { return sstring(std::to_string(value).c_str()); }

DatabaseFieldInfo* FieldInfo(GlobalsStruct& gs, long field) {
    DatabaseInfo* db = gs.dbInfo;
    if (!db || !db->databaseFields || field < 0 || field >= db->numDatabaseFields) return nullptr;
    return db->databaseFields[field];
}

}  // namespace

// ---- SuperItems

SuperItems::SuperItems(GlobalsStruct* gs, ConfigStruct* cs, long field, LogFieldInfo* logField)
    : gs(gs), cs(cs), dbfieldnum(field), logField(logField) {
    CopyItem("");
}

SuperItems::~SuperItems() {}

// The assign may move the buffer, so both pointers are set again. A pending cut is forgotten,
// because its saved byte belonged to the old text.
void SuperItems::CopyItem(const char* item) {
    size_t length = strlen(item);
    text.assign(item, item + length + 1);
    itemvalue = text.data();
    currentSuperitem = itemvalue;
    cutPosition = -1;
}

// Only one byte can be saved, hence the undo first. In /a/b.html a cut after position 2 puts the
// end at index 3, over the b, and leaves /a/.
void SuperItems::CutAfter(long position) {
    UndoCut();
    cutPosition = position + 1;
    savedByte = itemvalue[cutPosition];
    itemvalue[cutPosition] = '\0';
}

void SuperItems::UndoCut() {
    if (cutPosition < 0) return;
    itemvalue[cutPosition] = savedByte;
    cutPosition = -1;
}

void SuperItems::SetItem(const char* item, bool newComputeSubitems) {
    CopyItem(item ? item : "");
    computeSubitems = newComputeSubitems;
    // The messages of a walk need the verbose level of this run or its master.
    verbosity = cs->verbose;
    GlobalsStruct* master = gs->master;
    if (master && master->config && master->config->verbose > verbosity) verbosity = master->config->verbose;
    previousSuperitemNum = -1;
    numLevels = 0;
    levelItemNumbers.clear();
}

void SuperItems::ApplyLimits(bool applyLimits) {
    DatabaseFieldInfo* info = FieldInfo(*gs, dbfieldnum);
    alwaysIncludeLeaves = info && info->alwaysIncludeLeaves;
    if (applyLimits && info) {
        topLevel = info->collapsedLevels;
        bottomLevel = info->lowestUnsuppressedLevel == 0 ? kNothingSuppressed : info->lowestUnsuppressedLevel;
    } else {
        topLevel = 0;
        bottomLevel = kNothingSuppressed;
    }
}

void SuperItems::EnsureLevels() {
    if (level < numLevels) return;
    levelItemNumbers.resize(static_cast<size_t>(level) + 1, -1);
    numLevels = level + 1;
}

// With leaf 6, topLevel 2 and bottomLevel 4 a walk visits levels 4, 3 and 0. The number of the
// level being left is taken before the loop, so a link joins the last visited level to the next
// kept one across skipped levels.
void SuperItems::StepUp() {
    if (level < 0) return;
    // The leaf below is derived from numLevels, which the first step of an item fixes, so a Reset
    // must start one above the leaf wherever limits are to apply.
    EnsureLevels();
    // The entries run from level 0 to one spare above the leaf.
    long leaf = numLevels - 2;
    previousSuperitemNum = levelItemNumbers[static_cast<size_t>(level)];
    for (;;) {
        long b = --level;
        if (b == leaf && alwaysIncludeLeaves) break;
        if (b <= 0) break;
        if (b > bottomLevel) continue;  // suppressed
        // When collapsing would swallow a whole short item, its leaf is still kept: with topLevel
        // 3 and leaf 2 the walk visits 2, then 0, unless level 2 is suppressed.
        if (topLevel == 0 || (topLevel >= leaf && b == leaf) || b > topLevel) break;
        // collapsed
    }
    if (level >= 0) NewLevel();
}

// It steps before it looks anything up, so the level it is called on must have been looked up
// already if it is to be linked to its parent.
void SuperItems::NextSuperItem_E(bool registerAll) {
    for (;;) {
        StepUp();
        if (!registerAll || level < 0) return;
        GetCurrentSuperItem_E();
        if (gs->errorFlag) return;
    }
}

long SuperItems::GetCurrentSuperItem_E() {
    if (level < 0) return -1;
    if (level >= numLevels) EnsureLevels();
    // This reference points into levelItemNumbers, so the vector must not grow before the number
    // is stored.
    long& entry = levelItemNumbers[static_cast<size_t>(level)];
    if (entry != -1) return entry;
    unsigned long number = level == 0 ? GetRoot_E(*gs, *cs, dbfieldnum, true)
                                      : GetNumFromItem_E(*gs, *cs, dbfieldnum, currentSuperitem);
    if (gs->errorFlag) return 0;
    // Taken at once, because the item lookups for the messages below could change the flag.
    bool isNew = level != 0 && gs->itemNumberLookupFlag;
    if (std::ostream* out = verbosity > 3 ? OutputStreamWithVerbose(*gs, *cs, 3) : nullptr) {
        sstring name = GetFieldNameFromDBFieldNum_E(*gs, *cs, dbfieldnum);
        sstring itemText = GetItemFromNum_E(*gs, *cs, dbfieldnum, number);
        if (gs->errorFlag) return 0;
        SetLanguageModuleLocalVariable_E(*gs, *cs, "PARAM1", Text(level));
        SetLanguageModuleLocalVariable_E(*gs, *cs, "PARAM2", name);
        SetLanguageModuleLocalVariable_E(*gs, *cs, "PARAM3", itemText);
        SetLanguageModuleLocalVariable_E(*gs, *cs, "PARAM4", Text(static_cast<long>(number)));
        *out << ProcessDocPage_E(*gs, *cs, "{MSG_SUPERITEM}") << "\n";
        if (gs->errorFlag) return 0;
    }
    if (computeSubitems && previousSuperitemNum > 0 && number > 0) {
        if (std::ostream* out = verbosity > 5 ? OutputStreamWithVerbose(*gs, *cs, 5) : nullptr) {
            sstring childText = GetItemFromNum_E(*gs, *cs, dbfieldnum, static_cast<unsigned long>(previousSuperitemNum));
            sstring parentText = GetItemFromNum_E(*gs, *cs, dbfieldnum, number);
            if (gs->errorFlag) return 0;
            SetLanguageModuleLocalVariable_E(*gs, *cs, "PARAM1", childText);
            SetLanguageModuleLocalVariable_E(*gs, *cs, "PARAM2", parentText);
            SetLanguageModuleLocalVariable_E(*gs, *cs, "PARAM3", Text(level));
            *out << ProcessDocPage_E(*gs, *cs, "{MSG_ADDED_SUPERITEM}") << "\n";
            if (gs->errorFlag) return 0;
        }
        AddSubitem_E(*gs, *cs, dbfieldnum, number, static_cast<unsigned long>(previousSuperitemNum));
        if (gs->errorFlag) return 0;
        // An ancestor that existed and still holds its link has its own
        // ancestors linked already; one whose link was pruned links again.
        if (level == 0 || (!isNew && HasParentLink(*gs, dbfieldnum, number))) computeSubitems = false;
    }
    if (level == 0) computeSubitems = false;
    entry = static_cast<long>(number);
    return entry;
}

std::ostream& operator<<(std::ostream& out, const SuperItems& w) {
    out << "SuperItems[dbfieldnum=" << w.dbfieldnum << "; itemvalue=" << w.itemvalue << "; level=" << w.level
        << "; superitemsArraySize: " << w.levelItemNumbers.capacity() << "; numLevels: " << w.numLevels
        << "; computeSubitems: " << (w.computeSubitems ? 1 : 0) << "; previousSuperitemNum: " << w.previousSuperitemNum
        << "; alwaysIncludeLeaves: " << (w.alwaysIncludeLeaves ? 1 : 0) << "; currentSuperitem: " << w.currentSuperitem
        << std::endl;
    return out;
}

// ---- Hierarchical fields

SuperItemsHierarchical::SuperItemsHierarchical(GlobalsStruct* gs, ConfigStruct* cs, long field, LogFieldInfo* logField,
                                               bool hostField)
    : SuperItems(gs, cs, field, logField), hostField(hostField) {
    // Only the first two divider characters count; a field with fewer has fewer.
    const sstring& text = logField->dividers;
    for (unsigned long i = 0; i < text.length() && i < 2; i++) dividers[dividerCount++] = text[i];
}

void SuperItemsHierarchical::Init_E() {
    dividerPositions.clear();
    long length = static_cast<long>(strlen(itemvalue));
    bool digitsAndDots = length > 0;
    for (long i = 0; i < length; i++) {
        char c = itemvalue[i];
        if ((dividerCount > 0 && c == dividers[0]) || (dividerCount > 1 && c == dividers[1]))
            dividerPositions.push_back(i);
        if (!((c >= '0' && c <= '9') || c == '.')) digitsAndDots = false;
    }
    endsWithDivider = length > 0 && !dividerPositions.empty() && dividerPositions.back() == length - 1;
    ipNumber = hostField && digitsAndDots;
}

void SuperItemsHierarchical::Reset() {
    long n = static_cast<long>(dividerPositions.size());
    DatabaseInfo* db = gs->dbInfo;
    // A walk can clear this flag but not set it. With no leading divider, x.y.z has two dividers
    // and leaf 3, so bottomLevel 2 leaves the full host name out.
    if (db && db->allHostsAreFullyQualified) {
        bool hostDatabaseField = gs->specialDatabaseFieldNumbers[kSpecialDbHost] == dbfieldnum;
        if ((ipNumber && cs->omit_ip_numbers_from_host_hierarchy) ||
            (hostDatabaseField && !alwaysIncludeLeaves && n >= bottomLevel))
            db->allHostsAreFullyQualified = false;
    }
    UndoCut();
    // One level per divider, less one when the last divider ends the item, plus one when no
    // leading divider serves as the root, plus one for IP Numbers. With a leading divider,
    // /a/b.html has leaf 2: level 1 is /a/ and level 0 is the root.
    long leaf = n - (endsWithDivider ? 1 : 0) + (logField->leadingDivider ? 0 : 1) + (ipNumber ? 1 : 0);
    level = leaf + 1;
    currentSuperitem = itemvalue;
    StepUp();
}

void SuperItemsHierarchical::NewLevel() {
    long k = level;
    long n = static_cast<long>(dividerPositions.size());
    if (logField->leftToRight) {
        UndoCut();
        long i = logField->leadingDivider ? k : k - 1;
        if (i >= 0 && i < n) CutAfter(dividerPositions[static_cast<size_t>(i)]);
        currentSuperitem = itemvalue;
        return;
    }
    // Right to left: each level is a tail of the item, from a divider on.
    if (ipNumber) {
        if (k == 0) {
            currentSuperitem = ipNumbersText + strlen(ipNumbersText);
            return;
        }
        if (k == 1) {
            currentSuperitem = ipNumbersText;
            return;
        }
        // IP Numbers takes level 1, so the tails below it are counted one less.
        k--;
    }
    if (k > n || k == 0)
        currentSuperitem = itemvalue;
    else
        currentSuperitem = itemvalue + dividerPositions[static_cast<size_t>(n - k)];
}

// ---- URLs

void SuperItemsURL::Init_E() {
    boundaries.clear();
    long length = static_cast<long>(strlen(itemvalue));
    bool inQuery = false;
    for (long i = 0; i < length; i++) {
        char c = itemvalue[i];
        // Slashes after the first question mark are no levels: /p/q?x=1/2 has boundaries 0, 2 and
        // 4, so its levels from the leaf up are the whole text, /p/q?, /p/, / and the root.
        if (c == '?') {
            boundaries.push_back(i);
            inQuery = true;
        } else if (c == '/' && !inQuery) {
            // "://" gives one boundary, at its second slash.
            if (i > 0 && itemvalue[i - 1] == ':' && itemvalue[i + 1] == '/') continue;
            boundaries.push_back(i);
        }
    }
    endsAtBoundary = !boundaries.empty() && boundaries.back() == length - 1;
    Reset();
}

void SuperItemsURL::Reset() {
    UndoCut();
    long n = static_cast<long>(boundaries.size());
    // Starts one above the leaf, which is level n + 1, or n when the last boundary ends the text:
    // /p/q? has leaf 3. An empty item starts at 1 and so visits only the root.
    level = itemvalue[0] == '\0' ? 1 : n + 2 - (endsAtBoundary ? 1 : 0);
    currentSuperitem = itemvalue;
    StepUp();
}

void SuperItemsURL::NewLevel() {
    UndoCut();
    long k = level;
    long n = static_cast<long>(boundaries.size());
    if (!(k == 0 || k - 1 >= n || (k == n && endsAtBoundary))) CutAfter(boundaries[static_cast<size_t>(k - 1)]);
    currentSuperitem = itemvalue;
}

// ---- Date-times

void SuperItemsDateTime::Init_E() {
    valid = strlen(itemvalue) == 20;
    if (valid) {
        // Whatever character separates date and time becomes a space, so that both spellings give
        // the same item text.
        itemvalue[11] = ' ';
        memcpy(saved, itemvalue, sizeof saved);
    } else {
        CopyItem("{corrupt}");
    }
    Reset();
}

void SuperItemsDateTime::Reset() {
    if (!valid) {
        level = 1;
    } else {
        // An earlier walk blanked the buffer on its way up, and saved brings the full item back.
        // It holds 20 bytes, so the terminator at index 20 is left alone.
        memcpy(itemvalue, saved, sizeof saved);
        // The item may itself be a coarser time, and its finest part not blanked decides the leaf.
        // One with only month and year filled in starts at 3, one above its leaf 2.
        if (itemvalue[19] != '_')
            level = 7;
        else if (itemvalue[16] != '_')
            level = 6;
        else if (itemvalue[13] != '_')
            level = 5;
        else if (itemvalue[0] != '_')
            level = 4;
        else if (itemvalue[3] != '_')
            level = 3;
        else
            level = 2;
    }
    currentSuperitem = itemvalue;
    StepUp();
}

void SuperItemsDateTime::NewLevel() {
    currentSuperitem = itemvalue;
    if (!valid) return;
    // Blank every part finer than the level: second, minute, hour, day, month.
    static const struct {
        long below;
        int first, count;
    } parts[] = {{6, 18, 2}, {5, 15, 2}, {4, 12, 2}, {3, 0, 2}, {2, 3, 3}};
    // Level 4 blanks seconds and minutes; level 1 leaves only the year. Blanking adds up, so going
    // back to a finer level needs Reset.
    for (const auto& part : parts)
        if (level < part.below) memset(itemvalue + part.first, '_', static_cast<size_t>(part.count));
}

// ---- Flat fields

void SuperItemsFlat::Init_E() {
    currentSuperitem = itemvalue;
    Reset();
}

void SuperItemsFlat::Reset() {
    // Starts on the leaf itself, without StepUp, so the limits cannot skip the item; the next step
    // up reaches the root.
    level = 1;
    NewLevel();
}

void SuperItemsFlat::NewLevel() { currentSuperitem = itemvalue; }

// ---- Making walkers

SuperItems* GetSuperItems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item, bool computeSubitems,
                            bool applyLimits) {
    if (!FieldInfo(gs, field)) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    LogFieldInfo* logField = GetLogFieldInfoFromDBFieldNum_E(gs, cs, field);
    if (gs.errorFlag || !logField) return nullptr;
    long type = logField->GetLogFieldType_E();
    if (gs.errorFlag) return nullptr;
    SuperItems* walker;
    if (type == kTypePage || type == kTypeHost || type == kTypeHierarchical)
        walker = new SuperItemsHierarchical(&gs, &cs, field, logField, type == kTypeHost);
    else if (type == kTypeURL)
        walker = new SuperItemsURL(&gs, &cs, field, logField);
    else if (type == kTypeDateTime)
        walker = new SuperItemsDateTime(&gs, &cs, field, logField);
    else
        walker = new SuperItemsFlat(&gs, &cs, field, logField);
    // Init_E may already take the first step, which needs the limits and the new text in place.
    walker->ApplyLimits(applyLimits);
    walker->SetItem(item, computeSubitems);
    walker->Init_E();
    if (!gs.errorFlag) walker->Reset();
    if (gs.errorFlag) {
        delete walker;
        return nullptr;
    }
    return walker;
}

SuperItems* SetSuperItems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const char* item, bool computeSubitems,
                            bool applyLimits) {
    if (!FieldInfo(gs, field)) {
        QV_INTERNAL_ERROR(gs, cs);
        return nullptr;
    }
    size_t needed = static_cast<size_t>(gs.dbInfo->numDatabaseFields) + 1;
    if (gs.superItemWalkers.size() < needed) gs.superItemWalkers.resize(needed, nullptr);
    SuperItems*& walker = gs.superItemWalkers[static_cast<size_t>(field)];
    if (!walker) {
        // On failure null is stored and the next call tries again. The slot keeps the walker for
        // later items, so the caller must not delete it.
        walker = GetSuperItems_E(gs, cs, field, item, computeSubitems, applyLimits);
        return walker;
    }
    walker->SetItem(item, computeSubitems);
    // Limits follow every call, so a walk without them never leaks into the next.
    walker->ApplyLimits(applyLimits);
    // For hierarchical fields this leaves level where the last walk ended, so the caller's Reset
    // must come before any lookup.
    walker->Init_E();
    return gs.errorFlag ? nullptr : walker;
}
