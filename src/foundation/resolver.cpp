/*
 * Questions about names and addresses go to the resolver a process-wide pointer names, or to the
 * platform's own while that pointer is null. SetResolver swaps the pointer and hands back the old
 * value, which ScopedResolver keeps and puts back when it ends, so overlapping scopes must end in
 * reverse order. TableResolver answers the same questions from its maps. GetLocalIPNumber_E chains
 * two questions: the host name, then the address of that name.
 */
#include "foundation/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "foundation/temp_string.h"

namespace {

class PlatformResolver : public Resolver {
public:
    bool HostName(std::string& name, int& error) override {
        char buffer[HOST_NAME_MAX + 1];
        if (gethostname(buffer, sizeof buffer) != 0) {
            error = errno;
            return false;
        }
        buffer[sizeof buffer - 1] = '\0';  // a truncated name need not be terminated
        name = buffer;
        return true;
    }

    bool AddressOfName(const char* name, std::string& address) override {
        if (name == nullptr) return false;
        struct addrinfo hints;
        memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        // With no socket type given, getaddrinfo may list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        struct addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
        bool ok = false;
        for (struct addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
            if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
            const struct sockaddr_in* in = reinterpret_cast<const struct sockaddr_in*>(a->ai_addr);
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
                address = text;
                ok = true;
            }
        }
        // The text is already copied into address, and every path after a successful lookup comes
        // through here, so the list is freed once.
        freeaddrinfo(found);
        return ok;
    }

    bool NameOfAddress(const unsigned char address[4], std::string& name) override {
        struct sockaddr_in in;
        memset(&in, 0, sizeof in);
        in.sin_family = AF_INET;
        memcpy(&in.sin_addr, address, 4);
        char host[NI_MAXHOST];
        if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&in), sizeof in, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) != 0) {
            return false;
        }
        host[sizeof host - 1] = '\0';
        name = host;
        return true;
    }
};

PlatformResolver platformResolver;
// Not owned. An exchange does not wait for calls still running on the old resolver, so that object
// must outlive them.
std::atomic<Resolver*> installedResolver{nullptr};

}  // namespace

Resolver& SystemResolver() { return platformResolver; }

Resolver& GetResolver() {
    Resolver* r = installedResolver.load();
    return r ? *r : platformResolver;
}

Resolver* SetResolver(Resolver* resolver) {
    // The platform's resolver is stored as null, so a null handed back can be passed in again to
    // restore it.
    if (resolver == &platformResolver) resolver = nullptr;
    return installedResolver.exchange(resolver);
}

bool ParseIPv4(const char* text, unsigned char address[4]) {
    if (text == nullptr) return false;
    struct in_addr parsed;
    if (inet_pton(AF_INET, text, &parsed) != 1) return false;
    // inet_pton writes network byte order, so address[0] is the first number of the text.
    memcpy(address, &parsed, 4);
    return true;
}

ScopedResolver::ScopedResolver(Resolver& resolver) : previous(SetResolver(&resolver)) {}

ScopedResolver::~ScopedResolver() { SetResolver(previous); }

bool TableResolver::HostName(std::string& name, int& error) {
    if (hostNameError != 0) {
        error = hostNameError;
        return false;
    }
    name = hostName;
    return true;
}

bool TableResolver::AddressOfName(const char* name, std::string& address) {
    // Counted before the null check, so a refused question counts too.
    addressQuestions++;
    if (name == nullptr) return false;
    auto it = addresses.find(name);
    if (it == addresses.end()) return false;
    address = it->second;
    return true;
}

bool TableResolver::NameOfAddress(const unsigned char address[4], std::string& name) {
    nameQuestions++;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, address, text, sizeof text) == nullptr) return false;
    auto it = names.find(text);
    if (it == names.end()) return false;
    name = it->second;
    return true;
}

const char* GetLocalIPNumber_E(GlobalsStruct& gs, ConfigStruct& cs) {
    Resolver& resolver = GetResolver();
    std::string name;
    std::string address;
    int error = 0;
    if (resolver.HostName(name, error) && resolver.AddressOfName(name.c_str(), address)) {
        // address ends with this call, so the caller gets a copy in the pool.
        return AddTempString_E(gs, cs, address.c_str());
    }
    return AddTempString_E(gs, cs, "127.0.0.1");
}
