#include "PasswordHash.h"

#include <sodium.h>

namespace password {

namespace {
bool InitSodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads "name=digits" at `at` in the parameters of an Argon2 string and moves past it;
// false when it is not there or too long to be a cost anyone uses.
bool CostParameter(const std::string& parameters, std::size_t& at, char name,
                   unsigned long long& value) {
    if (at + 2 > parameters.size() || parameters[at] != name || parameters[at + 1] != '=')
        return false;
    at += 2;
    value = 0;
    std::size_t digits = 0;
    for (; at < parameters.size() && parameters[at] >= '0' && parameters[at] <= '9'; ++at) {
        if (++digits > 12)
            return false;
        value = value * 10 + static_cast<unsigned long long>(parameters[at] - '0');
    }
    return digits > 0;
}
}  // namespace

bool CostWithinLimits(const std::string& stored) {
    // "$argon2id$v=19$m=65536,t=2,p=1$salt$hash": memory in KiB, passes, lanes.
    unsigned long long opsLimit = 0, memLimit = 0;
    std::string rest;
    if (stored.rfind("$argon2id$", 0) == 0) {
        opsLimit = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
        memLimit = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
        rest = stored.substr(10);
    } else if (stored.rfind("$argon2i$", 0) == 0) {
        opsLimit = crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE;
        memLimit = crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE;
        rest = stored.substr(9);
    } else {
        return false;
    }
    // The version field comes first when present; the costs follow it.
    if (rest.rfind("v=", 0) == 0) {
        const std::size_t end = rest.find('$');
        if (end == std::string::npos)
            return false;
        rest = rest.substr(end + 1);
    }
    const std::string parameters = rest.substr(0, rest.find('$'));
    unsigned long long memoryKiB = 0, passes = 0, lanes = 0;
    std::size_t at = 0;
    const auto comma = [&] { return at < parameters.size() && parameters[at++] == ','; };
    return CostParameter(parameters, at, 'm', memoryKiB) && comma() &&
           CostParameter(parameters, at, 't', passes) && comma() &&
           CostParameter(parameters, at, 'p', lanes) && at == parameters.size() &&
           memoryKiB <= memLimit / 1024 && passes <= opsLimit && lanes == 1;
}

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
        // The cost is named by the string, which may come from a server: one that costs
        // more than the station's own hashes would hold or exhaust the station.
        return CostWithinLimits(stored) && InitSodium() &&
               crypto_pwhash_str_verify(stored.c_str(), entered.data(), entered.size()) == 0;
    }
    return stored.size() == entered.size() &&
           sodium_memcmp(stored.data(), entered.data(), stored.size()) == 0;
}

}  // namespace password
