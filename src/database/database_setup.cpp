/*
 * Rebuilds the database fields of the record that owns the database, then its cross-reference
 * groups. The old field array is freed, a new one is filled with defaults, and the options then
 * overwrite the fields they name by number. A field without an option therefore keeps its
 * defaults.
 */
#include "database/database_setup.h"

#include <strings.h>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/option_instances.h"
#include "database/xref_group.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"

void VerifyDatabaseFieldInfo_E(GlobalsStruct&, ConfigStruct&) {}

void PostConfigSetupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* db = gs.dbInfo;
    // A request record that borrows the master's database leaves it alone.
    if (!db || db->owner != &gs) return;
    if (db->databaseFields) {
        for (long i = 0; i < db->numDatabaseFields; i++) delete db->databaseFields[i];
        quorvel_free(db->databaseFields);
    }
    // Reset at once, so that a count of 0 or a failed allocation leaves an empty array rather than
    // freed pointers.
    db->databaseFields = nullptr;
    db->numDatabaseFields = 0;

    long count = cs.database_field_count > 0 ? cs.database_field_count : 0;
    if (count > 0) {
        DatabaseFieldInfo** fields = static_cast<DatabaseFieldInfo**>(QV_MALLOC(
            gs, cs, sizeof(DatabaseFieldInfo*) * static_cast<unsigned long>(count), "initializing database fields"));
        if (!fields) return;
        for (long i = 0; i < count; i++) {
            DatabaseFieldInfo* field = new DatabaseFieldInfo(gs, cs);
            field->databaseFieldNumber = i;
            field->logFieldName = "untitled";
            field->collapsedLevels = 0;
            field->lowestUnsuppressedLevel = 2;
            field->leavesOnly = false;
            field->alwaysIncludeLeaves = false;
            fields[i] = field;
        }
        // The array and its length are set together, after every slot holds a field.
        db->databaseFields = fields;
        db->numDatabaseFields = count;
    }

    for (ConfigCommand* c : SettableInstances(cs, kCommandTypeDatabaseFieldInfo)) {
        long n = InstanceLong(c, 0);
        // Options number the fields from 1 and the array from 0: with a count of 3, numbers 1 to 3
        // reach slots 0 to 2, while 0 and 4 are skipped. With a count of 0 every option is
        // skipped, so the null array is not indexed.
        if (n < 1 || n > count) continue;
        DatabaseFieldInfo* field = db->databaseFields[n - 1];
        sstring name = InstanceText(c, 1);
        field->logFieldName = strcasecmp(name.c_str(), "path") == 0 ? sstring("page") : name;
        field->collapsedLevels = InstanceLong(c, 3);
        field->lowestUnsuppressedLevel = InstanceLong(c, 4);
        field->leavesOnly = InstanceBool(c, 5);
        field->alwaysIncludeLeaves = InstanceBool(c, 6);
    }

    if (cs.interview_page.length() == 0) {
        VerifyDatabaseFieldInfo_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (gs.formXrefFields)
        BuildXrefGroupsFromCGI_E(gs, cs);
    else
        BuildXrefGroupsFromConfig_E(gs, cs);
}
