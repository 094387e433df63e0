// A run's record pair with its own information directory, default
// configuration file and arguments, for the tests of the command line and of
// the road a request takes into its options.
#ifndef QUORVEL_TESTS_CONFIG_ROAD_PAIR_H
#define QUORVEL_TESTS_CONFIG_ROAD_PAIR_H

#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/config_types.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "options/option_test_support.h"
#include "test_support.h"

// A run's record pair with its own information directory and arguments.
struct RoadPair : OptionsPair {
    TempDir info;
    ScopedInfoDirectory scopedInfo;
    ScopedMaster scopedMaster;
    ScopedDefaultConfigFilename defaultName;
    std::vector<std::string> words;
    std::vector<char*> argv;

    RoadPair() : scopedInfo(info.path()), scopedMaster(gs, cs), defaultName(DefaultFile()) {
        gs.infoDirectoryKnown = true;
        mkdir(Configs().c_str(), 0700);
    }

    std::string DefaultFile() const { return info / "QuorvelDefaultConfig"; }
    std::string Configs() const { return info / "Configs"; }

    void SetArguments(const std::vector<std::string>& arguments) {
        words = arguments;
        argv.clear();
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        gs.argc = static_cast<int>(words.size());
        gs.argv = argv.data();
    }

    std::string Option(const char* name) {
        bool flag = gs.errorFlag;
        gs.errorFlag = false;
        std::string value = GetStringConfigVar_E(gs, cs, name, 0);
        gs.errorFlag = flag;
        return value;
    }

    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (const sstring& item : gs.splitArgs) items.push_back(item.c_str());
        return items;
    }
};

#endif
