// The administrative password: its file, the keyed proof, the first
// password, trusted clients and the password checks of a web request.
#include "server/password.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "admin/form_submission.h"
#include "foundation/process_globals.h"
#include "initialised_pair.h"
#include "server/password_proof.h"

namespace {

// Drives the password code with request records built in memory over an empty information
// directory, then looks at flags, error text, captured pages and the files left on disk. The
// password file holds a digest and the key file a key; the proof a form carries is the HMAC of the
// one under the other, which ProofOf works out independently. Tests fill in the request fields
// first and then call the step they check. CheckForRequiredPassword_E relies on passwordGiven, so
// tests that skip authentication set that flag by hand. Configure and CheckOutcome wrap the
// reading of a configuration and the result of that check.
const char* const kDigest = "0123456789abcdef0123456789abcdef";
// The digest of the password "pw".
const char* const kPwDigest = "8fe4c11451281c094a6578e6ddbf5eed";

// A request record over an empty information directory: web mode, with the
// request fields the built-in server or the CGI environment fill.
struct WebPair : InitialisedPair {
    // The installation's proof key is one the test knows.
    WebPair() {
        gs.webMode = true;
        // An address from outside this machine, so the loopback rules do not apply unless a test
        // puts another one here.
        gs.clientAddress = "192.0.2.7";
        // Written at the full kProofKeyLength before any check runs; a key of another length would
        // be replaced and the proofs would change with it.
        EXPECT_TRUE(WriteFile(KeyFile(), std::string(kProofKeyLength, 'k')));
    }
    std::string PasswordFile() const { return info / "QuorvelPassword"; }
    std::string KeyFile() const { return info / "QuorvelProofKey"; }
    // Writes the text as it stands, so callers pass a digest and not a password. A failed ASSERT
    // leaves this helper, not the test that called it.
    void StorePassword(const std::string& digest) { ASSERT_TRUE(WriteFile(PasswordFile(), digest)); }
    // Adds to the variables already present; a test that sends several requests from one record
    // has to clear them in between.
    void Post(std::initializer_list<std::pair<const char*, const char*>> variables) {
        gs.httpMethod = "POST";
        for (const auto& v : variables) gs.cgiVariables[v.first] = v.second;
    }
    void Get(std::initializer_list<std::pair<const char*, const char*>> variables) {
        // Post sets the method as well, so GET has to be set after it.
        Post(variables);
        gs.httpMethod = "GET";
    }
    // Sets both fields because loopback exempts a peer of the built-in server, not a CGI client
    // with the same address.
    void FromServerPeer(const char* address) {
        gs.serverRequest = true;
        gs.clientAddress = address;
    }
    // The proof of a digest under the key file as it is now.
    std::string ProofOf(const std::string& digest) {
        // Read anew at each call, so the result follows a key that the code under test has made or
        // replaced.
        std::string key = ReadFile(KeyFile());
        EXPECT_EQ(key.size(), kProofKeyLength);
        return HmacMD5Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data(),
                          digest.size())
            .c_str();
    }
    // Runs a step that may send a page; returns the page.
    template <typename Step>
    std::string Page(Step step) {
        // Google Test allows one capture of standard output at a time, so calls of Page cannot be
        // nested.
        testing::internal::CaptureStdout();
        step(gs, cs);
        return testing::internal::GetCapturedStdout();
    }
};

// Tells a file left alone from one replaced by a new file, which would have another inode even
// with equal content. A missing file gives 0.
ino_t Inode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

TEST(PasswordProof, HmacMD5MeetsRfc2202) {
    const std::string key1(16, '\x0b');
    struct Case {
        std::string key, data;
        const char* hmac;
    } cases[] = {
        {key1, "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
    };
    // ProofOf uses this same function, so the proof tests alone would pass if it were wrong in a
    // consistent way; these known results tie it to the standard.
    for (const Case& c : cases) {
        sstring hmac = HmacMD5Hex(reinterpret_cast<const unsigned char*>(c.key.data()), c.key.size(), c.data.data(),
                                  c.data.size());
        EXPECT_EQ(std::string(hmac.c_str()), c.hmac) << c.data;
    }
}

TEST(PasswordFile, DigestsStayAndOtherContentIsConverted) {
    // An empty digest column means the expected value is computed: the content is taken as the old
    // format, decoded and digested. Trailing white space does not stop a digest from being
    // recognised, but upper-case hex digits do, so that row is converted like any other text.
    struct Case {
        std::string content;
        std::string digest;
        bool rewritten;
    } cases[] = {
        {kDigest, kDigest, false},
        {std::string(kDigest) + "\n", kDigest, false},
        {std::string(kDigest) + " \r\n\t", kDigest, false},
        {"", "d41d8cd98f00b204e9800998ecf8427e", true},
        {"0123456789ABCDEF0123456789ABCDEF", "", true},
        {"\x08\x08", "", true},
    };
    for (const Case& c : cases) {
        WebPair p;
        // With no umask the mode found afterwards is the one the code asked for. The configured
        // 0666 is there to show that a rewritten password file still ends up as 0600.
        ScopedUmask umask(0);
        p.cs.password_file_permissions = 0666;
        p.StorePassword(c.content);
        ino_t before = Inode(p.PasswordFile());
        GetPassword_E(p.gs, p.cs);
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        std::string expected = c.digest.empty() ? EncodePassword(DecodePasswordOld(c.content.c_str())).c_str() : c.digest;
        // The loaded digest lands in a process-wide variable, so each case overwrites what the one
        // before it left.
        EXPECT_EQ(std::string(storedPasswordDigest.c_str()), expected) << c.content;
        if (c.rewritten) {
            EXPECT_EQ(ReadFile(p.PasswordFile()), expected);
            EXPECT_EQ(FileMode(p.PasswordFile()), 0600u);
        } else {
            EXPECT_EQ(ReadFile(p.PasswordFile()), c.content);
            // The same inode and the same bytes together show that the file was neither replaced
            // nor changed, down to its trailing white space.
            EXPECT_EQ(Inode(p.PasswordFile()), before) << "never rewritten";
        }
        std::set<std::string> names = FolderNames(p.info.path());
        EXPECT_EQ(names.count("QuorvelPassword"), 1u);
        // A rewrite must leave no temporary file behind under a name containing qvtmp.
        for (const std::string& name : names) EXPECT_EQ(name.find("qvtmp"), std::string::npos) << name;
    }
    // The old format's scramble: two bytes never stand for the same password byte.
    std::set<char> decoded;
    // Decodes all 256 one-byte texts. As many different results means the mapping is one to one,
    // so converting an old file cannot merge two passwords.
    for (int b = 0; b < 256; b++) decoded.insert(DecodePasswordOld(sstring(static_cast<char>(b)))[0]);
    EXPECT_EQ(decoded.size(), 256u);
}

TEST(PasswordProof, KeyIsMadeOnceAndOnlyTheProofProves) {
    WebPair p;
    p.StorePassword(kDigest);
    // The fixture has already written a key; without it PasswordProof_E has to make one, whose
    // length and mode are checked below.
    std::filesystem::remove(p.KeyFile());
    ScopedUmask umask(0);
    sstring proof = PasswordProof_E(p.gs, p.cs, kDigest);
    ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_EQ(ReadFile(p.KeyFile()).size(), kProofKeyLength);
    EXPECT_EQ(FileMode(p.KeyFile()), 0600u);
    ino_t key = Inode(p.KeyFile());
    // ProofOf reads the key just made, so equal results show that the proof was computed with the
    // key in the file and not with another one.
    EXPECT_EQ(std::string(proof.c_str()), p.ProofOf(kDigest));
    EXPECT_EQ(PasswordProof_E(p.gs, p.cs, kDigest), proof);
    EXPECT_EQ(Inode(p.KeyFile()), key) << "the key is made once";

    EXPECT_TRUE(ProvesPassword_E(p.gs, p.cs, kDigest, proof));
    EXPECT_FALSE(ProvesPassword_E(p.gs, p.cs, kDigest, kDigest)) << "the digest itself proves nothing";
    EXPECT_FALSE(ProvesPassword_E(p.gs, p.cs, kPwDigest, proof)) << "an old proof after a new password";
    EXPECT_FALSE(ProvesPassword_E(p.gs, p.cs, "", PasswordProof_E(p.gs, p.cs, ""))) << "no password, no proof";

    // A key of the wrong length is made anew.
    ASSERT_TRUE(WriteFile(p.KeyFile(), "short"));
    EXPECT_NE(PasswordProof_E(p.gs, p.cs, kDigest), proof);
    EXPECT_EQ(ReadFile(p.KeyFile()).size(), kProofKeyLength);
}

TEST(PasswordProof, OnlyASameOriginPostGivesThePassword) {
    // A checksum that proves nothing is passed over without an error, while a wrong typed password
    // is reported. On a GET even the right proof or password is ignored, again without an error.
    struct Case {
        const char* method;
        bool crossOrigin;
        const char* checksum;  // "PROOF" stands for the valid proof
        const char* checkPassword;
        bool given;
        const char* error;
    } cases[] = {
        {"POST", false, "PROOF", "", true, ""},
        {"GET", false, "PROOF", "", false, ""},
        {"POST", true, "PROOF", "", false, ""},
        {"POST", false, kPwDigest, "", false, ""},
        {"POST", false, "", "pw", true, ""},
        {"POST", false, "", "wrong", false, "{ERROR_INCORRECT_PASSWORD}"},
        {"GET", false, "", "pw", false, ""},
    };
    for (const Case& c : cases) {
        WebPair p;
        p.StorePassword(kPwDigest);
        // The proof depends on the key file of this case's WebPair, so the table can hold just a
        // marker for it.
        std::string checksum = std::string(c.checksum) == "PROOF" ? p.ProofOf(kPwDigest) : c.checksum;
        p.gs.httpMethod = c.method;
        p.gs.requestCrossOrigin = c.crossOrigin;
        p.gs.cgiVariables["password_checksum"] = checksum.c_str();
        // The button's field and the password travel together; rows without a typed password send
        // neither and so rest on the checksum alone.
        if (*c.checkPassword) {
            p.gs.cgiVariables["check_password"] = "Next";
            p.gs.cgiVariables["password"] = c.checkPassword;
        }
        HandleCGIFormSubmission_E(p.gs, p.cs);
        SCOPED_TRACE(std::string(c.method) + " " + c.checksum + " " + c.checkPassword);
        EXPECT_EQ(p.gs.passwordGiven, c.given);
        EXPECT_EQ(p.p.ErrorText(), c.error);
        // A given password and an exemption are separate flags: proving the password from this
        // outside address does not make the request exempt.
        EXPECT_FALSE(p.gs.passwordExempt);
    }
}

TEST(FirstPassword, ChosenOnlyByAPostFromThisMachine) {
    // The address must be loopback on either road, and a forwarded or cross-origin request is
    // turned down even then. Each refused row changes one thing from the first, accepted one,
    // apart from the server row with the outside address.
    struct Case {
        const char* address;
        bool server, forwarded, crossOrigin;
        const char* method;
        const char* password2;
        const char* error;
        bool stored;
    } cases[] = {
        {"127.0.0.1", false, false, false, "POST", "pw", "", true},
        {"::1", true, false, false, "POST", "pw", "", true},
        {"127.0.0.1", false, false, false, "POST", "px", "{ERROR_PASSWORDS_DO_NOT_MATCH}", false},
        {"192.0.2.7", false, false, false, "POST", "pw", "{ERROR_FIRST_PASSWORD_LOCAL}", false},
        {"192.0.2.7", true, false, false, "POST", "pw", "{ERROR_FIRST_PASSWORD_LOCAL}", false},
        {"127.0.0.1", false, true, false, "POST", "pw", "{ERROR_FIRST_PASSWORD_LOCAL}", false},
        {"127.0.0.1", false, false, true, "POST", "pw", "{ERROR_FIRST_PASSWORD_LOCAL}", false},
        // A GET stores nothing: it is sent the page that asks.
        {"127.0.0.1", false, false, false, "GET", "pw", "No error -- exit", false},
    };
    for (const Case& c : cases) {
        WebPair p;
        ScopedUmask umask(0);
        p.gs.clientAddress = c.address;
        p.gs.serverRequest = c.server;
        p.gs.requestForwarded = c.forwarded;
        p.gs.requestCrossOrigin = c.crossOrigin;
        p.Post({{"i", "choosepassword"}, {"password1", "pw"}, {"password2", c.password2}});
        // Set after Post, which has put POST there; in the other order the GET row would test a
        // POST.
        p.gs.httpMethod = c.method;
        std::string page = p.Page(GetPassword_E);
        SCOPED_TRACE(std::string(c.address) + " " + c.method + " " + c.password2);
        EXPECT_EQ(p.p.ErrorText(), c.error);
        EXPECT_EQ(std::filesystem::exists(p.PasswordFile()), c.stored);
        // Storing the first password also counts as giving it, so the same request can go on
        // without being asked for it again.
        EXPECT_EQ(p.gs.passwordGiven, c.stored);
        EXPECT_EQ(p.gs.newPasswordStored, c.stored);
        if (c.stored) {
            EXPECT_EQ(ReadFile(p.PasswordFile()), kPwDigest);
            EXPECT_EQ(FileMode(p.PasswordFile()), 0600u);
        }
    }
}

TEST(FirstPassword, PagesAskForItAndAnEmptyChoiceIsRefused) {
    WebPair p;
    p.gs.clientAddress = "127.0.0.1";
    p.gs.programName = "quorvel.cgi";
    p.gs.splitArgs = {"quorvel.cgi", "rfcf", "\"a b\""};
    std::string page = p.Page(GetPassword_E);
    EXPECT_EQ(p.p.ErrorText(), "No error -- exit");
    // These are the field names that the test above posts back. Renaming one on the page without
    // changing the code that reads it would break the first choice of a password.
    for (const char* part : {"<form action=\"quorvel.cgi\" method=POST>",
                             "<input type=hidden name=i value=\"choosepassword\">", "type=password name=password1",
                             "type=password name=password2", "<input type=submit name=finish", "</html>"})
        EXPECT_TRUE(Contains(page, part)) << part << "\n" << page;

    // A second record, because the first one has already ended with its exit state set.
    WebPair q;
    q.gs.clientAddress = "127.0.0.1";
    // Neither password field is sent at all, which counts as choosing none and not as two equal
    // empty passwords.
    q.Post({{"i", "choosepassword"}, {"finish", "Finish"}});
    q.Page(GetPassword_E);
    EXPECT_EQ(q.p.ErrorText(), "{ERROR_NO_PASSWORD_CHOSEN}");
    EXPECT_FALSE(std::filesystem::exists(q.PasswordFile()));
}

TEST(TrustedHosts, TokensMatchAddressesOnly) {
    // A token that ends in a dot takes the addresses beginning with it, and other tokens must
    // equal the whole address. Addresses are compared by value: IPv6 spellings of one address
    // agree, and an IPv4 address in its mapped IPv6 form meets an IPv4 token. Names do not match,
    // even when both texts are the same, as with unknown.
    struct Case {
        const char* hosts;
        const char* address;
        bool forwarded;
        bool trusted;
    } cases[] = {
        {"10.0.0.", "10.0.0.7", false, true},
        {"10.0.0.", "10.0.1.7", false, false},
        {"10.0.0.", "::ffff:10.0.0.7", false, true},
        {"192.0.2.5", "192.0.2.5", false, true},
        {"192.0.2.5", "192.0.2.50", false, false},
        {"  x   192.0.2.5 ", "192.0.2.5", false, true},
        {".example.com", "www.example.com", false, false},
        {"example.com", "example.com", false, false},
        {"unknown", "unknown", false, false},
        {"2001:DB8:0::1", "2001:db8::1", false, true},
        {"192.0.2.5", "192.0.2.5", true, false},
        {"", "192.0.2.5", false, false},
    };
    for (const Case& c : cases) {
        WebPair p;
        p.cs.trusted_hosts = c.hosts;
        p.gs.clientAddress = c.address;
        p.gs.requestForwarded = c.forwarded;
        EXPECT_EQ(IsTrustedHost(p.gs, p.cs), c.trusted) << c.hosts << " / " << c.address;
    }
}

TEST(PasswordExemption, LoopbackPeersOfTheServerAndTrustedAddresses) {
    // The whole loopback range counts, but as an address: the word localhost does not. Under CGI
    // loopback gives no exemption, though a listed address does. Forwarding or a foreign origin
    // takes the loopback exemption away, and a foreign origin the listed one too.
    struct Case {
        bool server;
        const char* address;
        bool forwarded, crossOrigin;
        const char* trusted;
        bool exempt;
    } cases[] = {
        {true, "127.0.0.1", false, false, "", true},
        {true, "127.8.9.10", false, false, "", true},
        {true, "::1", false, false, "", true},
        {true, "192.0.2.7", false, false, "", false},
        {true, "localhost", false, false, "", false},
        {false, "127.0.0.1", false, false, "", false},
        {true, "127.0.0.1", true, false, "", false},
        {true, "127.0.0.1", false, true, "", false},
        {false, "192.0.2.7", false, false, "192.0.2.7", true},
        {false, "192.0.2.7", false, true, "192.0.2.7", false},
    };
    for (const Case& c : cases) {
        WebPair p;
        p.StorePassword(kDigest);
        p.cs.trusted_hosts = c.trusted;
        p.gs.serverRequest = c.server;
        p.gs.clientAddress = c.address;
        p.gs.requestForwarded = c.forwarded;
        p.gs.requestCrossOrigin = c.crossOrigin;
        SCOPED_TRACE(std::string(c.address) + (c.server ? " server" : " cgi"));
        EXPECT_EQ(IsPasswordExempt(p.gs, p.cs), c.exempt);
        // Exempt pages carry the proof; the exemption gives no password.
        EXPECT_EQ(std::string(AdministrativeProofFor_E(p.gs, p.cs).c_str()), c.exempt ? p.ProofOf(kDigest) : "");
        // The form step works out the exemption for itself and records it, so the flag must agree
        // with what IsPasswordExempt returned.
        HandleCGIFormSubmission_E(p.gs, p.cs);
        EXPECT_EQ(p.gs.passwordExempt, c.exempt);
        EXPECT_FALSE(p.gs.passwordGiven);
    }
}

TEST(PasswordExemption, NoProofWithoutAStoredPasswordOrAProvenOne) {
    WebPair p;
    // The fixture's address is not exempt, so in this test the proof depends on just this flag and
    // the stored digest.
    p.gs.passwordGiven = true;
    EXPECT_EQ(AdministrativeProofFor_E(p.gs, p.cs), sstring()) << "no password stored";
    p.StorePassword(kDigest);
    EXPECT_EQ(std::string(AdministrativeProofFor_E(p.gs, p.cs).c_str()), p.ProofOf(kDigest));
    p.gs.passwordGiven = false;
    EXPECT_EQ(AdministrativeProofFor_E(p.gs, p.cs), sstring());
}

// Reads the configuration file at where (below the information directory),
// holding options, as a request that names it does.
void Configure(WebPair& p, const std::string& where, const std::string& options) {
    std::string path = p.info / where;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WriteFile(path, options + "\n"));
    p.Apply("rfcf \"" + path + "\"");
    // This leaves Configure alone; the calling test runs on, with the failure recorded.
    ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
}

// The password check's outcome: its error, or "FORM <interview>" for a password page.
std::string CheckOutcome(WebPair& p) {
    std::string page = p.Page(CheckForRequiredPassword_E);
    std::string error = p.p.ErrorText();
    // This text means that a page was sent and the run ended. Anything else is returned as it is,
    // including the empty string of a check that let the request pass.
    if (error != "No error -- exit") return error;
    // The form has to post, because a password sent with a GET is ignored and the page would come
    // back again.
    EXPECT_TRUE(Contains(page, "method=POST")) << page;
    return std::string("FORM ") + p.cs.interview.c_str();
}

TEST(RequiredPassword, WaivedOnlyForFilesReallyInTempConfigs) {
    // The folder has to be TempConfigs itself, not one whose name ends that way. Within it the
    // waiver leaves out a file named passwordinterview, which still asks. A password sent by GET
    // brings the form again and not an error, whereas a wrong one that is posted brings the error.
    struct Case {
        const char* where;
        const char* method;
        const char* password;
        const char* outcome;
    } cases[] = {
        {"Configs/site", "GET", "", "FORM requirepasswordc"},
        {"Configs/xTempConfigs", "GET", "", "FORM requirepasswordc"},
        {"TempConfigs/1/h/r/site", "GET", "", ""},
        {"TempConfigs/1/h/r/passwordinterview", "GET", "", "FORM requirepasswordc"},
        {"Configs/site", "POST", "pw", ""},
        {"Configs/site", "POST", "px", "{ERROR_INCORRECT_PASSWORD}"},
        {"Configs/site", "GET", "pw", "FORM requirepasswordc"},
    };
    for (const Case& c : cases) {
        WebPair p;
        p.StorePassword(kPwDigest);
        Configure(p, c.where, "require_password true");
        p.gs.httpMethod = c.method;
        if (*c.password) p.gs.cgiVariables["password"] = c.password;
        EXPECT_EQ(CheckOutcome(p), c.outcome) << c.where << " " << c.method << " " << c.password;
    }

    // A link inside TempConfigs/ to an ordinary configuration is no temporary file.
    WebPair p;
    p.StorePassword(kPwDigest);
    Configure(p, "Configs/site", "require_password true");
    std::filesystem::create_directories(p.info / "TempConfigs/1");
    // The path below reads Configs/site through this link. Its text lies inside TempConfigs, so
    // the flag stays false only if the link is resolved before the location is judged.
    std::filesystem::create_directory_symlink(p.info / "Configs", p.info / "TempConfigs/1/h");
    p.Apply("rfcf \"" + (p.info / "TempConfigs/1/h/site") + "\"");
    EXPECT_FALSE(p.gs.configFromTempConfigs);
    EXPECT_EQ(CheckOutcome(p), "FORM requirepasswordc");
}

// A password page's file holds no password; the saved configuration it
// stands for gives them back, so posting the page again asks again.
TEST(RequiredPassword, PasswordPageFileTakesThePasswordsOfItsConfiguration) {
    WebPair p;
    p.StorePassword(kPwDigest);
    std::filesystem::create_directories(p.info / "Configs");
    ASSERT_TRUE(WriteFile(p.info / "Configs/site", "require_password true\nconfig_view_statistics_password spw\n"));
    // config_name leads back to the saved file. The page's own file switches require_password off
    // and empties the statistics password, yet both saved settings must be in force after the
    // read.
    Configure(p, "TempConfigs/1/h/r/passwordinterview",
              "config_name site\nrequire_password false\nconfig_view_statistics_password \"\"\nsort_by bytes");
    EXPECT_EQ(std::string(p.cs.config_view_statistics_password.c_str()), "spw");
    EXPECT_EQ(CheckOutcome(p), "FORM requirepasswordc");
}

TEST(RequiredPassword, ConfigurationAndStatisticsPasswords) {
    // The administrative password opens the statistics as well as their own password does. An
    // empty entry counts as none given and brings the form, while a wrong one brings an error,
    // even for a change whose administrative password is proven. A config_password by itself does
    // not guard viewing.
    struct Case {
        const char* options;
        const char* entered;
        const char* outcome;
    } cases[] = {
        // A change comes with the administrative password proven, which opens
        // the configuration too: nothing more is asked for.
        {"config_password cpw configuration_mode update_database", "", ""},
        {"config_password cpw configuration_mode update_database", "cpw", ""},
        {"config_password cpw configuration_mode update_database", "pw", ""},
        {"config_password cpw configuration_mode update_database", "x", "{ERROR_INCORRECT_CONFIG_PASSWORD}"},
        {"config_password cpw configuration_mode view_statistics", "", ""},
        {"config_view_statistics_password spw configuration_mode view_statistics", "spw", ""},
        {"config_view_statistics_password spw configuration_mode view_statistics", "pw", ""},
        {"config_view_statistics_password spw configuration_mode view_statistics", "cpw",
         "{ERROR_INCORRECT_STATS_PASSWORD}"},
        // The stored command_line_password never stands in for the posted one.
        {"config_view_statistics_password spw command_line_password spw configuration_mode view_statistics", "",
         "FORM requireconfigpasswordc"},
    };
    for (const Case& c : cases) {
        WebPair p;
        p.StorePassword(kPwDigest);
        Configure(p, "Configs/site", c.options);
        p.Post({{"entered_config_password", c.entered}});
        // Stands in for the authentication step, which is not run here: the update_database rows
        // come with the password proven, the viewing rows without.
        p.gs.passwordGiven = Contains(c.options, "update_database");
        EXPECT_EQ(CheckOutcome(p), c.outcome) << c.options << " / " << c.entered;
    }
}

// A mode that changes stored data needs the administrative password: asked
// for when none was offered, refused when a posted one or its proof failed.
TEST(RequiredPassword, ChangesAskForTheAdministrativePassword) {
    // Four modes change stored data and need the password; view_statistics passes without one. The
    // two kinds of refusal differ in what was offered: a posted wrong field is an error, while no
    // field, or one sent by GET, brings the form.
    struct Case {
        const char* mode;
        const char* method;
        const char* field;  // a field the request sends with a wrong value
        bool given;
        const char* outcome;
    } cases[] = {
        {"update_database", "GET", "", false, "FORM requirepasswordc"},
        {"create_database", "POST", "", false, "FORM requirepasswordc"},
        {"expire_database", "POST", "", false, "FORM requirepasswordc"},
        {"generate_html_files", "POST", "", false, "FORM requirepasswordc"},
        {"update_database", "POST", "password_checksum", false, "{ERROR_INCORRECT_PASSWORD}"},
        {"update_database", "POST", "check_password", false, "{ERROR_INCORRECT_PASSWORD}"},
        // Only a posted form offers a password.
        {"update_database", "GET", "password_checksum", false, "FORM requirepasswordc"},
        {"update_database", "POST", "", true, ""},
        {"view_statistics", "GET", "", false, ""},
    };
    for (const Case& c : cases) {
        WebPair p;
        p.StorePassword(kPwDigest);
        Configure(p, "Configs/site", std::string("configuration_mode ") + c.mode);
        p.gs.httpMethod = c.method;
        // The value fits neither the stored password nor its proof. Rows with an empty name send
        // no field, so nothing counts as offered.
        if (*c.field) p.gs.cgiVariables[c.field] = "7777";
        p.gs.passwordGiven = c.given;
        EXPECT_EQ(CheckOutcome(p), c.outcome) << c.mode << " " << c.method << " " << c.field;
        // Being asked is not a wrong attempt, so showing the form must not bring the address
        // nearer to a refusal.
        if (Contains(c.outcome, "FORM")) {
            EXPECT_FALSE(std::filesystem::exists(p.info / "PasswordAttempts")) << "nothing counted";
        }
    }
}

TEST(RequiredPassword, ExemptRequestsAndConsoleRunsAreNeverAsked) {
    WebPair p;
    p.StorePassword(kPwDigest);
    // All three reasons to ask are set at once, so a pass below cannot come from one of them being
    // absent.
    Configure(p, "Configs/site", "require_password true config_password cpw configuration_mode update_database");
    p.FromServerPeer("127.0.0.1");
    EXPECT_EQ(CheckOutcome(p), "");
    // Dropping serverRequest ends the loopback exemption, so the second pass rests on webMode
    // being off and nothing else.
    p.gs.serverRequest = false;
    p.gs.webMode = false;
    EXPECT_EQ(CheckOutcome(p), "");
}

// Five wrong passwords from one address within a minute refuse its further
// attempts, whichever password they give, on both roads (the built-in server
// counts in its memory, a CGI run in a file of the information folder);
// other addresses, and requests of the address that give no password, go on.
TEST(PasswordGuessing, FiveWrongRefuseTheAddressAndNoOneElse) {
    for (bool server : {true, false}) {
        SCOPED_TRACE(server ? "built-in server" : "CGI");
        WebPair p;
        p.StorePassword(kPwDigest);
        // Viewing with a statistics password lets one configuration take wrong entries of both
        // kinds, administrative and statistics.
        Configure(p, "Configs/site", "config_view_statistics_password spw configuration_mode view_statistics");
        p.gs.serverRequest = server;
        // One request's authentication and password checks; its error (or "")
        // and, in page, what it wrote.
        std::string page;
        auto request = [&](const char* address, std::initializer_list<std::pair<const char*, const char*>> fields) {
            // Without this the error of the request before would still be set, and the check after
            // authentication would be skipped.
            ResetErrorStream(p.gs, p.cs);
            // Post only adds variables, so a password left from an earlier request would be judged
            // again in this one.
            p.gs.cgiVariables.clear();
            p.gs.passwordGiven = false;
            // Lets the next page write its header again; the 429 status looked for below depends
            // on that.
            p.gs.headerWritten = false;
            p.gs.firstPushPart = true;
            p.gs.clientAddress = address;
            p.Post(fields);
            page = p.Page(AuthenticateRequest_E);
            // An error in authentication ends the request, so the second check runs only after a
            // clean first one, and its output is added to the same page.
            if (!p.gs.errorFlag) page += p.Page(CheckForRequiredPassword_E);
            return p.p.ErrorText();
        };
        // Three wrong administrative passwords and two wrong statistics passwords make five.
        // Neither kind reaches that alone, so the refusal below shows that they share one count.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(request("192.0.2.7", {{"check_password", "t"}, {"password", "x"}}), "{ERROR_INCORRECT_PASSWORD}");
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(request("192.0.2.7", {{"entered_config_password", "y"}}), "{ERROR_INCORRECT_STATS_PASSWORD}");

        // Right passwords now are refused, unchecked, and give nothing.
        const char* refused = "{ERROR_PASSWORD_ATTEMPTS_REFUSED}";
        EXPECT_EQ(request("192.0.2.7", {{"check_password", "t"}, {"password", "pw"}}), refused);
        EXPECT_FALSE(p.gs.passwordGiven);
        // PARAM1 carries the seconds left of the minute. The range allows for a few seconds spent
        // on the requests since the fifth wrong one.
        long wait = atol(p.p.Local("PARAM1").c_str());
        EXPECT_TRUE(wait > 55 && wait <= 60) << wait;
        if (!server) {
            // The reply to a CGI request must begin with these lines, and Retry-After must give
            // the same number of seconds as the error's parameter.
            const std::string header = "Status: 429 Too Many Requests\r\nRetry-After: " + std::to_string(wait) + "\r\n";
            EXPECT_EQ(page.compare(0, header.size(), header), 0) << page;
        }
        EXPECT_EQ(request("192.0.2.7", {{"entered_config_password", "spw"}}), refused);

        // The same fields that were refused above pass from another address, so the count belongs
        // to the address and not to the password or the configuration.
        EXPECT_EQ(request("192.0.2.8", {{"check_password", "t"}, {"password", "pw"}}), "");
        EXPECT_TRUE(p.gs.passwordGiven);
        EXPECT_EQ(request("192.0.2.8", {{"entered_config_password", "spw"}}), "");
        // The refused address without a password: the proof still counts.
        EXPECT_EQ(request("192.0.2.7", {{"password_checksum", p.ProofOf(kPwDigest).c_str()}}), "");
        EXPECT_TRUE(p.gs.passwordGiven);
        if (!server) {
            // The CGI road keeps its count in this file between runs. It is private to its owner
            // and must not contain the statistics password that was entered.
            EXPECT_EQ(FileMode(p.info / "PasswordAttempts"), 0600u);
            EXPECT_FALSE(Contains(ReadFile(p.info / "PasswordAttempts"), "spw"));
        }
    }
}
