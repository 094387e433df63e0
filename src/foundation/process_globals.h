// Values the whole process shares: the information directory, the default
// configuration file name, two counters, the graphics mark, the top records,
// and the services that higher floors hand down. None of them is locked: the
// directory, the file name, the counters and the graphics mark are read and
// set by the main thread alone (the database threads never touch them), and
// the rest are set at start-up, before any other thread runs.
#ifndef QUORVEL_FOUNDATION_PROCESS_GLOBALS_H
#define QUORVEL_FOUNDATION_PROCESS_GLOBALS_H

#include <cstring>
#include <map>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseInfo;
class PageDescriptor;

extern GlobalsStruct* topGS;
extern ConfigStruct* topCS;

extern bool multithreadingAvailable;

extern sstring tempEmptyString;
extern sstring hostimage, netimage, fileimage, dirimage, yearimage, monthimage, dayimage, timeimage,
    barimage, rightimage, downimage, checkimage, uncheckimage;

// The installation's administrative password digest, as the password file
// holds it (server/password); empty when there is none. Whole process: the
// password file lives in the information directory every record shares.
extern sstring storedPasswordDigest;

// Orders keys byte by byte and lets a plain C text be looked up without
// building an sstring.
struct DomainKeyLess {
    using is_transparent = void;
    bool operator()(const sstring& a, const sstring& b) const { return strcmp(a.c_str(), b.c_str()) < 0; }
    bool operator()(const sstring& a, const char* b) const { return strcmp(a.c_str(), b) < 0; }
    bool operator()(const char* a, const sstring& b) const { return strcmp(a, b.c_str()) < 0; }
};
// Top-level domain to description ("fr" is France), and the length of the
// longest description, for aligning labels; InitDomainNames (log/domain_names)
// fills them. Whole process: filled once at start-up, the same for every record.
extern std::map<sstring, sstring, DomainKeyLess> domainDescriptions;
extern long max_domain_description_length;

sstring GetQuorvelInfoDirectory();
void SetQuorvelInfoDirectory(sstring path);
sstring GetDefaultConfigFilename();
void SetDefaultConfigFilename(sstring path);

void IncrementNumActiveThreads();
void DecrementNumActiveThreads();
long GetNumActiveThreads();
void IncrementNumRequestsProcessed();
void DecrementNumRequestsProcessed();
long GetNumRequestsProcessed();

// Set and clear the record's mark that it is using the graphics library
// (holdsGraphicsLock); nested drawing code keeps an outer mark (GraphicsLock).
void StartUsingGD(GlobalsStruct& gs, ConfigStruct& cs);
void DoneUsingGD(GlobalsStruct& gs, ConfigStruct& cs);

// Would create the process-wide locks of a threaded program; there are none
// to create (see above), so it does nothing and nothing calls it.
void InitMutex();

// Services of higher floors that lower units call. A unit may include only
// its own floor and those below it, so the program's top (app) hands these
// down at start-up, before any record is made; they live here because every
// record of the process uses the same ones.
struct FloorServices {
    // Database: frees what a database record holds of segments,
    // cross-reference groups and staging.
    void (*releaseDatabaseStorage)(DatabaseInfo& info) = nullptr;
    // Reports: the first item of field's limit in the configuration's apparent
    // root page, 0 when that page gives none.
    unsigned long (*apparentRootItem)(ConfigStruct& cs, long field) = nullptr;
    // Reports: the tag of a named image of the pictures folder, making its GIF
    // file when it is missing; a temporary image belongs to the request.
    sstring (*imageTag_E)(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName, long width, long height,
                          bool temporary) = nullptr;
    // Config: what markup reads of an option named in a text (see
    // OptionValueForMarkup_E and OptionLabelForMarkup_E), and a database
    // field's name.
    bool (*optionValueText_E)(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, sstring& value) = nullptr;
    bool (*optionLabel_E)(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, sstring& label) = nullptr;
    sstring (*databaseFieldName_E)(GlobalsStruct& gs, ConfigStruct& cs, long field) = nullptr;
    // Config: reads the text of a language module, which is option text.
    void (*readLanguageModuleText_E)(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text,
                                     const char* label) = nullptr;
    // Database: forgets the record's cross-reference groups, whose field
    // numbers a deleted database field leaves stale.
    void (*forgetCrossReferenceGroups_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // App: tears down what a record pair holds of a run (the server purges
    // resident records with it).
    void (*cleanupRecord_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Reports: whether the record's current page limits the database field.
    bool (*pageLimitsField_E)(GlobalsStruct& gs, ConfigStruct& cs, long field) = nullptr;
    // Admin: the link that flips one boolean option of a statistics page.
    void (*turnDownAnnotation_E)(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool checkStyle,
                                 const sstring& shortcut, bool value, const sstring& extraOptionText,
                                 const char* label) = nullptr;
    // Server: the keyed administrative proof that pages of this request carry
    // in their forms; empty when the request is neither password-given nor
    // exempt, or no proof can be made.
    sstring (*administrativeProof_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Admin: runs the current interview page (the password checks ask for
    // passwords with it).
    void (*generateInterviewPage_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Server: the authentication step of a submitted form (the exemption, a
    // posted proof or check_password).
    void (*authenticateRequest_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Server: the administrative, configuration and statistics password
    // checks of a web request (a password page ends the run).
    void (*requirePasswords_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Server: draws the progress of target's bar on the record's console or
    // page (GenerateProgressDisplay_E).
    void (*progressDisplay_E)(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target, double value, bool embedded,
                              bool refresh, bool admin) = nullptr;
    // Admin: whether the run's pages may show images (the server directory is
    // set and served, and the information directory exists).
    bool (*imagesAvailable)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // App: sets up a fresh record pair and runs it, as the built-in server
    // does for every request.
    void (*initRecord_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    void (*startRunning_E)(GlobalsStruct* gs, ConfigStruct* cs) = nullptr;
    // App: the periodic work of the built-in server's accept loop.
    void (*periodicTasks_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    void (*purgeInactiveDatabases_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // App: runs a scheduled item (configuration and action) inline on a
    // record pair of its own, reports its error and releases the pair; true
    // when the run had no error.
    bool (*runScheduledItem_E)(GlobalsStruct& gs, ConfigStruct& cs, const sstring& configuration,
                               const sstring& action) = nullptr;
    // Server: the scheduler page a submitted form returns to.
    void (*schedulingPage_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Server: stops the run working in target and answers the browser that asked.
    void (*cancelProcessing_E)(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target) = nullptr;
    // App: keeps the text as the last operation on the configuration's database.
    void (*logLastOperation_E)(GlobalsStruct& gs, ConfigStruct& cs, const char* text) = nullptr;
    // Server: makes password the administrative password and writes its file.
    void (*storeAdministrativePassword_E)(GlobalsStruct& gs, ConfigStruct& cs, const sstring& password) = nullptr;
    // Admin: the full main menu's access check; false with the error flag set
    // (a password page sent, or the refusal).
    bool (*passesMenuCheck_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Admin: sends the administrative main menu (the user menu with limited) and ends the run.
    void (*mainMenu_E)(GlobalsStruct& gs, ConfigStruct& cs, bool limited) = nullptr;
    // Admin: the names of every configuration the menus list; reading them
    // leaves their options in the pair.
    std::vector<sstring> (*listedConfigurationNames_E)(GlobalsStruct& gs, ConfigStruct& cs) = nullptr;
    // Admin: one select menu of the listed configurations.
    void (*configurationsMenu_E)(GlobalsStruct& gs, ConfigStruct& cs, const sstring& selectName,
                                 const sstring& selectedName, const sstring& interviewType,
                                 bool includePasswordProtected, bool blankFirst, bool skipHidden) = nullptr;
    // Admin: the picture button that opens or closes one row of a table, up to
    // its name; the caller ends the tag.
    void (*expandCollapseButton_E)(GlobalsStruct& gs, ConfigStruct& cs, bool expanded, const char* what, long n,
                                   const char* collapseLabel, const char* expandLabel) = nullptr;
};
extern FloorServices floorServices;

#endif
