// The state of one run: one command-line or CGI run, one request of the
// built-in server, one scheduled run or the periodic task. Every function of a
// run takes it, with its ConfigStruct, as its first two arguments. The record
// that main creates is the master and alone holds the process-wide collections.
#ifndef QUORVEL_FOUNDATION_GLOBALS_STRUCT_H
#define QUORVEL_FOUNDATION_GLOBALS_STRUCT_H

#include <regex.h>

#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/pi_thread.h"
#include "foundation/scheduled_item.h"
#include "foundation/sstring.h"

struct ConfigStruct;
class DatabaseInfo;
class LanguageModule;
class LogSource;
class PageDescriptor;
class PageBuffer;
class ScanLogInfo;
class SuperItems;
struct IPNumberCache;
struct AccountingState;
class StaticPageQueue;
struct BarImages;
class PISocket;
class ConfigFileInfo;
class PasswordAttempts;

// Slots of GlobalsStruct::pendingChanges; -1 in a slot means nothing pending.
enum PendingChange {
    kPendingDeleteFilter = 0,
    kPendingInsertFilter,
    kPendingDeleteDatabaseField,
    kPendingInsertDatabaseField,
    kPendingDeleteLogField,
    kPendingInsertLogField,
    kPendingChangeCount
};

// Expand and collapse state of the administration forms.
struct ExpandState {
    long expandLogField = -1;
    long collapseLogField = -1;
    long expandFilter = -1;
    long collapseFilter = -1;
    bool expandAllLogFields = false;
    bool collapseAllLogFields = false;
    bool expandAllFilters = false;
    bool collapseAllFilters = false;
};

// Progress bar state of a long run. The operation's start and its count of
// entries belong to the work (the log read and expiry set them) and outlive a
// bar; the rest is the bar's, reset when it starts.
struct ProgressState {
    time_t startTime = 0;
    long entriesProcessed = 0;
    sstring title;
    double maximum = 0;
    double value = 0;
    time_t barStartTime = 0;
    time_t lastDisplayTime = 0;
    // Characters of the progress line last written to the console, erased
    // before the next one is drawn.
    size_t consoleLineLength = 0;
    // The temporary configuration that a status page's links reopen; made at
    // the first full display and kept with the record.
    sstring statusConfigFile;
};

// Slots of GlobalsStruct::specialLogFieldNumbers: the log field that plays
// each role, -1 when none does.
enum SpecialLogField {
    kSpecialLogPage = 0,
    kSpecialLogURL,
    kSpecialLogDateTime,
    kSpecialLogDate,
    kSpecialLogTime,
    kSpecialLogHost,
    kSpecialLogAgent,
    kSpecialLogSize,
    kSpecialLogSearchTerms,
    kSpecialLogDomainDescription,
    kSpecialLogBrowserOS,
    kSpecialLogBrowserVersion,
    kSpecialLogBrowserType,
    kSpecialLogSizeRange,
    kSpecialLogFilename,
    kSpecialLogHourOfDay,
    kSpecialLogDayOfWeek,
    kSpecialLogWeekOfYear,
    kSpecialLogDayOfYear,
    kNumSpecialLogFields
};

// Slots of GlobalsStruct::specialDatabaseFieldNumbers: the database field
// that counts the log field of each role, -1 when none does.
enum SpecialDatabaseField {
    kSpecialDbPage = 0,
    kSpecialDbDateTime,
    kSpecialDbHost,
    kSpecialDbURL,
    kSpecialDbAgent,
    kSpecialDbDayOfWeek,
    kSpecialDbSearchTerms,
    kSpecialDbSizeRange,
    kSpecialDbDayOfYear,
    kSpecialDbWeekOfYear,
    kSpecialDbHourOfDay,
    kNumSpecialDatabaseFields
};

struct GlobalsStruct {
    GlobalsStruct();
    ~GlobalsStruct();
    GlobalsStruct(const GlobalsStruct&) = delete;
    GlobalsStruct& operator=(const GlobalsStruct&) = delete;

    // The master record of the process, whichever record it is called on.
    static GlobalsStruct* Master();

    // Status pages kept in the master record under a record's random id.
    void RegisterStatusPageBuffer(const sstring& id, PageBuffer* page);
    PageBuffer* GetStatusPageBuffer(const sstring& id);

    void SetActivelyInUse(bool inUse);
    bool GetActivelyInUse();

    // Pairing and sharing: the record's configuration, the master record, the
    // database record it owns or borrows, and the resident records the master
    // keeps for the built-in server.
    ConfigStruct* config = nullptr;
    GlobalsStruct* master = nullptr;
    DatabaseInfo* dbInfo = nullptr;
    // The record's own database record, set aside while dbInfo is borrowed
    // from a resident record; it is put back before the record is cleaned up.
    DatabaseInfo* ownDbInfo = nullptr;
    std::list<GlobalsStruct*> residentConfigurations;
    bool activelyInUse = false;

    // Status pages: the master's collection, and this record's random
    // identity under which its pages are kept and linked.
    std::map<sstring, PageBuffer*>* statusPageBuffers = nullptr;
    // Their ids, oldest first: past kMaxStatusPages the oldest page goes.
    std::list<sstring> statusPageOrder;
    static const size_t kMaxStatusPages = 100;
    sstring statusPageId;

    // Run mode and life: how the run was started, its command line (split at
    // each "+"; grows as needed) and the memory kept back for reporting
    // running out of memory.
    bool webMode = false;
    bool serverRequest = false;
    bool scheduledRun = false;
    bool initialized = false;
    bool infoDirectoryKnown = false;
    char** argv = nullptr;
    int argc = 0;
    std::vector<sstring> splitArgs;
    // Option text (made with OptionSetting) that the console road applies
    // ahead of the command line: a scheduled run's configuration and action,
    // which must never be split at "+" as command-line words are.
    sstring runOptionText;
    void* memoryReserve = nullptr;

    // Errors: the pending message's buffer and stream, the flag every caller
    // tests, the message taken for the report.
    char* errorBuffer = nullptr;
    std::ostream* errorStream = nullptr;
    bool errorFlag = false;
    sstring errorMessage;
    // An error was shown on the console: the process ends with status 1.
    bool consoleErrorReported = false;
    // A database worker's record: an error's parameters stay in its own
    // languageLocals (no language module is touched off the main thread) until
    // the run's record takes the error over.
    bool detachedErrors = false;

    // Temporary string pools: current pool, fill position, retired pools
    // (with the blocks of texts larger than a pool).
    char* tempStringPool = nullptr;
    unsigned long tempStringOffset = 0;
    std::vector<char*> retiredTempStringPools;

    // Language modules: the record's module, the master's cache of modules,
    // the record's local variables.
    LanguageModule* currentLanguageModule = nullptr;
    std::map<sstring, LanguageModule*> languageModules;
    std::map<sstring, sstring> languageLocals;
    // Locals whose text is markup (expanded where used); all others are data.
    std::set<sstring> languageMarkupLocals;
    // The expansions of plain module texts (ExpandNamedText_E): by upper-cased
    // name, and as whole tables by the table's and the prefix's address and
    // first index (true when kept); made with this module at this version.
    std::map<sstring, sstring> expandedNamedTexts;
    std::map<std::tuple<const void*, const void*, long>, std::pair<bool, std::vector<sstring>>> expandedNameTables;
    const LanguageModule* expandedNamedTextsModule = nullptr;
    unsigned long expandedNamedTextsVersion = 0;
    // Above zero while a module is being loaded for this record: lookups made
    // by the loader itself must not start another load. Per run: each record
    // loads (or takes from the cache) its own module.
    int languageModuleLoadingDepth = 0;
    bool traceLanguageVariables = false;

    // Output and pages: where output goes, the page being built, what has
    // been sent of the response.
    std::ostream* outputStream = nullptr;
    std::ostream* consoleStream = nullptr;
    std::ostream* debugStream = nullptr;
    std::ostream* redirectStream = nullptr;
    PageBuffer* currentPageBuffer = nullptr;
    bool headerWritten = false;
    bool firstPushPart = true;
    bool pageSent = false;
    // Progress lines written to the response, and whether the last of them
    // still shows (the next line or page hides it).
    long progressLines = 0;
    bool progressLineShown = false;
    bool online = true;
    PageDescriptor* forPage = nullptr;
    sstring programName;

    // Request input: the CGI variables, the parts of a form value split over
    // several variables, the client's host and what the request asked for.
    std::map<sstring, sstring> cgiVariables;
    long cgiVariableCount = 0;
    sstring cgiPartText;
    sstring cgiPendingBaseName;
    long cgiLastPartNumber = 0;
    sstring remoteHost;
    // The client's User-Agent names "MSIE" / "Mac" (sizes of legend squares,
    // help icons).
    bool browserIsMSIE = false;
    bool browserIsMac = false;
    bool browsePathOnRequest = false;
    bool newPasswordStored = false;

    // Administration forms: buttons, pending additions and deletions, the
    // expanded and collapsed rows, the temporary configuration file that
    // links re-enter through.
    bool saveClicked = false;
    bool browseInForm = false;
    long pendingChanges[kPendingChangeCount] = {-1, -1, -1, -1, -1, -1};
    ExpandState expandState;
    sstring tempConfigFilename;
    // The temporary configuration the running interview keeps its answers
    // in (the header names it in the form); empty when it keeps none.
    sstring interviewConfigFilename;
    // The interview this run was in when its administration steps ended; a
    // create erases an existing database from the web only after the run that
    // completed the confirmation "verifydbdelete".
    sstring previousInterview;

    // Administration: the option editors' table state.
    // The kind of table editor rows now go into (admin/annotation_tables' SubtableType; 6 is none).
    int currentSubtableType = 6;

    // Administration: form handling.
    // The option text collected from a form's fields; what its fields asked
    // of the pages: a browse begun on a statistics page, the single limits and
    // the field they limit, the clicked category, interview navigation and
    // its jump target, the field-limit rows to expand or collapse (-1 none),
    // and the configuration file a form's rfcf last read.
    sstring formOptionText;
    bool browseFromStatsPage = false;
    sstring singleLimitText;
    sstring singleLimitField;
    sstring clickedCategory;
    bool navigateBack = false;
    bool navigateNext = false;
    bool navigateJump = false;
    sstring jumpTarget;
    long expandFieldLimit = -1;
    long collapseFieldLimit = -1;
    sstring lastFormConfigFile;

    // Administration: menus and first-run checks.
    // The configurations the menus offer (admin/startup), in listing order,
    // and the names of those the last scan could not read.
    std::vector<std::shared_ptr<ConfigFileInfo>> configurations;
    std::vector<sstring> unreadableConfigurations;

    // The request as it came (built-in server: its request line and headers;
    // CGI: the environment): the method, the URL, the user agent, the
    // referring page, the client's numeric address (the peer's; CGI: REMOTE_ADDR).
    sstring httpMethod;
    sstring requestURL;
    sstring userAgent;
    sstring referrer;
    sstring clientAddress;
    // The request carried Forwarded, X-Forwarded-For or X-Real-IP: a proxy
    // may stand between, so the peer's address says nothing of the client.
    bool requestForwarded = false;
    // Its Origin, or lacking one its Referer, names another origin than its Host.
    bool requestCrossOrigin = false;

    // Access: the administrative password was proven by this request (a POST
    // carrying the keyed proof, the password itself, or a first password
    // chosen); only this allows changes of stored data in web mode.
    bool passwordGiven = false;
    // A loopback client of the built-in server or a trusted host: spared the
    // password prompts, and its pages carry the proof; changes still need
    // passwordGiven.
    bool passwordExempt = false;
    // The configuration file read last really lies in TempConfigs/ (decided
    // on the file opened, never on the path's text).
    bool configFromTempConfigs = false;
    // The name the configuration took from its stored file, which names
    // none itself; empty when the configuration was named otherwise.
    sstring configurationNamedAfterFile;

    // Progress display of a long run.
    ProgressState progress;
    bool progressPageClosed = false;
    bool progressRedirected = false;

    // Built-in server and periodic work: serving (the master once it
    // listens, and every request record), the port, the listening descriptor,
    // the connection a request's response goes to (borrowed from the accept
    // loop; null when none), and the host the server binds to.
    bool serving = false;
    long serverPort = 0;
    int listeningDescriptor = -1;
    PISocket* socket = nullptr;
    sstring serverHostText = "(uncomputed)";
    // Master: the schedule, in file and page order; absent until first loaded.
    std::unique_ptr<std::vector<ScheduledItem>> scheduleItems;
    // The local time of the last schedule check, when there was one.
    bool scheduleChecked = false;
    struct tm lastScheduleCheck {};
    std::vector<PIThread>* periodicThread = nullptr;
    time_t lastCleanupTime = 0;
    // Master of the built-in server: the wrong passwords of each client
    // address lately (server/password_attempts; the pointer carries its deleter).
    std::shared_ptr<PasswordAttempts> passwordAttempts;

    // Configuration reading: the token buffer, the numbers given to field names.
    char* tokenBuffer = nullptr;
    std::map<sstring, long> fieldNumbers;
    long nextFieldNumber = 1;

    // Log reading: the source being read, the line shape, the field roles and
    // what the read counted.
    // The source being read, for the "log filename" field (SetCurrentLogSource).
    // Per run: it is the source of this record's read.
    LogSource* currentLogSource = nullptr;
    ScanLogInfo* scanLogInfo = nullptr;
    // The scan a form's "scan log source" button asked for, owned by this
    // record (scanLogInfo may also point at a resident record's scan).
    std::shared_ptr<ScanLogInfo> ownScanLogInfo;
    long* subindexTable = nullptr;
    long subindexTableSize = 0;
    regex_t* logFileRegex = nullptr;
    long specialLogFieldNumbers[kNumSpecialLogFields];
    // The date/time log field is derived from a date and a time field, or there is none.
    bool dateTimeFieldDerivedOrAbsent = false;
    long logBytesRead = 0;
    long acceptedEntries = 0;
    FILE* acceptedEntriesLog = nullptr;
    sstring logSourceDescription;

    // The IP-number cache (ip_number_cache.cpp).
    IPNumberCache* ipCache = nullptr;
    bool ipCacheLoaded = false;

    // Database (src/database): the field roles, the walkers, item lists and
    // cross-reference state of the run.
    long specialDatabaseFieldNumbers[kNumSpecialDatabaseFields];
    std::vector<SuperItems*> superItemWalkers;
    bool itemNumberLookupFlag = false;
    std::vector<std::vector<unsigned long>> itemLists;
    std::vector<long>* formXrefFields = nullptr;
    std::vector<long>* formXrefFields2 = nullptr;
    std::vector<unsigned char> xrefMatrix;
    // Hit accounting's working state for this run (hit_accounting.cpp),
    // made on the first counted entry; freed with the record (the shared
    // pointer carries its deleter, so the record needs only the name).
    std::shared_ptr<AccountingState> hitAccounting;

    // Statistics pages: the buffer of the page being built and whether one is
    // being built; a no-data notice was written (the footer is then left out);
    // the date graph's image file; the item rows the last table wrote and the
    // items of its last remainder row (for its toolbar); the site's page frame
    // once made; the pages a static report still has to write (made by the
    // first offline link, freed with the record).
    PageBuffer* statsPageBuffer = nullptr;
    bool generatingStatistics = false;
    bool noDataReported = false;
    sstring lastDateGraphImagePath;
    bool tableCountsKept = false;
    long tableRowsWritten = 0;
    long tableRemainderItems = 0;
    bool pageFrameMade = false;
    sstring pageFrameHead, pageFrameTail;
    std::shared_ptr<StaticPageQueue> staticPages;

    // Images: whether the record is using the graphics library (StartUsingGD;
    // a mark only, nothing is locked), the image folders of the run, whether the
    // bar image information was loaded in this run, and the images bars are
    // made of (graphs/image_files; the shared pointer carries its deleter).
    bool holdsGraphicsLock = false;
    bool imageFoldersMade = false;
    bool barInfoLoaded = false;
    std::shared_ptr<BarImages> barImages;
    sstring pictsDirectory;
    sstring tempImagesDirectory;
    sstring sharedImagesDirectory;
    // Offline pages (a static report) reach the icon and shared image folder
    // by this relative URL; pictures of one page lie beside it.
    sstring offlinePictsURL;
};

#endif
