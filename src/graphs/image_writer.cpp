/*
 * Encodes a gd image as GIF in memory and passes the bytes to the shared routine that replaces the
 * target file.
 */
#include "graphs/image_writer.h"

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "graphs/gd_layer.h"

void WriteImageBytes_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const void* data, size_t size,
                       const sstring& messageName) {
    // Starts as failed, so null data or an empty path reports the same error as a failed write.
    ReplaceFileResult written = kReplaceWriteFailed;
    if (data && path.length() > 0)
        written = ReplaceFile(path.c_str(), static_cast<const char*>(data), size,
                              static_cast<long>(cs.image_file_permissions & 07777));
    if (written != kReplaceOk) FailWith(gs, cs, "{ERROR_CREATE_FILE}", {messageName});
}

void WriteGifFile_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const sstring& path,
                    const sstring& messageName) {
    RouteGdMessagesToDebugStream();
    int size = 0;
    void* data = gdImageGifPtr(image, &size);
    // A failed encoding passes on null, which raises the error there; gd's buffer must outlive
    // this call.
    WriteImageBytes_E(gs, cs, path, data, data && size > 0 ? static_cast<size_t>(size) : 0, messageName);
    if (data) gdFree(data);
}
