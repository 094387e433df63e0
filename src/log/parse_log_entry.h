// One log line turned into field values, cut out of the line lazily.
#ifndef QUORVEL_LOG_PARSE_LOG_ENTRY_H
#define QUORVEL_LOG_PARSE_LOG_ENTRY_H

struct GlobalsStruct;
struct ConfigStruct;

// How many runs of filters one entry may make, per configured filter, before
// the chain is taken for a loop (jumps and nested filter_number_* runs alike).
const long kFilterRunsPerFilter = 100;

class LogEntry {
public:
    // The line is not copied and must outlive the entry.
    LogEntry(GlobalsStruct& gs, ConfigStruct& cs, const char* line);
    // Releases nothing: slots and values live in the temporary string pool
    // (or, for tokens, in the caller's token buffer).
    ~LogEntry();
    LogEntry(const LogEntry&) = delete;
    LogEntry& operator=(const LogEntry&) = delete;

    // Makes the entry ready for a new line: fresh value slots (all null) in
    // the temporary string pool and the once-only flags cleared. The token
    // buffer given with UseTokenBuffer is kept.
    void Reset_E(GlobalsStruct& gs, ConfigStruct& cs, const char* line);
    // Lets the entry build its tokens in a caller's buffer of capacity bytes
    // (the reading loop passes one sized from log_block_size). Without one
    // the entry takes a buffer as long as its line from the temporary pool.
    void UseTokenBuffer(char* buffer, unsigned long capacity);
    // Tells the entry a bound on its line's length (the bytes before its
    // first NUL at most), so that it need not measure the line; Reset forgets it.
    void SetLineLength(unsigned long length);
    // Starts the tokeniser at the beginning of the line.
    void StartProcessingEntry_E();

    // The value of a log field (numbered from 0), computed on first use; -1
    // gives "unknown", a field the line does not fill "{empty}". Never null;
    // the empty text after an error.
    const char* GetFieldByLogFieldNum_E(long logField);
    const char* GetFieldByDBFieldNum_E(long dbField);
    // A pool copy of text becomes the field's value (filter statements).
    void SetFieldByLogFieldNum_E(long logField, const char* text);

    // True when the entry is rejected: by the format regular expression, by
    // the format's own line test, or by the filters.
    bool Filter_E();
    // Has no effect; the reading loop calls it before filtering.
    void ProcessBeforeFiltering_E();
    // Counts one run of the filter at position (from 0) for this entry.
    // False, with the error set naming that filter, once the entry has made
    // more than kFilterRunsPerFilter times the filter count runs. Filter_E
    // counts the chain's steps; nested runs of filter_number_* operands
    // count through it too.
    bool CountFilterRun_E(long position);

    // The tokenising way of filling a field: reads tokens until the field's
    // slot is filled or the line ends, then post-processes the field.
    void TokenizeField_E(long logField);
    // Date, time and date/time of the entry in the forms dd/Mon/yyyy,
    // hh:mm:ss and dd/Mon/yyyy hh:mm:ss, as pool copies, from the current
    // values of the date, time and date/time fields. A value that cannot be
    // read gives "{corrupt}"; an unknown format code sets the error and
    // gives the empty text.
    const char* GetDate_E();
    const char* GetTime_E();
    const char* GetDateTime_E();

    // Builds the run's subindexing table (one flag per token index 0 to the
    // number of log fields) when it has none of that size yet.
    static void ComputeSubindexing_E(GlobalsStruct& gs, ConfigStruct& cs);

    // ---- Derived and post-processed fields, browser recognition and the
    // ---- running of filters: defined with that code (not in parse_log_entry.cpp).
    // Fills the field's slot if it is empty (a derived field is computed, any
    // other tokenised with TokenizeField_E), then post-processes it.
    void ComputeField_E(long logField);
    // The part of ComputeField_E for a slot still empty.
    void ComputeEmptyField_E(long logField);
    // An empty slot becomes "{empty}", then the role's fixed treatment.
    void PostProcessField_E(long logField);
    // The part of PostProcessField_E for an empty slot or a field with a role.
    void PostProcessFieldRoles_E(long logField);
    // Run on every accepted entry before hit accounting.
    void ProcessAfterFiltering_E();
    // BEGIN derived-fields-and-filters block (owned by that code's author)
    // Browser type, version and operating system of the agent text, once per
    // entry; when the run has an agent field its value becomes the tidy agent
    // text (derived_fields.cpp).
    void ParseBrowser_E(const char* agent);
    // How deeply filter_number_* operands nest filter runs right now; a
    // deeper nesting than the filter count can only be a circle (filter_run.cpp).
    long filterDepth = 0;
    // True while DoFilter_E runs for a run that shows no filter messages, so
    // that its steps need not ask again for each one (filter_run.cpp).
    bool filterMessagesOff = false;
    // Whether the filter runs of this line show messages: -1 until the first
    // run asks (filter_run.cpp).
    int filterTalk = -1;
    // END derived-fields-and-filters block

    GlobalsStruct& gs;
    ConfigStruct& cs;
    const char* line = nullptr;
    // One slot per log field; null while the value is not yet known.
    char** values = nullptr;
    // Slots in the block above (the log field count when it was taken).
    long valueCount = 0;
    char openQuote = 0;
    // Where the current token is built, and its room in bytes (NUL included).
    char* tokenBuffer = nullptr;
    unsigned long tokenCapacity = 0;
    // The token buffer came from UseTokenBuffer and outlives Reset.
    bool callerTokenBuffer = false;
    // Where in the token buffer the current token is built.
    unsigned long tokenBase = 0;
    // Stored tokens are kept in the token buffer, one after the other, rather
    // than copied to the pool (only when the caller's buffer has room for all
    // of the line's tokens).
    bool tokensInPlace = false;
    // The bound given with SetLineLength, or -1.
    long lineLengthBound = -1;
    // The line's closing NUL once tokenising has started (the line itself
    // before).
    const char* lineEnd = nullptr;
    long tokenLength = 0;
    bool tokenComplete = false;
    // Null until tokenising starts.
    const char* cursor = nullptr;
    // Pool room that token values are copied into, reserved a block at a
    // time for several of them.
    char* valueRoom = nullptr;
    unsigned long valueRoomLeft = 0;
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
    // Filter runs made for this entry (see CountFilterRun_E).
    long filterRuns = 0;
    char* browserVersion = nullptr;
    char* browserType = nullptr;
    char* operatingSystem = nullptr;
};

// Normalises a URL in place (scheme and host in lower case, percent escapes
// decoded where the derived fields need them); nothing for null.
// Defined with the derived-field code.
void ConvertURL(char* text);

#endif
