#include "access/PasswordHash.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(PasswordHash, HashIsSaltedArgon2idThatVerifies) {
    const std::string a = password::Hash("секрет"), b = password::Hash("секрет");
    ASSERT_TRUE(password::IsHashed(a));
    EXPECT_NE(a, b);  // a fresh salt every time
    EXPECT_TRUE(password::Verify(a, "секрет"));
    EXPECT_FALSE(password::Verify(a, "секрет "));
    EXPECT_FALSE(password::Verify(a, ""));
}

TEST(PasswordHash, PlainStoredValuesCompareExactly) {
    EXPECT_FALSE(password::IsHashed("1234"));
    EXPECT_TRUE(password::Verify("1234", "1234"));
    EXPECT_FALSE(password::Verify("1234", "12345"));
    EXPECT_FALSE(password::Verify("1234", "1235"));
}

// Every stored value against every typed password: only a proved password logs in.
TEST(PasswordHash, StoredValuesAgainstTypedPasswords) {
    const std::string argon2id = password::Hash("секрет");
    char argon2iOut[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str_alg(argon2iOut, "секрет", std::strlen("секрет"),
                                   crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE,
                                   crypto_pwhash_ALG_ARGON2I13),
              0);
    const std::string argon2i = argon2iOut;
    const std::string literalHash = "$argon2i$not-a-hash";
    const std::string notUtf8 = "\xFF\xFE";
    struct Case { std::string stored; std::vector<std::string> accepted; };
    const Case cases[] = {
        {"", {}},                       // empty or NULL (NULL reads as empty)
        {argon2id, {"секрет"}},
        {argon2i, {"секрет"}},          // verified as a hash, whatever the Argon2 variant
        {literalHash, {}},              // never taken for a plain password
        {argon2i + "x", {}},            // a damaged hash verifies nothing
        {"секрет", {"секрет"}},         // legacy plain text: exactly its bytes
        {notUtf8, {notUtf8}},           // compared as stored, not after a failed decoding
    };
    const std::vector<std::string> typed = {
        "", "секрет", "Секрет", "секрет ", literalHash, argon2id, argon2i, notUtf8, "\xEF\xBF\xBD"};
    for (const Case& c : cases) {
        for (const std::string& entered : typed) {
            const bool expected =
                std::find(c.accepted.begin(), c.accepted.end(), entered) != c.accepted.end();
            EXPECT_EQ(password::Verify(c.stored, entered), expected)
                << "stored \"" << c.stored << "\", typed \"" << entered << "\"";
        }
    }
    EXPECT_TRUE(password::IsHashed(argon2i));
    EXPECT_TRUE(password::IsHashed(literalHash));
    EXPECT_FALSE(password::HasPassword(""));
}

std::string HashWith(unsigned long long ops, std::size_t mem, int algorithm) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, "секрет", std::strlen("секрет"), ops, mem, algorithm) != 0)
        return {};
    return out;
}

// Operators come from the server with their hashes, and an Argon2 string names its own
// cost: a hash dearer than the station's own matches no password, even the right one,
// and is never computed (the last cases would take hours and terabytes).
TEST(PasswordHash, HashesDearerThanTheStationsOwnMatchNothing) {
    const int id = crypto_pwhash_ALG_ARGON2ID13, i = crypto_pwhash_ALG_ARGON2I13;
    const unsigned long long idOps = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    const std::size_t idMem = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
    const unsigned long long iOps = crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE;
    const std::size_t iMem = crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE;
    struct Case { const char* what; std::string stored; bool accepted; };
    const Case cases[] = {
        {"the station's own", password::Hash("секрет"), true},
        {"cheaper", HashWith(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, id), true},
        {"Argon2i at its own cost", HashWith(iOps, iMem, i), true},
        {"one pass more", HashWith(idOps + 1, idMem, id), false},
        {"twice the memory", HashWith(idOps, idMem * 2, id), false},
        {"Argon2i, one pass more", HashWith(iOps + 1, iMem, i), false},
        {"4 TiB, 2^32-1 passes", "$argon2id$v=19$m=4294967295,t=4294967295,p=1$c2FsdHNhbHRzYWx0$"
                                 "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g", false},
        {"many lanes", "$argon2id$v=19$m=65536,t=2,p=255$c2FsdHNhbHRzYWx0$aGFzaGhhc2g", false},
        {"a cost hidden after another field",
         "$argon2id$v=19$m=8,xt=1,t=4294967295,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2g", false},
        {"no version field, huge memory", "$argon2i$m=4294967295,t=1,p=1$c2FsdA$aGFzaA", false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.stored.empty()) << c.what;
        EXPECT_EQ(password::CostWithinLimits(c.stored), c.accepted) << c.what;
        EXPECT_EQ(password::Verify(c.stored, "секрет"), c.accepted) << c.what;
        EXPECT_FALSE(password::Verify(c.stored, "чужой")) << c.what;
    }
}

}  // namespace
