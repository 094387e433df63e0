// The write-everything loop of a connection: partial writes, errors, and the
// one waiting budget a connection has for a peer that reads nothing.
#include "foundation/connection.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Takes at most the scripted number of bytes per call; an empty script
// takes everything.
class ScriptedSocket : public PISocket {
public:
    explicit ScriptedSocket(std::deque<long> script) : script(std::move(script)) {}
    long ReadData(unsigned char*, unsigned long) override { return kNoData; }
    long WriteData(const unsigned char* data, unsigned long size) override {
        calls++;
        long take = static_cast<long>(size);
        if (!script.empty()) {
            take = std::min(take, script.front());
            script.pop_front();
        }
        if (take > 0) received.append(reinterpret_cast<const char*>(data), static_cast<size_t>(take));
        return take;
    }
    void Close() override {}

    std::deque<long> script;
    std::string received;
    int calls = 0;
};

}  // namespace

TEST(ConnectionWrite, PartialWritesAndPausesDeliverEverythingInOrder) {
    ScriptedSocket socket({3, 0, 0, 1, 0, 100});
    socket.WriteString_E("hello, world");
    EXPECT_EQ(socket.received, "hello, world");
    EXPECT_FALSE(socket.WriteAbandoned());

    ScriptedSocket empty({});
    empty.WriteString_E("");
    EXPECT_EQ(empty.calls, 0);
}

TEST(ConnectionWrite, AnErrorEndsTheWriteAndNothingMoreIsSent) {
    ScriptedSocket socket({2, -1});
    socket.WriteString_E("abcdef");
    EXPECT_EQ(socket.received, "ab");
    EXPECT_TRUE(socket.WriteAbandoned());
    int calls = socket.calls;
    socket.WriteString_E("more");
    EXPECT_EQ(socket.calls, calls);
}

TEST(ConnectionWrite, TheWaitingBudgetIsOneForTheWholeConnection) {
    // Each empty attempt waits about 100 ms: two pauses of two attempts fit
    // a budget of 1 s, and data in between does not renew it.
    ScriptedSocket patient({0, 0, 2, 0, 0, 100});
    patient.SetWriteWaitBudget(1000);
    patient.WriteString_E("abcdef");
    EXPECT_EQ(patient.received, "abcdef");

    std::deque<long> trickle;
    for (int i = 0; i < 20; i++) {
        trickle.push_back(0);
        trickle.push_back(0);
        trickle.push_back(1);
    }
    ScriptedSocket slow(trickle);
    slow.SetWriteWaitBudget(500);
    slow.WriteString_E(std::string(20, 'x').c_str());
    EXPECT_TRUE(slow.WriteAbandoned());
    EXPECT_LT(slow.received.size(), 5u);
    // Once given up, later writes of the response are dropped at once.
    int calls = slow.calls;
    slow.WriteString_E("tail");
    EXPECT_EQ(slow.calls, calls);
}
