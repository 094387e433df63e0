// The folder a static report is written into. The report owns it: a missing
// or empty folder is claimed with a marker file before anything else is
// written, and a folder holding anything else is refused. Every folder below
// it must be a real folder, never a link, and files are written whole.
#ifndef QUORVEL_REPORTS_REPORT_ROOT_H
#define QUORVEL_REPORTS_REPORT_ROOT_H

#include <string>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The file that marks a folder as a report's root.
extern const char kReportMarkerName[];

class ReportRoot {
public:
    // Creates the folder when it is missing (its parent must exist) and fixes
    // its real path. False with an error when it cannot be made or already
    // holds files that no report wrote ("{ERROR_REPORT_ROOT_IN_USE}").
    bool Claim_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& folder);
    // The real path of the root, ending in "/".
    const sstring& Path() const { return path; }
    // Makes every level of the relative folder (ending in "/") that is
    // missing; one that exists must be a real folder. Returns the full path.
    sstring MakeFolders_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& relative, unsigned long permissions);
    // Replaces the file at the relative path with text.
    void WriteFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& relative, const std::string& text,
                     unsigned long permissions);

private:
    sstring path;
};

#endif
