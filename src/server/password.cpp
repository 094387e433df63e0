#include "server/password.h"

void GetPassword_E(GlobalsStruct&, ConfigStruct&) {}

void CheckForRequiredPassword_E(GlobalsStruct&, ConfigStruct&) {}
