// The administration pages served by the program in a fresh folder T with a
// small log: the requests a browser sends, the password every check
// chooses, and reading the administrative proof and buttons off a page.
#ifndef QUORVEL_TESTS_E2E_ADMIN_SITE_H
#define QUORVEL_TESTS_E2E_ADMIN_SITE_H

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"

// The digest of "secret1", the password every check chooses.
inline const char* SecretDigest() { return "e52d98c459819a11775936d8dfbb7929"; }

inline size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) count++;
    return count;
}

// The password_checksum values of a page's forms.
inline std::vector<std::string> Proofs(const std::string& page) {
    std::vector<std::string> proofs;
    std::regex field("name=password_checksum type=hidden value=\"?([^\" >]*)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), field); it != std::sregex_iterator(); ++it)
        proofs.push_back((*it)[1]);
    return proofs;
}

inline bool HasButton(const std::string& page, const std::string& name) {
    return Contains(page, "type=submit name=" + name + " ") || Contains(page, "name=" + name + " type=submit");
}

// The administrative menu's proof: the same in every form, never the digest.
inline std::string MenuProof(const std::string& page) {
    std::vector<std::string> proofs = Proofs(page);
    EXPECT_FALSE(proofs.empty()) << page;
    EXPECT_EQ(proofs.size(), Count(page, "<form ")) << page;
    for (const std::string& proof : proofs) {
        EXPECT_EQ(proof, proofs.front());
        EXPECT_TRUE(MatchesRegex(proof, "^[0-9a-f]{32}$")) << proof;
        EXPECT_NE(proof, SecretDigest());
    }
    return proofs.empty() ? std::string() : proofs.front();
}


// Folder T served as `./quorvel -wsp P -sh 127.0.0.1`, with the log
// T/logs/access.log of two lines.
class AdminSite : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(t / "logs");
        ASSERT_TRUE(WriteFile(Log(), Line("192.0.2.1", "01/Mar/2026:10:00:00", "/a.html", 100) +
                                         Line("192.0.2.2", "01/Mar/2026:11:00:00", "/b.html", 50)));
        server = std::make_unique<ServedProgram>(
            t, std::vector<std::string>{"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
        ASSERT_NE(server->port(), 0) << server->output();
    }
    std::string Self() const { return "127.0.0.1:" + std::to_string(server->port()); }
    std::string Log() const { return t / "logs/access.log"; }
    std::string Get(const std::string& target) {
        return Exchange(server->port(), "GET " + target + " HTTP/1.0\r\nHost: " + Self() + "\r\n\r\n");
    }
    // Extra header lines end in CRLF.
    std::string Post(const std::string& target, const std::string& body, const std::string& extra = "") {
        return Exchange(server->port(), "POST " + target + " HTTP/1.0\r\nHost: " + Self() + "\r\nOrigin: http://" +
                                            Self() + "\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                                            extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                            body);
    }
    std::string PasswordFile() const { return t / "QuorvelInfo/QuorvelPassword"; }
    // The first visit and the chosen password; the menu that answers.
    std::string ChoosePassword() {
        Get("/");
        return Post("/", "i=choosepassword&ip=choosepassword&password1=secret1&password2=secret1");
    }

    ProgramFolder t;
    std::unique_ptr<ServedProgram> server;
};

#endif
