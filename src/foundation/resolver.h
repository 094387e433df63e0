// The name service of the platform behind one small interface: this machine's
// name, the IPv4 address of a name, and the registered name of an address;
// and this machine's own address.
// Everything that asks the network goes through the installed resolver, so
// tests can install one that answers from tables and never leaves the machine.
#ifndef QUORVEL_FOUNDATION_RESOLVER_H
#define QUORVEL_FOUNDATION_RESOLVER_H

#include <map>
#include <string>

struct GlobalsStruct;
struct ConfigStruct;

class Resolver {
public:
    virtual ~Resolver() = default;
    // This machine's host name; on failure false with the system error number.
    virtual bool HostName(std::string& name, int& error) = 0;
    // The dotted text of the first IPv4 address of name; false when it has none.
    virtual bool AddressOfName(const char* name, std::string& address) = 0;
    // The name registered for an IPv4 address (network byte order); false when
    // there is none (a numeric answer never counts as a name).
    virtual bool NameOfAddress(const unsigned char address[4], std::string& name) = 0;
};

// The resolver in use: the one installed last, else the system's.
Resolver& GetResolver();
// Installs a resolver for the whole process (null: the system's again) and
// returns the one it replaces (null when that was the system's).
Resolver* SetResolver(Resolver* resolver);
// The system's own resolver (gethostname, getaddrinfo, getnameinfo).
Resolver& SystemResolver();

// The four bytes of a strict dotted quad: four decimal numbers of 0-255 and
// nothing else (inet_pton). False for any other text, and for null.
bool ParseIPv4(const char* text, unsigned char address[4]);

// Dotted-decimal address of this machine's host name, in the temporary pool;
// "127.0.0.1" when the name cannot be had or does not resolve.
const char* GetLocalIPNumber_E(GlobalsStruct& gs, ConfigStruct& cs);

// Installs a resolver for the life of the object.
class ScopedResolver {
public:
    explicit ScopedResolver(Resolver& resolver);
    ~ScopedResolver();
    ScopedResolver(const ScopedResolver&) = delete;
    ScopedResolver& operator=(const ScopedResolver&) = delete;

private:
    Resolver* previous;
};

// A resolver that answers from its tables and counts what it was asked; with
// empty tables it knows nothing, as a machine without a network.
class TableResolver : public Resolver {
public:
    bool HostName(std::string& name, int& error) override;
    bool AddressOfName(const char* name, std::string& address) override;
    bool NameOfAddress(const unsigned char address[4], std::string& name) override;

    std::string hostName = "localhost";
    int hostNameError = 0;  // not 0: HostName fails with this error number
    std::map<std::string, std::string> addresses;  // name -> dotted address
    std::map<std::string, std::string> names;      // dotted address -> name
    long nameQuestions = 0;                        // NameOfAddress calls
    long addressQuestions = 0;                     // AddressOfName calls
};

#endif
