// The value of expire_database_data: a text that is either empty (no expiry)
// or a whole number of days from 1 to 2,147,483,647.
#ifndef QUORVEL_OPTIONS_EXPIRY_DAYS_VALUE_H
#define QUORVEL_OPTIONS_EXPIRY_DAYS_VALUE_H

#include "config/config_types.h"

class ConfigExpiryDays : public ConfigString {
public:
    ConfigExpiryDays(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
    // A non-empty token is checked as an integer value 1..max first (range
    // before syntax, with the integer messages); only a good one is stored.
    void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                         long paramNo, TokenPos& position, TokenPos end) override;
    ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
};

#endif
