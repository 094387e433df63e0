// A web request's record pair for the administration forms: a stored
// administrative password ("pw"), a proof key the test knows, and helpers to
// post a form with or without the proof.
#ifndef QUORVEL_TESTS_ADMIN_FORM_PAIR_H
#define QUORVEL_TESTS_ADMIN_FORM_PAIR_H

#include <initializer_list>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "initialised_pair.h"
#include "server/password_proof.h"

struct FormPair : InitialisedPair {
    // The digest of the password "pw".
    static constexpr const char* kDigest = "8fe4c11451281c094a6578e6ddbf5eed";

    FormPair() {
        gs.webMode = true;
        gs.clientAddress = "192.0.2.7";
        gs.httpMethod = "POST";
        EXPECT_TRUE(WriteFile(info / "QuorvelProofKey", std::string(kProofKeyLength, 'k')));
        EXPECT_TRUE(WriteFile(info / "QuorvelPassword", kDigest));
    }
    void Post(std::initializer_list<std::pair<std::string, std::string>> variables) {
        for (const auto& v : variables)
            gs.cgiVariables[sstring(v.first.c_str(), v.first.size())] = sstring(v.second.c_str(), v.second.size());
    }
    // The proof the administration pages carry for the stored password.
    std::string Proof() {
        std::string key(kProofKeyLength, 'k');
        return HmacMD5Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size(), kDigest,
                          strlen(kDigest))
            .c_str();
    }
    void PostWithProof(std::initializer_list<std::pair<std::string, std::string>> variables) {
        Post(variables);
        Post({{"password_checksum", Proof()}});
    }
    std::string Option(const char* name) {
        const char* value = GetStringConfigVar_E(gs, cs, name, 0);
        return value ? value : "";
    }
    std::string ConfigFile(const std::string& name) const { return info / ("Configs/" + name); }
};

#endif
