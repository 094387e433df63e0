// Draws image files by name as the program does when a page names them:
//
//   quorvel_draw_images FOLDER OPTIONS NAME...
//
// with the default options and then the option text OPTIONS, into FOLDER/picts/
// (icons and the spacer) and FOLDER/SharedImages/ (legend boxes, bars, caps).
// Used by make pictures for the images no statistics page names.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/floor_services.h"
#include "app/program.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"
#include "graphs/gd_layer.h"
#include "graphs/image_files.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s FOLDER OPTIONS NAME...\n", argv[0]);
        return 2;
    }
    std::string folder = std::string(argv[1]) + "/";
    for (const char* sub : {"", "QuorvelInfo/", "picts/", "SharedImages/"})
        mkdir((folder + sub).c_str(), 0755);
    struct stat made;
    if (stat((folder + "SharedImages").c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
        fprintf(stderr, "%s: cannot make the folders of %s\n", argv[0], argv[1]);
        return 1;
    }

    InstallFloorServices();
    RouteGdMessagesToDebugStream();
    InitializeTrueGlobals();
    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    gs->config = cs;
    topGS = gs;
    topCS = cs;
    SetQuorvelInfoDirectory(sstring((folder + "QuorvelInfo/").c_str()));
    InitTempString_E(*gs, *cs);
    Init_E(*gs, *cs);
    gs->infoDirectoryKnown = true;
    std::string options = "quorvel_server_directory \"" + folder + "\" " + argv[2];
    if (!gs->errorFlag)
        ReadConfigString_E(*gs, *cs, sstring(options.c_str()), "command line", true, false, false, false);
    if (!gs->errorFlag) CopyConfigToGlobals_E(*gs, *cs);
    if (!gs->errorFlag) PostConfigSetupGraph_E(*gs, *cs);
    gs->pictsDirectory = sstring((folder + "picts/").c_str());
    gs->sharedImagesDirectory = sstring((folder + "SharedImages/").c_str());
    gs->tempImagesDirectory = gs->sharedImagesDirectory;
    gs->imageFoldersMade = true;
    for (int i = 3; i < argc && !gs->errorFlag; i++) CreateImage_E(*gs, *cs, argv[i]);
    if (gs->errorFlag) fprintf(stderr, "%s: %s\n", argv[0], gs->errorBuffer);
    return gs->errorFlag ? 1 : 0;
}
