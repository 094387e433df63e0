// Option values (ConfigVar and its kinds), options (ConfigCommand), the look-ups
// and value readers by option name, and the one writer of option text.
#ifndef QUORVEL_CONFIG_CONFIG_TYPES_H
#define QUORVEL_CONFIG_CONFIG_TYPES_H

#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/config_struct.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class ConfigCommand;
class PageDescriptor;

// A token list of configuration text and a position in it.
typedef std::vector<sstring> TokenList;
typedef TokenList::const_iterator TokenPos;

// Kind of option. Only the four multi-instance kinds carry behaviour.
typedef int CommandType;
const CommandType kCommandTypeLogFilter = 7;
const CommandType kCommandTypePieChartSliceColor = 10;
const CommandType kCommandTypeDatabaseFieldInfo = 12;
const CommandType kCommandTypeLogFieldIndex = 13;

// Option category 1 to 24; 1 to 4 are the global options.
typedef int ConfigCategory;

// The explicit bounds of integer option values (values are held in 64 bits).
const long kSmallestLong = -2147483648L;
const long kLargestLong = 2147483647L;

// One typed option value; knows whether it was set and whether it was read.
class ConfigVar {
public:
    ConfigVar() = default;
    virtual ~ConfigVar();

    // Reads this value from the token after position; leaves position on the
    // last token read. configName and paramNo serve the messages only.
    virtual void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option,
                                 const char* configName, long paramNo, TokenPos& position, TokenPos end) = 0;
    // The value as text (pooled, except ConfigString's own text); no quoting.
    virtual const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) = 0;
    virtual ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const = 0;
    virtual sstring TypeString_E(GlobalsStruct& gs, ConfigStruct& cs) const = 0;
    // Compares with a value of the same kind; marks both used.
    virtual bool Equal(ConfigVar* other) = 0;
    // Draws the form control of the value (administration pages).
    virtual void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                      ConfigCommand& option) const = 0;
    virtual long GetAsLong() const = 0;

    bool set = false;
    bool used = false;
};

class ConfigBool : public ConfigVar {
public:
    explicit ConfigBool(bool value);
    void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                         long paramNo, TokenPos& position, TokenPos end) override;
    const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) override;
    ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    sstring TypeString_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    bool Equal(ConfigVar* other) override;
    void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                              ConfigCommand& option) const override;
    long GetAsLong() const override;
    bool Get();
    void Set_E(GlobalsStruct& gs, ConfigStruct& cs, bool value);

    bool value;
};

class ConfigLong : public ConfigVar {
public:
    ConfigLong(long value, long min, long max);
    void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                         long paramNo, TokenPos& position, TokenPos end) override;
    const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) override;
    ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    sstring TypeString_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    bool Equal(ConfigVar* other) override;
    void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                              ConfigCommand& option) const override;
    long GetAsLong() const override;
    long Get();
    void Set_E(GlobalsStruct& gs, ConfigStruct& cs, long value);
    long GetMin() const { return min; }
    long GetMax() const { return max; }
    void SetMin(long m) { min = m; }
    void SetMax(long m) { max = m; }

    long value;
    long min;
    long max;
};

// A byte count, read and written with unit suffixes.
class ConfigBytes : public ConfigVar {
public:
    ConfigBytes(long value, long min, long max);
    void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                         long paramNo, TokenPos& position, TokenPos end) override;
    const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) override;
    ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    sstring TypeString_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    bool Equal(ConfigVar* other) override;
    void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                              ConfigCommand& option) const override;
    long GetAsLong() const override;
    long Get();
    void Set_E(GlobalsStruct& gs, ConfigStruct& cs, long value);
    long GetMin() const { return min; }
    long GetMax() const { return max; }
    void SetMin(long m) { min = m; }
    void SetMax(long m) { max = m; }

    long value;
    long min;
    long max;
};

// A text value; the token read is percent-decoded.
class ConfigString : public ConfigVar {
public:
    ConfigString(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
    ~ConfigString() override;
    void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                         long paramNo, TokenPos& position, TokenPos end) override;
    const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) override;
    ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    sstring TypeString_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    bool Equal(ConfigVar* other) override;
    void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                              ConfigCommand& option) const override;
    long GetAsLong() const override;
    const char* Get();
    void Set_E(GlobalsStruct& gs, ConfigStruct& cs, const char* value);

    char* text = nullptr;
};

// A path value; like a text, printed with blanks, backslashes and "#" escaped.
class ConfigPathname : public ConfigVar {
public:
    ConfigPathname(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
    ~ConfigPathname() override;
    void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                         long paramNo, TokenPos& position, TokenPos end) override;
    const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) override;
    ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    sstring TypeString_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    bool Equal(ConfigVar* other) override;
    void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                              ConfigCommand& option) const override;
    long GetAsLong() const override;
    const char* Get();
    void Set_E(GlobalsStruct& gs, ConfigStruct& cs, const char* value);

    char* text = nullptr;
};

// File mode bits, written in octal with three or four digits.
class ConfigPermissions : public ConfigVar {
public:
    explicit ConfigPermissions(unsigned long mode);
    void GetFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* option, const char* configName,
                         long paramNo, TokenPos& position, TokenPos end) override;
    const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool shortForm) override;
    ConfigVar* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    sstring TypeString_E(GlobalsStruct& gs, ConfigStruct& cs) const override;
    bool Equal(ConfigVar* other) override;
    void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                              ConfigCommand& option) const override;
    long GetAsLong() const override;
    unsigned long Get();
    void Set_E(ConfigStruct& cs, unsigned long mode);

    unsigned long mode;
};

// Reports a missing (found null) or malformed value token.
void GFCError_E(GlobalsStruct& gs, ConfigStruct& cs, const char* expected, ConfigCommand* option,
              const char* configName, long paramNo, const char* found);

// One option: long name, shortcut and a fixed, ordered list of values.
class ConfigCommand {
public:
    ConfigCommand(bool settable, bool isProtected, CommandType type, ConfigCategory category,
                  void (*immediate)(ConfigCommand*), const char* name, const char* shortcut,
                  std::initializer_list<ConfigVar*> values = {});
    virtual ~ConfigCommand();
    ConfigCommand(const ConfigCommand&) = delete;
    ConfigCommand& operator=(const ConfigCommand&) = delete;

    // Reads and stores a whole log_filter line (filter lines).
    virtual void GetFilterFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, TokenPos& it, const char* label,
                                       TokenPos& end, bool commandLine, bool password, bool defaults);
    // The option line, in the temporary pool; every value through QuoteOptionValue.
    virtual const char* AsString_E(GlobalsStruct& gs, ConfigStruct& cs, bool useShortcut, bool emptyWord);
    virtual bool IsSettable() const { return settable; }
    virtual CommandType Type() const { return type; }

    const char* Name() const { return name; }
    const char* Shortcut() const { return shortcut; }
    std::vector<ConfigVar*>& Variables() { return values; }
    ConfigCategory Category() const { return category; }
    bool IsProtected() const { return isProtected; }

    // Whether a configuration token names this option (one leading "-" dropped,
    // the token's capitals read as small letters).
    bool NameMatches(const sstring& token) const;
    bool Equal(ConfigCommand& other);
    ConfigCommand* Clone_E(GlobalsStruct& gs, ConfigStruct& cs) const;
    void SetVariable(long index, ConfigVar* value);
    void AddVariable(ConfigVar* value);

    sstring Label_E(GlobalsStruct& gs, ConfigStruct& cs);
    sstring Description_E(GlobalsStruct& gs, ConfigStruct& cs);
    sstring LongDescription_E(GlobalsStruct& gs, ConfigStruct& cs);

    const char* name;
    const char* shortcut;
    std::vector<ConfigVar*> values;
    bool settable;
    CommandType type;
    ConfigCategory category;
    void (*immediate)(ConfigCommand*);
    bool isProtected;
};

// An empty option table whose options go with it.
std::shared_ptr<OptionTable> NewOptionTable();

// What markup may read of an option named in a text (long name, letter case
// ignored): its first value as text. False for an unknown name, and for a
// password option, whose value markup never shows.
bool OptionValueForMarkup_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, sstring& value);
// The label of the option with this long name or shortcut (letter case
// ignored), for "[...]" links; false when there is none.
bool OptionLabelForMarkup_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, sstring& label);

// First option of the table with exactly this long name (or shortcut); null
// and an internal error when there is none.
ConfigCommand* FindCommand_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name);
ConfigCommand* FindCommandFromShortcut_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut);

// Value readers by option long name and 0-based value index; mark the value used.
const char* GetStringConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index);
unsigned long GetPermissionsConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index);
long GetLongConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index);
bool GetBoolConfigVar_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, long index);

bool NoCaseEqual(const sstring& a, const sstring& b);

// Whether a configuration token names the option with this long name or
// shortcut: one leading "-" dropped, the token's capitals read as small letters.
bool TokenNamesOption(const sstring& token, const char* name, const char* shortcut);

// The decimal number at the start of text, as strtol reads it, clamped to
// kSmallestLong..kLargestLong; rest (when given) receives where it stopped.
long ReadLeadingLong(const char* text, const char** rest = nullptr);

// The text as one token of option text that reads back as exactly that text.
// With decodes, the reader percent-decodes the value (text options), so "%"
// and the backslashes that would escape one are encoded too.
sstring QuoteOptionValue(const sstring& text, bool decodes);
// The text in double quotes as the reader takes it back unchanged, without
// percent-decoding: a double quote or backslash escaped, line ends and "#"
// as character codes.
sstring QuotedRawToken(const sstring& text);

// One setting of the option text a run applies to itself: the option's long
// name (never its shortcut) and each value as one token that reads back as
// exactly that value (QuoteOptionValue with decoding), as "name value ... ".
// Internal option text is built only from these.
sstring OptionSetting(const char* name, const sstring& value);
sstring OptionSetting(const char* name, std::initializer_list<sstring> values);
// The setting of an option object, as its own writer gives it under its long
// name, so that every value of every type reads back as it is.
sstring OptionSetting_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand& option);

#endif
