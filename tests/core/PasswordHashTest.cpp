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

}  // namespace
