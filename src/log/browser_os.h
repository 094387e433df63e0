// Browser type, version and operating system read from a user-agent text.
#ifndef QUORVEL_LOG_BROWSER_OS_H
#define QUORVEL_LOG_BROWSER_OS_H

struct GlobalsStruct;
struct ConfigStruct;

// What one user-agent text names. Today's browsers, systems and crawlers are
// known by their own marks ("Chrome 120.0 (Windows 10/11)", "Googlebot 2.1");
// the older rules name agents without them, and a Mozilla agent that names
// no browser by the name after "compatible" ("Yahoo! Slurp", "Ezooms 1.0"). The three results are fixed texts
// or texts in the run's temporary pool ("unknown" when not found,
// "unspecified" for the agent "-"); copy them before the pool is reset.
struct BrowserInfo {
    const char* type = "unknown";
    const char* version = "unknown";
    const char* operatingSystem = "unknown";
    // The tidy agent text ("type version (system)", or the agent itself when
    // nothing was recognised): always a writable copy in the temporary pool,
    // ready to become the agent field's value. Null only when an error stopped
    // the work.
    char* agentText = nullptr;
};

// Reads the agent text. Only pool exhaustion can fail (error flag set, the
// results found so far returned); with the error flag already set it returns
// at once with everything "unknown" and no agent text. A null agent counts as
// the empty text.
BrowserInfo RecognizeBrowser_E(GlobalsStruct& gs, ConfigStruct& cs, const char* agent);

#endif
