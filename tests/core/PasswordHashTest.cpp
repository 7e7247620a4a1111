#include "access/PasswordHash.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(password::Verify("", ""));
}

}  // namespace
