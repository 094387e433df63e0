// Set-up record pairs whose page output is captured, and a stand-in for the
// server's administrative proof, for the tests of the page's frame, bars,
// toolbars and instructions.
#ifndef QUORVEL_TESTS_REPORTS_CHROME_PAIR_H
#define QUORVEL_TESTS_REPORTS_CHROME_PAIR_H

#include <sstream>
#include <string>

#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "initialised_pair.h"
#include "table_fixture.h"

// Whether page holds part.
inline bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

struct ChromePair : InitialisedPair {
    std::ostringstream out;
    ChromePair() {
        gs.redirectStream = &out;
        gs.programName = "quorvel";
    }
    ~ChromePair() { gs.redirectStream = nullptr; }
    // The page written since the last call.
    std::string Page() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

// The table tests' database with their acceptance log counted; its links
// re-enter as "quorvel" through /tmp/t.cfg.
struct ChromeDb : TableDb {
    PageDescriptor page{gs, cs};
    ChromeDb() {
        db.CountAcceptanceLog();
        gs.programName = "quorvel";
        cs.read_from_config_file = "/tmp/t.cfg";
    }
};

// Hands the floors a proof service that answers `proof` (no service for a
// null proof) for the life of the object.
class ScopedProof {
public:
    explicit ScopedProof(const char* proof) : old(floorServices.administrativeProof_E) {
        given = proof ? proof : "";
        floorServices.administrativeProof_E = proof ? Give : nullptr;
    }
    ~ScopedProof() { floorServices.administrativeProof_E = old; }
    ScopedProof(const ScopedProof&) = delete;
    ScopedProof& operator=(const ScopedProof&) = delete;

private:
    static sstring Give(GlobalsStruct&, ConfigStruct&) { return sstring(given.c_str()); }
    static inline std::string given;
    sstring (*old)(GlobalsStruct&, ConfigStruct&);
};

#endif
