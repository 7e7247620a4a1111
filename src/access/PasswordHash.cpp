#include "PasswordHash.h"

#include <sodium.h>

namespace password {

namespace {
bool InitSodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}  // namespace

std::string Hash(const std::string& plain) {
    if (!InitSodium())
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool IsHashed(const std::string& stored) {
    return stored.rfind("$argon2", 0) == 0;
}

bool HasPassword(const std::string& stored) {
    return !stored.empty();
}

bool Verify(const std::string& stored, const std::string& entered) {
    if (!HasPassword(stored))
        return false;
    if (IsHashed(stored)) {
        // libsodium verifies both Argon2i and Argon2id strings and refuses anything else.
        return InitSodium() &&
               crypto_pwhash_str_verify(stored.c_str(), entered.data(), entered.size()) == 0;
    }
    return stored.size() == entered.size() &&
           sodium_memcmp(stored.data(), entered.data(), stored.size()) == 0;
}

}  // namespace password
