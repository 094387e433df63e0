/*
 * Reads an expiry period in two passes over the same token: a throwaway integer checks it, then
 * the string base class stores it.
 */
#include "options/expiry_days_value.h"

#include <iterator>

#include "foundation/globals_struct.h"

ConfigExpiryDays::ConfigExpiryDays(GlobalsStruct& gs, ConfigStruct& cs, const char* text)
    : ConfigString(gs, cs, text) {}

void ConfigExpiryDays::GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option,
                                       const char* configName, long paramNo, TokenPos& position, TokenPos end) {
    // The value is the token after position; a missing or empty one goes straight to the string
    // reading.
    if (position != end && std::next(position) != end && std::next(position)->length() > 0) {
        // The integer reading gives the checks and their messages; its value is dropped.
        TokenPos probe = position;
        ConfigLong days(1, 1, kLargestLong);
        days.GetFromConfig_E(gs, cs, option, configName, paramNo, probe, end);
        if (gs.errorFlag) {
            // On failure the caller's position moves to where the integer reading stopped.
            position = probe;
            return;
        }
    }
    ConfigString::GetFromConfig_E(gs, cs, option, configName, paramNo, position, end);
}

ConfigVar* ConfigExpiryDays::Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const {
    ConfigExpiryDays* copy = new ConfigExpiryDays(gs, cs, text ? text : "");
    // The constructor takes only the text, so both marks are copied separately.
    copy->set = set;
    copy->used = used;
    return copy;
}
