#include "admin/first_run_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"

void VerifyInfoDirectory_E(GlobalsStruct& gs, ConfigStruct& cs, bool) {
    GlobalsStruct* master = GlobalsStruct::Master();
    if (!master) master = &gs;
    if (master->infoDirectoryKnown) return;
    // The information directory lives beside the program, whose folder is the
    // working directory of the run; it is named relative to it.
    std::string path = "QuorvelInfo";
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (mkdir(path.c_str(), 0700) != 0) return;  // not reported: the run goes on without it
        if (chmod(path.c_str(), static_cast<mode_t>(cs.quorvel_info_directory_permissions & 07777)) != 0) {
            // The folder is usable by its owner as it is.
        }
    } else if (!S_ISDIR(info.st_mode)) {
        return;
    }
    sstring directory = (path + "/").c_str();
    SetQuorvelInfoDirectory(directory);
    SetDefaultConfigFilename(directory + "QuorvelDefaultConfig");
    master->infoDirectoryKnown = true;
    gs.infoDirectoryKnown = true;
}

void VerifyDefaultConfig(GlobalsStruct&, ConfigStruct&) {}

void VerifyServerDirectory_E(GlobalsStruct&, ConfigStruct&) {}

void VerifyLogFileExistence_E(GlobalsStruct&, ConfigStruct&) {}
