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
#include <vector>

#include "foundation/pi_thread.h"
#include "foundation/sstring.h"

struct ConfigStruct;
class DatabaseInfo;
class LanguageModule;
class PageDescriptor;
class PageBuffer;
class ScanLogInfo;
class ScheduledItem;
class SuperItems;
class PISocket;
class ConfigFileInfo;
struct gdImageStruct;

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
    long expandEditLimitsItem = -1;
    bool expandAllLogFields = false;
    bool collapseAllLogFields = false;
    bool expandAllFilters = false;
    bool collapseAllFilters = false;
};

// Progress bar state of a long run.
struct ProgressState {
    double current = 0;
    double maximum = 0;
    long pagesShown = 0;
    sstring title;
    time_t startTime = 0;
    time_t lastUpdateTime = 0;
    PIMutex lock = nullptr;
};

// Counts kept while reading the log.
struct LogReadCounters {
    long linesRead = 0;
    long entriesRejected = 0;
    long entriesSkipped = 0;
    long bytesRead = 0;
    long filesRead = 0;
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

    // Pairing and sharing.
    ConfigStruct* config = nullptr;
    GlobalsStruct* master = nullptr;
    DatabaseInfo* dbInfo = nullptr;
    std::list<GlobalsStruct*> residentConfigurations;
    PIMutex residentConfigurationsLock = nullptr;
    bool activelyInUse = false;
    PIMutex inUseLock = nullptr;
    PIThread threadHandle = nullptr;

    // Run mode and life.
    bool webMode = false;
    bool initialized = false;
    bool ipCacheLoaded = false;
    bool infoDirectoryKnown = false;
    void* memoryReserve = nullptr;

    // Language modules.
    LanguageModule* currentLanguageModule = nullptr;
    std::map<sstring, LanguageModule*> languageModules;
    std::map<sstring, sstring> languageLocals;
    // Locals whose text is markup (expanded where used); all others are data.
    std::set<sstring> languageMarkupLocals;

    // Page building and reports.
    PageDescriptor* forPage = nullptr;
    bool saveClicked = false;
    void* editLimitsState[2] = {nullptr, nullptr};
    void* staticReportQueue[2] = {nullptr, nullptr};
    std::ostream* redirectStream = nullptr;
    bool online = true;
    std::list<ScheduledItem*> scheduleItems;
    PIMutex scheduleLock = nullptr;
    long scheduleCheckTimes[5] = {0, 0, 0, 0, 0};
    bool scheduledRun = false;
    char* pageFrameHeader = nullptr;
    char* pageFrameFooter = nullptr;
    long* subindexTable = nullptr;
    long subindexTableSize = 0;
    long tableState[2] = {0, 0};
    bool traceLanguageVariables = false;
    bool progressPageClosed = false;
    bool progressRedirected = false;
    long pagesSent = 0;
    bool progressDisplayActive = false;
    long progressDisplayCount = 0;
    long staticClickDepth = 0;
    char* tokenBuffer = nullptr;
    bool holdsGraphicsLock = false;
    sstring previousInterview;
    bool noDataReported = false;
    ScanLogInfo* scanLogInfo = nullptr;
    std::vector<sstring> configurationNames;
    long barImageSizes[6] = {2, 12, 2, 12, 0, 12};
    long currentSubtableType = 0;
    sstring programName;

    // Request input.
    std::map<sstring, sstring> cgiVariables;
    long cgiVariableCount = 0;
    sstring lastReadConfigFile;
    gdImageStruct* barImages[3] = {nullptr, nullptr, nullptr};
    bool barImagesBuilt = false;
    long pendingChanges[kPendingChangeCount] = {-1, -1, -1, -1, -1, -1};
    bool annotationSectionOpen = false;
    ExpandState expandState;
    std::map<sstring, long> fieldNumbers;
    long nextFieldNumber = 1;

    // Output, errors and access.
    std::ostream* outputStream = nullptr;
    bool readingDefaults = false;
    bool passwordGiven = false;
    sstring passwordChecksum;
    long databaseScratch = 0;
    bool statsPageInProgress = false;
    PageDescriptor* statsPageDescriptor = nullptr;
    bool headerWritten = false;
    std::ostream* consoleStream = nullptr;
    sstring outputFileName;
    std::vector<SuperItems*> superItemWalkers;
    bool itemNumberLookupFlag = false;
    std::vector<std::vector<unsigned long>> itemLists;
    std::ostream* debugStream = nullptr;
    bool finished = false;
    bool serverPush = false;
    bool firstPushPart = true;
    bool msieClient = false;
    bool macClient = false;
    bool imageFoldersMade = false;
    sstring requestText;
    bool browsePathOnRequest = false;
    bool viewGivenOnRequest = false;
    bool browseInForm = false;
    bool browseFosInForm = false;
    ProgressState progress;
    time_t activityTime = 0;
    LogReadCounters logReadCounters;
    long acceptedEntries = 0;
    sstring logSourceDescription;
    regex_t* logFileRegex = nullptr;
    bool newPasswordStored = false;
    bool pageSent = false;
    bool interviewState = false;
    bool interviewNextPressed = false;
    bool interviewJumpPressed = false;
    bool interviewFinishPressed = false;
    std::list<ConfigFileInfo*> configurationList;
    // Temporary string pools: current pool, fill position, retired pools.
    char* tempStringPool = nullptr;
    unsigned long tempStringOffset = 0;
    std::vector<char*> retiredTempStringPools;
    void* ipCache = nullptr;
    long ipCacheSize = 0;
    char* errorBuffer = nullptr;
    std::ostream* errorStream = nullptr;
    bool errorFlag = false;
    sstring errorMessage;
    // An error was shown on the console: the process ends with status 1.
    bool consoleErrorReported = false;
    sstring requestMethod;
    sstring requestPath;
    sstring requestProtocol;
    sstring userAgent;
    sstring referrer;
    sstring remoteHost;
    sstring serverHostName;
    sstring remoteUser;
    sstring progressTexts[3];
    time_t progressTextTime = 0;
    char** argv = nullptr;
    int argc = 0;
    // The command line split at each "+"; grows as needed.
    std::vector<sstring> splitArgs;
    long splitArgCount = 0;

    // Built-in server and the rest.
    bool serving = false;
    bool serverRequest = false;
    long serverPort = 0;
    PISocket* socket = nullptr;
    long listenSocket = 0;
    bool killRequested = false;
    sstring tempConfigFilename;
    sstring cgiFormConfigText;
    sstring cgiPartText;
    sstring cgiPendingBaseName;
    long cgiLastPartNumber = 0;
    time_t lastCleanupTime = 0;
    long specialLogFieldNumbers[kNumSpecialLogFields];
    long specialDatabaseFieldNumbers[kNumSpecialDatabaseFields];
    // The date/time log field is derived from a date and a time field, or there is none.
    bool dateTimeFieldDerivedOrAbsent = false;
    FILE* acceptedEntriesLog = nullptr;
    PageBuffer* currentPageBuffer = nullptr;
    PageBuffer* errorPageBuffer = nullptr;
    PageBuffer* statsPageBuffer = nullptr;
    PIMutex statusPageLock = nullptr;
    std::map<sstring, PageBuffer*>* statusPageBuffers = nullptr;
    std::vector<PIThread>* periodicThread = nullptr;
    std::vector<long>* formXrefFields = nullptr;
    std::vector<long>* formXrefFields2 = nullptr;
    std::vector<unsigned char> xrefMatrix;
    std::vector<std::vector<unsigned long>> groupScratch;
    // Hit accounting's working state for this run (hit_accounting.cpp),
    // made on the first counted entry; freed with the record.
    std::shared_ptr<void> hitAccounting;

    // Image places of the run (picts, temporary and shared images, with URLs).
    sstring pictsDirectory;
    sstring pictsURL;
    sstring tempImagesDirectory;
    sstring tempImagesURL;
    sstring sharedImagesDirectory;
    sstring sharedImagesURL;

    // This record's random identity: status pages are kept and linked under it.
    sstring statusPageId;
};

#endif
