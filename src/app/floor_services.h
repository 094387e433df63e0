// What the top hands down at start-up: the services of higher floors that
// lower units call (see FloorServices in foundation/process_globals.h).
#ifndef QUORVEL_APP_FLOOR_SERVICES_H
#define QUORVEL_APP_FLOOR_SERVICES_H

// Fills floorServices; the process calls it once before its first record.
void InstallFloorServices();

#endif
