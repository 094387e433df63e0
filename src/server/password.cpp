/*
 * Decides whether a web request may do its work, by the administrative password, a configuration's
 * own password, or the address it comes from. GetPassword_E loads the stored digest or has a first
 * password chosen, AuthenticateRequest_E notes in the record what the request has proven, and
 * CheckForRequiredPassword_E, which relies on that note, refuses or asks according to the
 * configuration mode. The digest is shared by the whole process in storedPasswordDigest and read
 * from its file again for a check. Refusals go through gs.errorFlag, while a missing password
 * leads to an interview page.
 */
#include "server/password.h"

#include <arpa/inet.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>

#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "log/seen_data.h"
#include "server/password_attempts.h"
#include "server/password_proof.h"

namespace {

// What lies beyond this many bytes of the file is ignored.
const unsigned long kPasswordFileMaxRead = 1000;
const unsigned long kDigestLength = 32;

// The old password file format's scramble: byte b of the file stands for
// the password byte kDecode[b].
const unsigned char kDecode[256] = {
    0x5b, 0x08, 0xb5, 0x62, 0x0f, 0xbc, 0x69, 0x16, 0xc3, 0x70, 0x1d, 0xca, 0x77, 0x24, 0xd1, 0x7e,
    0x2b, 0xd8, 0x85, 0x32, 0xdf, 0x8c, 0x39, 0xe6, 0x93, 0x40, 0xed, 0x9a, 0x47, 0xf4, 0xa1, 0x4e,
    0xfb, 0xa8, 0x55, 0x02, 0xaf, 0x5c, 0x09, 0xb6, 0x63, 0x10, 0xbd, 0x6a, 0x17, 0xc4, 0x71, 0x1e,
    0xcb, 0x78, 0x25, 0xd2, 0x7f, 0x2c, 0xd9, 0x86, 0x33, 0xe0, 0x8d, 0x3a, 0xe7, 0x94, 0x41, 0xee,
    0x9b, 0x48, 0xf5, 0xa2, 0x4f, 0xfc, 0xa9, 0x56, 0x03, 0xb0, 0x5d, 0x0a, 0xb7, 0x64, 0x11, 0xbe,
    0x6b, 0x18, 0xc5, 0x72, 0x1f, 0xcc, 0x79, 0x26, 0xd3, 0x80, 0x2d, 0xda, 0x87, 0x34, 0xe1, 0x8e,
    0x3b, 0xe8, 0x95, 0x42, 0xef, 0x9c, 0x49, 0xf6, 0xa3, 0x50, 0xfd, 0xaa, 0x57, 0x04, 0xb1, 0x5e,
    0x0b, 0xb8, 0x65, 0x12, 0xbf, 0x6c, 0x19, 0xc6, 0x73, 0x20, 0xcd, 0x7a, 0x27, 0xd4, 0x81, 0x2e,
    0xdb, 0x88, 0x35, 0xe2, 0x8f, 0x3c, 0xe9, 0x96, 0x43, 0xf0, 0x9d, 0x4a, 0xf7, 0xa4, 0x51, 0xfe,
    0xab, 0x58, 0x05, 0xb2, 0x5f, 0x0c, 0xb9, 0x66, 0x13, 0xc0, 0x6d, 0x1a, 0xc7, 0x74, 0x21, 0xce,
    0x7b, 0x28, 0xd5, 0x82, 0x2f, 0xdc, 0x89, 0x36, 0xe3, 0x90, 0x3d, 0xea, 0x97, 0x44, 0xf1, 0x9e,
    0x4b, 0xf8, 0xa5, 0x52, 0xff, 0xac, 0x59, 0x06, 0xb3, 0x60, 0x0d, 0xba, 0x67, 0x14, 0xc1, 0x6e,
    0x1b, 0xc8, 0x75, 0x22, 0xcf, 0x7c, 0x29, 0xd6, 0x83, 0x30, 0xdd, 0x8a, 0x37, 0xe4, 0x91, 0x3e,
    0xeb, 0x98, 0x45, 0xf2, 0x9f, 0x4c, 0xf9, 0xa6, 0x53, 0x00, 0xad, 0x5a, 0x07, 0xb4, 0x61, 0x0e,
    0xbb, 0x68, 0x15, 0xc2, 0x6f, 0x1c, 0xc9, 0x76, 0x23, 0xd0, 0x7d, 0x2a, 0xd7, 0x84, 0x31, 0xde,
    0x8b, 0x38, 0xe5, 0x92, 0x3f, 0xec, 0x99, 0x46, 0xf3, 0xa0, 0x4d, 0xfa, 0xa7, 0x54, 0x01, 0xae,
};

// This shape, 32 lower-case hex digits, is what tells a current password file from an old one.
bool IsDigest(const sstring& text) {
    if (text.length() != kDigestLength) return false;
    for (unsigned long i = 0; i < text.length(); i++) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

sstring PasswordFilePath() { return GetQuorvelInfoDirectory() + "QuorvelPassword"; }

bool IsPost(const GlobalsStruct& gs) { return gs.httpMethod == "POST"; }

// A form value that counts only when posted: passwords never come from a GET.
sstring PostedVar(GlobalsStruct& gs, ConfigStruct& cs, const char* name) {
    // Under any other method the value reads as empty, which the callers treat as not offered.
    return IsPost(gs) ? GetCGIVar(gs, cs, name) : sstring();
}

// The peer is this machine, and no proxy stands between.
bool IsLoopbackPeer(const GlobalsStruct& gs) { return !gs.requestForwarded && IsLoopbackAddress(gs.clientAddress); }

// The address without an IPv4-mapped IPv6 prefix.
std::string PlainAddress(const sstring& address) {
    std::string text = address.c_str();
    const std::string mapped = "::ffff:";
    if (text.size() > mapped.size() && strncasecmp(text.c_str(), mapped.c_str(), mapped.size()) == 0 &&
        text.find('.') != std::string::npos)
        text = text.substr(mapped.size());
    return text;
}

// The binary form of a numeric address (family and bytes); false for a name.
bool ParseAddress(const std::string& text, int& family, unsigned char* bytes) {
    // An IPv4 address fills 4 bytes and an IPv6 address 16, so the caller has to provide 16,
    // cleared beforehand if all of them are compared.
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        family = AF_INET6;
        return true;
    }
    return false;
}

// Keeps a host name such as "10.example" from matching the prefix "10.", which a plain text
// comparison would allow.
bool IsDigitsAndDots(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c) && c != '.') return false;
    return true;
}

// Whether one trusted_hosts token names the address: the same address, or a
// prefix ending in "." of an IPv4 address. A name matches nobody.
bool TokenMatches(const std::string& token, const std::string& address) {
    if (token.back() == '.') return IsDigitsAndDots(token) && IsDigitsAndDots(address) && StartsWith(address, token);
    int tokenFamily = 0, addressFamily = 0;
    // The zeros make the comparison of all 16 bytes right for IPv4 as well, where 12 of them stay
    // unused.
    unsigned char tokenBytes[16] = {0}, addressBytes[16] = {0};
    if (!ParseAddress(token, tokenFamily, tokenBytes) || !ParseAddress(address, addressFamily, addressBytes))
        return false;
    // Comparing bytes lets two spellings of one address match, such as "::1" and
    // "0:0:0:0:0:0:0:1". The family has to agree too, as equal bytes mean different addresses in
    // the two families.
    return tokenFamily == addressFamily && memcmp(tokenBytes, addressBytes, sizeof tokenBytes) == 0;
}

void TraceTrust_E(GlobalsStruct& gs, ConfigStruct& cs, bool trusted) {
    GlobalsStruct* master = GlobalsStruct::Master();
    // Either the request's own verbosity or the master's is enough, and there may be no master at
    // all.
    bool verbose = cs.verbose > 3 || (master && master->config && master->config->verbose > 3);
    if (!verbose) return;
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", gs.clientAddress);
    if (gs.errorFlag) return;
    std::ostream* out = OutputStreamWithVerbose(gs, cs, 3);
    if (!out) return;
    *out << ProcessDocPage_E(gs, cs, trusted ? "{MSG_DO_TRUST_HOST}" : "{MSG_DONT_TRUST_HOST}");
    out->flush();
}

void TraceToDebug(GlobalsStruct& gs, const char* text) {
    GlobalsStruct* master = GlobalsStruct::Master();
    // The request's own stream goes before the master's; with neither, nothing is written.
    std::ostream* debug = gs.debugStream ? gs.debugStream : (master ? master->debugStream : nullptr);
    if (!debug) return;
    *debug << "password: " << text << "\n";
    debug->flush();
}

void GenerateInterview_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The page generator is a hook that may be unset, and then no page is made.
    if (floorServices.generateInterviewPage_E) floorServices.generateInterviewPage_E(gs, cs);
}

// Starts an interview at its first page; the page ends the run.
void StartInterview_E(GlobalsStruct& gs, ConfigStruct& cs, const char* interview) {
    // The two settings are read as configuration text and copied to the globals before the page is
    // generated, as the generator takes no arguments of its own.
    sstring text = OptionSetting("interview", interview) + OptionSetting("interview_page", "start");
    ReadConfigString_E(gs, cs, text, "[internal]", false, false, true, false);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    GenerateInterview_E(gs, cs);
}

// Reads the password file into the stored digest, converting an old-format
// file; exists tells whether there is one. Empty digest when there is none.
void LoadPasswordFile_E(GlobalsStruct& gs, ConfigStruct& cs, bool& exists) {
    // Cleared first, so a missing or unreadable file leaves no digest from an earlier load to be
    // checked against.
    storedPasswordDigest = sstring();
    sstring path = PasswordFilePath();
    exists = FileExists(gs, cs, path.c_str());
    if (!exists) return;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    char text[kPasswordFileMaxRead];
    size_t length = fread(text, 1, sizeof text, file);
    // The error state has to be read before fclose, after which the stream is gone.
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    // A digest written by hand may end in a line feed.
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t' || text[length - 1] == '\r' ||
                          text[length - 1] == '\n'))
        length--;
    sstring content(text, static_cast<unsigned long>(length));
    // Anything that does not look like a digest is taken for the old format. It is decoded, hashed
    // and written back, so the next load finds a digest.
    if (IsDigest(content)) {
        storedPasswordDigest = content;
        return;
    }
    TraceToDebug(gs, "converting an old-format password file");
    storedPasswordDigest = EncodePassword(DecodePasswordOld(content));
    WritePassword_E(gs, cs);
}

// The digest as the password file holds it now.
sstring CurrentDigest_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Reading the file for every check lets a changed password count at once. A missing file gives
    // an empty digest, so callers have to test its length before they compare.
    bool exists = false;
    LoadPasswordFile_E(gs, cs, exists);
    return gs.errorFlag ? sstring() : storedPasswordDigest;
}

// With no password file: the first password, chosen only by a same-origin
// POST from this machine.
void ChooseFirstPassword_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Requests busy with finding the folders go on without a password.
    if (GetCGIVar(gs, cs, "browsefor_ssd").length() > 0) return;
    // The request's interview and page replace the configured ones before the test below, which
    // decides by them.
    sstring interview = GetCGIVar(gs, cs, "i");
    if (interview.length() > 0) cs.interview = interview;
    sstring page = GetCGIVar(gs, cs, "ip");
    if (page.length() > 0) cs.interview_page = page;
    // The server folder interview goes on without a password except at its page "checksd", which
    // falls through to the checks below.
    if (cs.interview == "chooseinfodir" || (cs.interview == "chooseserverdir" && !(cs.interview_page == "checksd")) ||
        gs.browsePathOnRequest)
        return;

    // A cross-origin request is refused only as a POST, since a GET cannot set a password: the
    // values below count only when posted.
    if (!IsLoopbackPeer(gs) || (IsPost(gs) && gs.requestCrossOrigin)) {
        FailWith(gs, cs, "{ERROR_FIRST_PASSWORD_LOCAL}");
        return;
    }
    sstring password = PostedVar(gs, cs, "password1");
    if (password.length() > 0) {
        // Nothing is stored until both entries agree.
        if (!(password == PostedVar(gs, cs, "password2"))) {
            FailWith(gs, cs, "{ERROR_PASSWORDS_DO_NOT_MATCH}");
            return;
        }
        storedPasswordDigest = EncodePassword(password);
        // Whoever chose the password has thereby given it, so this request is not asked for it
        // again.
        gs.passwordGiven = true;
        WritePassword_E(gs, cs);
        if (gs.errorFlag) return;
        // With "quickstart" the next interview starts at once; otherwise a flag in the record
        // tells the rest of the run that a password was stored.
        if (GetCGIVar(gs, cs, "quickstart").length() > 0)
            StartInterview_E(gs, cs, "quickstart");
        else
            gs.newPasswordStored = true;
        return;
    }
    if (interview == "choosepassword") {
        // The form was sent off, by "finish" or "quickstart", but its password was empty, as a
        // filled one was dealt with above.
        if (GetCGIVar(gs, cs, "finish").length() > 0 ||
            (GetCGIVar(gs, cs, "quickstart").length() > 0 && GetCGIVar(gs, cs, "password").length() == 0)) {
            FailWith(gs, cs, "{ERROR_NO_PASSWORD_CHOSEN}");
            return;
        }
        // A request that names a page continues the interview there, and one that names none
        // starts it from the beginning.
        if (page.length() > 0)
            GenerateInterview_E(gs, cs);
        else
            StartInterview_E(gs, cs, "choosepassword");
        return;
    }
    // Whatever else was asked for, the first password comes before it.
    StartInterview_E(gs, cs, "choosepassword");
}

bool ModeIsOneOf(const ConfigStruct& cs, std::initializer_list<const char*> modes) {
    for (const char* mode : modes)
        if (cs.configuration_mode == mode) return true;
    return false;
}

// One configuration or statistics password: a posted value must be the
// stored configuration's password or the administrative one; none asks for
// it, unless the request re-enters through a temporary configuration.
void CheckConfigurationPassword_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& password, const char* error) {
    // An empty entry counts as none, so it leads to the question and not to an error.
    sstring entered = PostedVar(gs, cs, "entered_config_password");
    if (entered.length() > 0) {
        sstring digest = CurrentDigest_E(gs, cs);
        if (gs.errorFlag) return;
        bool right = CountedPasswordCheck_E(gs, cs, [&] {
            // The entry is hashed for the administrative comparison, as that password is kept as a
            // digest, while the configuration's password is compared as written. Without a stored
            // digest the administrative way stays closed.
            bool administrative = digest.length() > 0 && ConstantTimeEqual(EncodePassword(entered), digest);
            return ConstantTimeEqual(entered, password) || administrative;
        });
        // The counted check can fail on its own account; that error stands and is not replaced by
        // the one for a wrong password.
        if (!right && !gs.errorFlag) FailWith(gs, cs, error);
        return;
    }
    // A request that comes back through a temporary configuration goes on without being asked.
    if (!gs.configFromTempConfigs) StartInterview_E(gs, cs, "requireconfigpasswordc");
}

// Whether a posted form offered the administrative password, or a proof of
// it: such a request that did not prove it is told so, never asked again.
bool OffersAdministrativePassword(GlobalsStruct& gs, ConfigStruct& cs) {
    return PostedVar(gs, cs, "check_password").length() > 0 || PostedVar(gs, cs, "password_checksum").length() > 0;
}

// Work that changes stored data needs the administrative password: a request
// that offered none is asked for it, and its form goes on with the work; one
// whose password or proof failed is told so.
void CheckAdministrativePassword_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // passwordGiven comes from AuthenticateRequest_E, so that has to run first. Viewing statistics
    // is not among these modes and has a password of its own.
    if (gs.passwordGiven ||
        !ModeIsOneOf(cs, {"create_database", "update_database", "expire_database", "generate_html_files"}))
        return;
    if (OffersAdministrativePassword(gs, cs)) {
        FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
        return;
    }
    StartInterview_E(gs, cs, "requirepasswordc");
}

}  // namespace

// Without a password file the request goes to the choice of a first password and no further here.
// With one, the file's digest is loaded and nothing is checked yet.
void GetPassword_E(GlobalsStruct& gs, ConfigStruct& cs) {
    TraceToDebug(gs, "loading the administrative password");
    bool exists = false;
    LoadPasswordFile_E(gs, cs, exists);
    if (gs.errorFlag) return;
    if (!exists) {
        ChooseFirstPassword_E(gs, cs);
        return;
    }
    if (GetCGIVar(gs, cs, "quickstart").length() > 0) StartInterview_E(gs, cs, "quickstart");
}

void WritePassword_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // With no digest known the file is left alone, so an existing password is not replaced by an
    // empty file.
    if (storedPasswordDigest.length() == 0) return;
    sstring path = PasswordFilePath();
    // Only the program's user may read it, whatever password_file_permissions says.
    if (ReplaceFile(path.c_str(), storedPasswordDigest.c_str(), storedPasswordDigest.length(), 0600) != kReplaceOk)
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {path});
}

void StoreAdministrativePassword_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& password) {
    // The digest in memory changes before the file does, and a failed write shows in gs.errorFlag.
    storedPasswordDigest = EncodePassword(password);
    WritePassword_E(gs, cs);
}

// The result has to pass IsDigest: a stored text that does not would be taken for the old format
// at the next load and converted.
sstring EncodePassword(const sstring& password) { return GetMD5Digest(password.c_str(), password.length()); }

sstring DecodePasswordOld(const sstring& stored) {
    std::string password;
    // The cast to unsigned matters, since a byte above 127 may be negative as a char and would
    // index before the table.
    for (unsigned long i = 0; i < stored.length(); i++)
        password += static_cast<char>(kDecode[static_cast<unsigned char>(stored[i])]);
    // The length is passed along, so a NUL byte among the decoded ones does not end the password.
    return sstring(password.data(), static_cast<unsigned long>(password.size()));
}

bool IsLoopbackAddress(const sstring& address) {
    int family = 0;
    unsigned char bytes[16] = {0};
    // A name such as "localhost" is no numeric address and gives false; callers that accept it
    // compare it themselves.
    if (!ParseAddress(PlainAddress(address), family, bytes)) return false;
    if (family == AF_INET) return bytes[0] == 127;
    static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return memcmp(bytes, loopback, sizeof loopback) == 0;
}

bool TrustedHostsName(const sstring& trustedHosts, const std::string& address) {
    std::string hosts = trustedHosts.c_str();
    std::string plain = PlainAddress(sstring(address.c_str()));
    // An unknown address matches no entry.
    if (plain.empty()) return false;
    for (size_t start = 0; start < hosts.size();) {
        size_t end = hosts.find_first_of(" \t", start);
        if (end == std::string::npos) end = hosts.size();
        // Two separators in a row give an empty token, which is passed over here and so does not
        // reach TokenMatches.
        if (end > start && TokenMatches(hosts.substr(start, end - start), plain)) return true;
        start = end + 1;
    }
    return false;
}

bool IsTrustedHost(GlobalsStruct& gs, ConfigStruct& cs) {
    // Without a list the answer is no, and no trace is written.
    if (cs.trusted_hosts.length() == 0) return false;
    // A forwarded request is not trusted, because the address seen is the proxy's and says nothing
    // about the client.
    bool trusted = !gs.requestForwarded && TrustedHostsName(cs.trusted_hosts, gs.clientAddress.c_str());
    TraceTrust_E(gs, cs, trusted);
    return trusted;
}

bool IsPasswordExempt(GlobalsStruct& gs, ConfigStruct& cs) {
    // A request another site made the browser send is no one's to spare.
    if (!gs.webMode || gs.requestCrossOrigin) return false;
    // Requests from this machine are spared only under the built-in server. Elsewhere a loopback
    // address has to be in the trusted hosts like any other.
    if (gs.serverRequest && IsLoopbackPeer(gs)) return true;
    return IsTrustedHost(gs, cs);
}

sstring AdministrativeProofFor_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A proof stands in for the password in a later form, so a request that neither gave the
    // password nor is exempt gets an empty text.
    if (!gs.passwordGiven && !IsPasswordExempt(gs, cs)) return sstring();
    if (gs.errorFlag) return sstring();
    sstring digest = CurrentDigest_E(gs, cs);
    if (gs.errorFlag) return sstring();
    return PasswordProof_E(gs, cs, digest);
}

void AuthenticateRequest_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Noted for every request, before the return below, while the password itself can be proven
    // only by a same-origin POST.
    gs.passwordExempt = IsPasswordExempt(gs, cs);
    if (gs.errorFlag || !IsPost(gs) || gs.requestCrossOrigin) return;
    sstring digest = CurrentDigest_E(gs, cs);
    if (gs.errorFlag) return;
    // The proof is tried first, so a form that carries a valid one is not counted as a password
    // attempt. One that fails raises no error here; the request just goes on without
    // passwordGiven.
    bool proven = ProvesPassword_E(gs, cs, digest, GetCGIVar(gs, cs, "password_checksum"));
    if (gs.errorFlag) return;
    if (!proven && GetCGIVar(gs, cs, "check_password").length() > 0) {
        bool right = CountedPasswordCheck_E(gs, cs, [&] {
            // With no stored digest no password is right, not even an empty one.
            return digest.length() > 0 && ConstantTimeEqual(EncodePassword(GetCGIVar(gs, cs, "password")), digest);
        });
        if (gs.errorFlag) return;
        if (!right) {
            FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
            return;
        }
        proven = true;
    }
    // The flag is only ever set here, not cleared, so a password given earlier in the run still
    // counts.
    if (proven) gs.passwordGiven = true;
}

void CheckForRequiredPassword_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Outside web mode nothing is asked for here.
    if (!gs.webMode) return;
    // The mode has to be settled first, as the checks below choose by it.
    PostConfigSetupConfigMode_E(gs, cs);
    if (gs.errorFlag) return;
    bool exempt = IsPasswordExempt(gs, cs);
    if (gs.errorFlag || exempt) return;

    if (cs.require_password) {
        sstring password = PostedVar(gs, cs, "password");
        if (password.length() > 0) {
            sstring digest = CurrentDigest_E(gs, cs);
            if (gs.errorFlag) return;
            // The comparison runs inside CountedPasswordCheck_E, as the other password checks do,
            // so that attempts here are counted with theirs.
            bool right = CountedPasswordCheck_E(
                gs, cs, [&] { return digest.length() > 0 && ConstantTimeEqual(EncodePassword(password), digest); });
            if (gs.errorFlag) return;
            if (!right) {
                FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
                return;
            }
        } else if (!gs.configFromTempConfigs) {
            // The page ends the run, so the checks below wait for the request that brings the
            // password.
            StartInterview_E(gs, cs, "requirepasswordc");
            return;
        }
    }
    // Before the configuration's own password, which the administrative one
    // opens too, so that one page does for both.
    CheckAdministrativePassword_E(gs, cs);
    if (gs.errorFlag) return;
    // These modes leave out generate_html_files, which asks for the administrative password but
    // not for the configuration's own.
    if (cs.config_password.length() > 0 &&
        ModeIsOneOf(cs, {"create_database", "update_database", "expire_database"})) {
        CheckConfigurationPassword_E(gs, cs, cs.config_password, "{ERROR_INCORRECT_CONFIG_PASSWORD}");
        if (gs.errorFlag) return;
    }
    // In web mode only the posted statistics password counts, never command_line_password.
    if (cs.config_view_statistics_password.length() > 0 && ModeIsOneOf(cs, {"view_statistics"}))
        CheckConfigurationPassword_E(gs, cs, cs.config_view_statistics_password, "{ERROR_INCORRECT_STATS_PASSWORD}");
}
