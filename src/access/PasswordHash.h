// Operator passwords: stored as libsodium's Argon2id string form. A stored value that is
// not in that form is a password an earlier writer kept as plain text.
#pragma once

#include <string>

namespace password {

// A new salted hash of the password (empty only if hashing itself failed).
std::string Hash(const std::string& plain);

// True when the stored value is in hashed form.
bool IsHashed(const std::string& stored);

// Checks an entered password against a stored value: hash verification, or exact
// comparison for a plain stored value.
bool Verify(const std::string& stored, const std::string& entered);

}  // namespace password
