// First-run checks: the information directory, the default configuration file
// and the server directory.
#ifndef QUORVEL_ADMIN_FIRST_RUN_CHECKS_H
#define QUORVEL_ADMIN_FIRST_RUN_CHECKS_H

struct GlobalsStruct;
struct ConfigStruct;

// Locates or creates the information directory. Interactive, a web run
// shows the choose-information-directory interview when neither works, and a
// console run fails unless this user can write the directory, naming it.
void VerifyInfoDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, bool interactive);
// Creates the default configuration file from the current options when it is missing.
void VerifyDefaultConfig(GlobalsStruct& gs, ConfigStruct& cs);
// Makes sure the server directory and URL are set, or starts their interview.
void VerifyServerDirectory_E(GlobalsStruct& gs, ConfigStruct& cs);
// Fails unless the configured log source exists.
void VerifyLogFileExistence_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
