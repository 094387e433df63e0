#include "database/cache_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "database/write_buffer.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"

namespace {

// The name of cache file k of the segment at segment_path.
sstring CacheFileName(const char* segment_path, unsigned long k) {
    char suffix[40];
    snprintf(suffix, sizeof suffix, "_cache_%lu", k);
    return sstring(segment_path) + suffix;
}

}  // namespace

void CacheFiles::Write_E(GlobalsStruct& gs, ConfigStruct& cs, const char* segment_path, WriteBuffer& buffer) {
    sstring name = CacheFileName(segment_path, Count());
    buffer.WriteFile_E(gs, cs, name.c_str());
    if (gs.errorFlag) return;
    bytes += buffer.TableBytes();
    paths.push_back(sstring(buffer.DataPath()));
    buffer.Recycle_E(gs, cs);
}

void CacheFiles::Load_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long k, const char* segment_path,
                        WriteBuffer& loader) const {
    loader.ReadFile_E(gs, cs, CacheFileName(segment_path, k).c_str(), paths[k].c_str());
}

void CacheFiles::DeleteAll_E(GlobalsStruct& gs, ConfigStruct& cs) {
    for (const sstring& cacheFile : paths) {
        if (unlink(cacheFile.c_str()) != 0 && errno != ENOENT) {
            FailWith(gs, cs, "{ERROR_DELETE_FILE}", {cacheFile});
            return;
        }
    }
    paths.clear();
    bytes = 0;
}
