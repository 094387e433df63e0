// A ready record pair for the tests of the log-reading units: built-in
// English texts and default options over an empty information directory.
#ifndef QUORVEL_TESTS_LOG_READ_LOG_SUPPORT_H
#define QUORVEL_TESTS_LOG_READ_LOG_SUPPORT_H

#include <sstream>
#include <string>
#include <vector>

#include "config/post_config_setup.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "log/log_setup.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/errors.h"
#include "app/program.h"
#include "config/field_descriptions.h"
#include "initialised_pair.h"
#include "test_support.h"

struct ReadPair : InitialisedPair {

    struct FieldSpec {
        const char* name;
        const char* type;
        long index;
        long subindex;
    };
    // Makes these the log fields (at index and subindex), then the derived
    // ones; the token positions are worked out afresh.
    void Fields(const std::vector<FieldSpec>& fields) {
        SetNumLogFields_E(gs, cs, static_cast<long>(fields.size()));
        for (size_t i = 0; i < fields.size(); i++) {
            const FieldSpec& f = fields[i];
            cs.log_fields[i]->Set(f.name, f.type, "index_subindex", f.index, f.subindex, "", false, false, "x.gif",
                                  "x.gif", "", "");
        }
        SetupDerivedLogFields_E(gs, cs);
        quorvel_free(gs.subindexTable);
        gs.subindexTable = nullptr;
        gs.subindexTableSize = 0;
    }
    LogFieldInfo& Field(long i) { return *cs.log_fields[i]; }
    // The number of the log field with this name, or -1.
    long FieldNumber(const std::string& name) {
        for (long i = 0; i < cs.log_field_count; i++)
            if (name == cs.log_fields[i]->name.c_str()) return i;
        return -1;
    }
};

#endif
