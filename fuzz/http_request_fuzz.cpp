// The built-in server's request reader and what answers a request before
// its run: the input is the bytes a client sends. They go into a request
// buffer as the connection reader takes them, once all at once and once in
// pieces of varied sizes, each followed by the examination the reader makes;
// a whole request then meets the refusal rules, the image and status-page
// answers, and, when none of them answers, the request line, headers and
// POST form a run starts from (the run itself is left out: it is a page).
//
// The two readings must give the same answer, and no answer may carry the
// text of the sentinel file, which lies beside the server folder and is
// reached from inside it only by links and "..".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/allocator.h"
#include "foundation/connection.h"
#include "foundation/page_buffer.h"
#include "foundation/process_globals.h"
#include "fuzz_pair.h"
#include "server/http_request.h"
#include "server/server.h"

namespace {

// Smaller than the server's own buffer, so that inputs of the usual fuzzing
// sizes reach the size limits too; the reader is the same at any size.
const size_t kBufferSize = 2048;
const char kStatusId[] = "0123456789abcdef0123456789abcdef";

// What the server sent on a connection, and whether it closed it.
class RecordingSocket : public PISocket {
public:
    long ReadData(unsigned char*, unsigned long) override { return kEndOfStream; }
    long WriteData(const unsigned char* data, unsigned long size) override {
        sent.append(reinterpret_cast<const char*>(data), size);
        return static_cast<long>(size);
    }
    void Close() override { closed = true; }

    std::string sent;
    bool closed = false;
};

// The sentinel file's text: random, so that no comparison of the harness
// teaches it to the fuzzer, and between characters an answer escapes when
// it quotes a request (a "not found" page names the path asked for).
std::string* sentinel = nullptr;

std::string MakeSentinel() {
    unsigned char random[16];
    FILE* in = fopen("/dev/urandom", "rb");
    if (!in || fread(random, 1, sizeof random, in) != sizeof random) abort();
    fclose(in);
    std::string text = "<&\"";
    for (unsigned char c : random) text += "0123456789abcdef"[c % 16];
    return text + "\"&>";
}

// Whether the text holds the sentinel; compared a byte at a time, which the
// fuzzer does not collect into the texts it tries.
bool HoldsSentinel(const std::string& text) {
    const std::string& wanted = *sentinel;
    for (size_t at = 0; at + wanted.size() <= text.size(); at++) {
        size_t i = 0;
        while (i < wanted.size() && text[at + i] == wanted[i]) i++;
        if (i == wanted.size()) return true;
    }
    return false;
}

// The run a request would start: its arguments, noted instead.
std::string* runNote = nullptr;

void NoteRun(GlobalsStruct* gs, ConfigStruct*) {
    if (!runNote) return;
    *runNote += "run:";
    for (int i = 1; i < gs->argc; i++) *runNote += std::string(" [") + (gs->argv[i] ? gs->argv[i] : "") + "]";
    *runNote += "\n";
}

void WriteFile(const std::string& path, const std::string& text) {
    if (!WriteFuzzFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) abort();
}

FuzzPair& Pair() {
    static FuzzPair& pair = []() -> FuzzPair& {
        FuzzPair& made = FuzzPair::Get("");
        // The server folder holds images; the sentinel lies beside it, named
        // as an image, with links to it and to the folder above.
        const std::string root = made.Path("QuorvelRoot");
        if (mkdir(root.c_str(), 0755) != 0 || mkdir((root + "/picts").c_str(), 0755) != 0) abort();
        const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);
        WriteFile(root + "/all.gif", gif);
        WriteFile(root + "/picts/go.gif", gif);
        sentinel = new std::string(MakeSentinel());
        WriteFile(made.Path("secret.gif"), *sentinel);
        if (symlink("../secret.gif", (root + "/escape.gif").c_str()) != 0 ||
            symlink("..", (root + "/up").c_str()) != 0)
            abort();

        GlobalsStruct& gs = made.gs;
        PageBuffer* page = new PageBuffer(gs, made.cs, 100);
        page->AddString_E("<HTML>kept status page</HTML>");
        gs.RegisterStatusPageBuffer(sstring(kStatusId), page);
        gs.serverHostText = "127.0.0.1";
        gs.serverPort = 8987;
        gs.serving = true;
        gs.serverRequest = true;
        floorServices.startRunning_E = NoteRun;
        if (gs.errorFlag) made.Fail("fuzz set-up failed: the server folder");
        made.KeepAsStart();
        return made;
    }();
    return pair;
}

// What a request sets in the record before its run, as text.
std::string ParsedRequest(GlobalsStruct& gs) {
    std::string text = std::string("method [") + gs.httpMethod.c_str() + "] url [" + gs.requestURL.c_str() +
                       "] agent [" + gs.userAgent.c_str() + "] referrer [" + gs.referrer.c_str() + "]";
    text += std::string(" forwarded ") + (gs.requestForwarded ? "1" : "0") + " cross-origin " +
            (gs.requestCrossOrigin ? "1" : "0") + "\n";
    for (const auto& variable : gs.cgiVariables)
        text += std::string("form [") + variable.first.c_str() + "] = [" + variable.second.c_str() + "]\n";
    return text;
}

// Puts back what a request set in the record.
void ForgetRequest(FuzzPair& pair) {
    GlobalsStruct& gs = pair.gs;
    if (gs.argv) {
        for (int i = 0; i < gs.argc; i++) quorvel_free(gs.argv[i]);
        quorvel_free(gs.argv);
    }
    gs.argv = nullptr;
    gs.argc = 0;
    gs.socket = nullptr;
    gs.webMode = false;
    gs.cgiVariables.clear();
    gs.cgiVariableCount = 0;
    gs.cgiPartText = sstring();
    gs.cgiPendingBaseName = sstring();
    gs.cgiLastPartNumber = 0;
    gs.httpMethod = gs.requestURL = gs.userAgent = gs.referrer = sstring();
    gs.requestForwarded = gs.requestCrossOrigin = false;
    pair.ReportAndClear();
    pair.Resume();
}

// Answers a whole request as the server does, up to its run.
void Answer(FuzzPair& pair, PISocket& socket, char* header, char* body, std::string& note) {
    ServerIdentity server;
    server.boundAddress = "127.0.0.1";
    server.port = pair.gs.serverPort;
    note += std::string("header [") + header + "]\nbody [" + body + "]\n";
    if (AnswerWithoutRun(pair.gs, pair.cs, header, server, socket)) {
        note += "answered without a run\n";
        return;
    }
    pair.gs.socket = &socket;
    runNote = &note;
    HandleHTTPRequest_E(pair.gs, pair.cs, header, body);
    runNote = nullptr;
    note += ParsedRequest(pair.gs);
    if (pair.gs.errorFlag) note += "stopped\n";
    ForgetRequest(pair);
}

// A small generator of piece sizes, seeded by the input, so that a
// reproducer reads in the same pieces.
struct Pieces {
    explicit Pieces(const uint8_t* data, size_t size) : state(1469598103934665603ULL ^ size) {
        for (size_t i = 0; i < size; i++) state = (state ^ data[i]) * 1099511628211ULL;
    }
    size_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Mostly small pieces, now and then a large one.
        unsigned bits = static_cast<unsigned>(state >> 33);
        return bits % 8 == 0 ? 1 + bits % 700 : 1 + bits % 9;
    }
    uint64_t state;
};

// Reads the input as the connection reader would, with reads of the given
// sizes (whatever is left when none); the answer sent, whether the
// connection was done with, and what the request set.
std::string Read(FuzzPair& pair, const uint8_t* data, size_t size, Pieces* pieces) {
    std::vector<char> buffer(kBufferSize);
    const size_t room = kBufferSize - 1;
    RecordingSocket socket;
    std::string note;
    bool headerRead = false;
    bool done = false;
    size_t used = 0;
    const RequestHandler handle = [&](PISocket& output, char* header, char* body, const std::string&) {
        Answer(pair, output, header, body, note);
    };
    while (!done && used < size && used < room) {
        size_t take = std::min(size - used, room - used);
        if (pieces) take = std::min(take, pieces->Next());
        memcpy(buffer.data() + used, data + used, take);
        used += take;
        done = TakeRequestBytes(buffer, used, socket, handle, "127.0.0.1", headerRead);
    }
    if (HoldsSentinel(socket.sent)) {
        fprintf(stderr, "A file outside the server folder was sent:\n%s\n", socket.sent.c_str());
        abort();
    }
    return note + (done ? "done" : "waiting") + (socket.closed ? " closed" : "") + "\nsent [" + socket.sent + "]\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Pair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPair& pair = Pair();
    const std::string whole = Read(pair, data, size, nullptr);
    Pieces pieces(data, size);
    const std::string inPieces = Read(pair, data, size, &pieces);
    if (whole != inPieces) {
        fprintf(stderr, "Read at once:\n%s\nRead in pieces:\n%s\n", whole.c_str(), inPieces.c_str());
        abort();
    }
    return 0;
}
