// Operator passwords: stored as libsodium's Argon2id string form. A stored value that is
// not in that form is a password an earlier writer kept as plain text.
#pragma once

#include <string>

namespace password {

// A new salted hash of the password (empty only if hashing itself failed).
std::string Hash(const std::string& plain);

// True when the stored value is in hashed form: any "$argon2" string, whatever its variant
// or whether it is well formed, so that such a value is never taken for a plain password.
bool IsHashed(const std::string& stored);

// True when a stored value lets someone log in at all: an empty (or NULL) one never does.
bool HasPassword(const std::string& stored);

// True when a hashed value asks for no more memory and passes than the station's own
// hashes of its variant (one lane); false for anything else.
bool CostWithinLimits(const std::string& stored);

// Checks an entered password against a stored value (both as bytes): an empty stored value
// matches nothing; a hashed one is verified as a hash; a plain one (kept by an earlier
// writer) must equal the entered bytes exactly. A hash whose cost is beyond the station's
// (see CostWithinLimits) matches nothing: it is not even computed.
bool Verify(const std::string& stored, const std::string& entered);

}  // namespace password
