/*
 * Sets up and tears down the state record of a run, and manages its bounded store of status pages.
 * The constructor allocates what the record owns from the start: the error buffer with a stream
 * over it, a database record and a random page id. The destructor frees what belongs to the record
 * and leaves what it borrows, such as another record's database or the standard streams. Status
 * pages sit in a map by id, while a list beside it keeps the order in which they expire.
 */
#include "foundation/globals_struct.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/language_module.h"
#include "foundation/page_buffer.h"
#include "foundation/process_globals.h"
#include "foundation/random_id.h"

// Status pages and their links are keyed by a random id, so they cannot be guessed.
static sstring MakeRandomId() {
    std::string id = RandomHexId();
    if (id.empty()) abort();  // no source of randomness: ids would be guessable
    return sstring(id.c_str());
}

GlobalsStruct::GlobalsStruct() {
    errorBuffer = static_cast<char*>(malloc(kErrorBufferSize));
    if (!errorBuffer) abort();
    errorBuffer[0] = '\0';
    errorStream = new FixedBufferStream(errorBuffer, kErrorBufferSize);
    dbInfo = new DatabaseInfo(this);
    outputStream = &std::cout;
    consoleStream = &std::cout;
    remoteHost = "unknown";
    for (long& n : specialLogFieldNumbers) n = -1;
    for (long& n : specialDatabaseFieldNumbers) n = -1;
    statusPageId = MakeRandomId();
    SetActivelyInUse(true);
}

GlobalsStruct::~GlobalsStruct() {
    // Hit accounting may still be adding to the segments in the background:
    // it stops before they go.
    hitAccounting.reset();
    // A borrowed database record names another record as its owner and must outlive this one.
    if (dbInfo && dbInfo->owner == this) delete dbInfo;
    dbInfo = nullptr;
    delete ownDbInfo;
    ownDbInfo = nullptr;
    if (outputStream && outputStream != &std::cout && outputStream != &std::cerr) delete outputStream;
    outputStream = nullptr;
    if (!master) {
        // The master owns the module cache; its modules go with it.
        std::set<LanguageModule*> modules;
        // One module can be cached under two keys, as the built-in one is when it also serves as
        // "English"; the set gets it deleted once.
        if (currentLanguageModule) modules.insert(currentLanguageModule);
        for (auto& entry : languageModules) modules.insert(entry.second);
        for (LanguageModule* module : modules) delete module;
    }
    languageModules.clear();
    currentLanguageModule = nullptr;
    if (statusPageBuffers) {
        for (auto& entry : *statusPageBuffers) delete entry.second;
        delete statusPageBuffers;
    }
    if (logFileRegex) {
        regfree(logFileRegex);
        delete logFileRegex;
    }
    // The stream was built over the buffer, so it goes first.
    delete errorStream;
    free(errorBuffer);
    free(memoryReserve);
}

GlobalsStruct* GlobalsStruct::Master() { return topGS; }

// Takes ownership of the page. Registering a known id again replaces its page and makes it the
// newest.
void GlobalsStruct::RegisterStatusPageBuffer(const sstring& id, PageBuffer* page) {
    if (!statusPageBuffers) statusPageBuffers = new std::map<sstring, PageBuffer*>;
    auto it = statusPageBuffers->find(id);
    if (it != statusPageBuffers->end()) {
        // The same page may be registered twice; deleting it then would leave the map with a
        // dangling pointer.
        if (it->second != page) delete it->second;
        it->second = page;
        statusPageOrder.remove(id);
    } else {
        (*statusPageBuffers)[id] = page;
    }
    statusPageOrder.push_back(id);
    // With 100 pages kept, a new id makes 101 and the front one is deleted.
    while (statusPageOrder.size() > kMaxStatusPages) {
        auto oldest = statusPageBuffers->find(statusPageOrder.front());
        if (oldest != statusPageBuffers->end()) {
            delete oldest->second;
            statusPageBuffers->erase(oldest);
        }
        statusPageOrder.pop_front();
    }
}

// Null for an unknown or expired id; the page stays owned by the map.
PageBuffer* GlobalsStruct::GetStatusPageBuffer(const sstring& id) {
    PageBuffer* page = nullptr;
    if (statusPageBuffers) {
        auto it = statusPageBuffers->find(id);
        if (it != statusPageBuffers->end()) page = it->second;
    }
    return page;
}

void GlobalsStruct::SetActivelyInUse(bool inUse) { activelyInUse = inUse; }

bool GlobalsStruct::GetActivelyInUse() { return activelyInUse; }
