#include "config/post_config.h"

void HandleAdditionsAndDeletions_E(GlobalsStruct&, ConfigStruct&) {}
