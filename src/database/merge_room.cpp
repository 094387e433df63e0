/*
 * Allocates a record's merge room on demand and deletes it on release.
 */
#include "database/merge_room.h"

#include "foundation/database_info.h"

MergeRoom& RecordMergeRoom(DatabaseInfo& info) {
    if (!info.mergeRoom) info.mergeRoom = new MergeRoom;
    return *info.mergeRoom;
}

void ReleaseMergeRoom(DatabaseInfo& info) {
    delete info.mergeRoom;
    // Null makes the next RecordMergeRoom allocate afresh.
    info.mergeRoom = nullptr;
}
