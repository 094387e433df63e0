// The post-configuration step of the database: the database fields of the
// run's DatabaseInfo and its cross-reference groups, from the options.
#ifndef QUORVEL_DATABASE_DATABASE_SETUP_H
#define QUORVEL_DATABASE_DATABASE_SETUP_H

struct GlobalsStruct;
struct ConfigStruct;

// Database fields and cross-reference groups (from the form's boxes when a
// form sent them); a record that borrows its database leaves it alone.
void PostConfigSetupDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// A hook for checks of the database fields; it checks nothing.
void VerifyDatabaseFieldInfo_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
