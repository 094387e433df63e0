// One log line turned into field values, cut out of the line lazily.
#ifndef QUORVEL_LOG_PARSE_LOG_ENTRY_H
#define QUORVEL_LOG_PARSE_LOG_ENTRY_H

struct GlobalsStruct;
struct ConfigStruct;

class LogEntry {
public:
    // The line is not copied and must outlive the entry.
    LogEntry(GlobalsStruct& gs, ConfigStruct& cs, const char* line);
    // Releases nothing: slots and values live in the temporary string pool.
    ~LogEntry();

    // Makes the entry ready for a new line.
    void Reset(GlobalsStruct& gs, ConfigStruct& cs, const char* line);
    // Starts the tokeniser at the beginning of the line.
    void StartProcessingEntry();
    const char* GetFieldByLogFieldNum_E(long logField);
    const char* GetFieldByDBFieldNum_E(long dbField);
    // True when the filters reject the entry.
    bool Filter_E();
    void ProcessBeforeFiltering_E();
    void ProcessAfterFiltering_E();

    GlobalsStruct& gs;
    ConfigStruct& cs;
    const char* line = nullptr;
    // One slot per log field; null while the value is not yet known.
    char** values = nullptr;
    char openQuote = 0;
    // Where the current token is built: the run's token buffer from its 21st byte.
    char* tokenBuffer = nullptr;
    long tokenLength = 0;
    bool tokenComplete = false;
    // Null until tokenising starts.
    const char* cursor = nullptr;
    bool separatorSeen = false;
    bool browserParsed = false;
    bool pageDecoded = false;
    bool dateTimeNormalized = false;
    bool hostResolved = false;
    bool endOfLine = false;
    long tokenIndex = 0;
    bool splitIndex = false;
    long subindex = 0;
    bool quotesRecognized = true;
    char* browserVersion = nullptr;
    char* browserType = nullptr;
    char* operatingSystem = nullptr;
};

#endif
