#include "foundation/connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"

namespace {

// A socket whose WriteData returns at once when it cannot send must not be
// retried in a busy loop.
const long kRetryPauseMs = 100;

long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

PISocket::~PISocket() {}

void PISocket::WriteString_E(const char* text) {
    WriteDataFully_E(reinterpret_cast<const unsigned char*>(text), strlen(text));
}

long PISocket::WriteDataFully_E(const unsigned char* data, unsigned long length) {
    unsigned long written = 0;
    while (written < length && !abandoned) {
        auto start = std::chrono::steady_clock::now();
        long result = WriteData(data + written, length - written);
        if (result < 0) {
            abandoned = true;
        } else if (result > 0) {
            written += static_cast<unsigned long>(result);
        } else {
            long waited = MillisecondsSince(start);
            if (waited < kRetryPauseMs && waitBudgetMs > waited) {
                long pause = std::min(kRetryPauseMs - waited, waitBudgetMs - waited);
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                waited = MillisecondsSince(start);
            }
            // One budget for the whole connection: a peer that takes a few
            // bytes now and then cannot hold the server for long.
            waitBudgetMs -= waited;
            if (waitBudgetMs <= 0) abandoned = true;
        }
    }
    return static_cast<long>(written);
}

void WriteHTTPResponseString(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    WriteHTTPResponseData(gs, cs, text, strlen(text));
}

void WriteHTTPResponseData(GlobalsStruct& gs, ConfigStruct&, const char* data, size_t length) {
    if (!gs.socket || length == 0) return;
    gs.socket->WriteDataFully_E(reinterpret_cast<const unsigned char*>(data), length);
}

bool ClientGone_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.serverRequest || !gs.socket || !gs.socket->PeerGone()) return false;
    // The page's error goes nowhere now: the server's console tells of it.
    GlobalsStruct& master = gs.master ? *gs.master : gs;
    ConfigStruct& mcs = master.config ? *master.config : cs;
    if (std::ostream* out = OutputStreamWithVerbose(master, mcs, 0)) {
        const char* text = ProcessDocPage_E(master, mcs, "{ERROR_CLIENT_GONE}");
        if (!master.errorFlag) {
            *out << text << "\n";
            out->flush();
        }
    }
    FailWith(gs, cs, "{ERROR_CLIENT_GONE}");
    return true;
}
