// The administrative password and the access checks of web requests.
#ifndef QUORVEL_SERVER_PASSWORD_H
#define QUORVEL_SERVER_PASSWORD_H

struct GlobalsStruct;
struct ConfigStruct;

// Loads the stored password digest, or handles choosing the first password.
void GetPassword_E(GlobalsStruct& gs, ConfigStruct& cs);
// Enforces the administrative, configuration and statistics passwords of a web request.
void CheckForRequiredPassword_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
