// The old name of config/option_copies.h, kept only because
// src/database/write_database.cpp still includes it; it goes when that file
// is next changed.
#ifndef QUORVEL_CONFIG_GLOBALS_H
#define QUORVEL_CONFIG_GLOBALS_H

#include "config/option_copies.h"

#endif
