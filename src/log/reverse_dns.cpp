/*
 * Turns host names into address texts and back, and falls back to the given text when the resolver
 * has no answer, so an unknown name is a normal result here and not an error. The qualified and
 * the URL-safe forms both look names up through GetIPNumberFromHostname_E, which uses IsIPNumber
 * to keep numeric texts away from the resolver. They test gs.errorFlag after that call, before
 * they use its result.
 */
#include "log/reverse_dns.h"

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/resolver.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

namespace {

std::atomic<bool> networkingInitialized{false};

}  // namespace

bool IsIPNumber(const char* text) {
    if (text == nullptr) return true;
    for (const char* p = text; *p; p++) {
        if (!(IsDigit(*p) || *p == '.')) return false;
    }
    return true;
}

const char* GetIPNumberFromHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name) {
    if (IsIPNumber(name)) return AddTempString_E(gs, cs, name);
    return GetIPNumberFromHostname2_E(gs, cs, name);
}

const char* GetIPNumberFromHostname2_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name) {
    if (name == nullptr) name = "";
    std::string address;
    if (GetResolver().AddressOfName(name, address)) return AddTempString_E(gs, cs, address.c_str());
    return AddTempString_E(gs, cs, name);
}

const char* GetLocalHostname_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::string name;
    int error = 0;
    if (!GetResolver().HostName(name, error)) {
        // The failure is only reported on the verbose stream, if there is one; the error flag is
        // not set here, and the caller goes on with the constant.
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 1)) {
            *out << "gethostname returned -1\n";
            *out << "strerror(err): " << strerror(error) << "\n";
        }
        return "(unresolvable)";
    }
    return AddTempString_E(gs, cs, name.c_str());
}

const char* GetLocalDomainName_E(GlobalsStruct&, ConfigStruct&) { return ""; }

const char* GetFullyQualifiedHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name) {
    if (name == nullptr) name = "";
    if (IsIPNumber(name)) return AddTempString_E(gs, cs, name);
    std::string result = name;
    if (result.find('.') == std::string::npos) {
        const char* domain = GetLocalDomainName_E(gs, cs);
        // Exactly one dot joins the parts: "web" becomes "web.example.org" with either
        // ".example.org" or "example.org" as the domain. An empty domain leaves the name as it is.
        if (domain[0] == '.') {
            result += domain;
        } else if (domain[0] != '\0') {
            result += ".";
            result += domain;
        }
    }
    // Still no dot means no domain was added. A name the resolver doesn't know comes back
    // unchanged, so "web" stays "web".
    if (result.find('.') == std::string::npos) {
        const char* address = GetIPNumberFromHostname_E(gs, cs, result.c_str());
        if (gs.errorFlag) return kSharedEmptyText;
        result = address;
    }
    for (const char* tld : {".com.", ".org.", ".net.", ".edu.", ".mil.", ".gov."}) {
        if (EndsWith(result, tld)) {
            result.pop_back();
            break;
        }
    }
    return AddTempString_E(gs, cs, result.c_str());
}

const char* GetUnqualifiedHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name) {
    if (name == nullptr) name = "";
    return AddTempString_E(gs, cs, name, strcspn(name, "."));
}

sstring GetSafeHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name) {
    if (name == nullptr) name = "";
    if (strpbrk(name, "/\\:") != nullptr || strchr(name, '.') == nullptr) {
        const char* address = GetIPNumberFromHostname_E(gs, cs, name);
        if (gs.errorFlag) return sstring();
        return sstring(address);
    }
    return sstring(name);
}

void InitializeNetworking_E(GlobalsStruct&, ConfigStruct&) {}

void EnsureNetworkingInitialized_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // exchange sets the flag and returns its old value in one atomic step, so only one of several
    // threads arriving together goes on.
    if (networkingInitialized.exchange(true)) return;
    InitializeNetworking_E(gs, cs);
}

const char* NSLookup_E(GlobalsStruct& gs, ConfigStruct& cs, const char* ipText) {
    if (ipText == nullptr) ipText = "";
    if (cs.never_look_up_ip_numbers) return AddTempString_E(gs, cs, ipText);
    // Only a true dotted quad is an address to ask about.
    unsigned char address[4];
    if (!ParseIPv4(ipText, address)) return ipText;
    std::string name;
    if (!GetResolver().NameOfAddress(address, name)) return ipText;
    size_t length = name.size();
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\t')) length--;
    name.resize(length);
    // Host names are compared without regard to case, so one spelling keeps the same host from
    // appearing under several.
    for (char& c : name) c = LowerAscii(c);
    return AddTempString_E(gs, cs, name.c_str());
}
