// One form variable of an administration form turned into an action or option text.
#ifndef QUORVEL_ADMIN_FORM_VARIABLES_H
#define QUORVEL_ADMIN_FORM_VARIABLES_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

void HandleCGIVariable_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, const sstring& value);

#endif
