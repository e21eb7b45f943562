// Password hashing for the member pages on libsodium's crypto_pwhash (Argon2id).
#include "password.hpp"

#include <sodium.h>

#include <array>
#include <mutex>

#include "zv/platform/error.hpp"

namespace zv::server::pages {

namespace {

constexpr const char* kSource = "members";

void StartLibrary() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = sodium_init() >= 0; });
    if (!started) throw platform::ComError(platform::err::kUnspecified, "密码库无法启动", kSource);
}

// The stored form of a password nobody knows, made once.
const std::string& NobodysHash() {
    static const std::string hash = [] {
        std::array<unsigned char, 32> random{};
        StartLibrary();
        randombytes_buf(random.data(), random.size());
        return HashPassword(
            std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
    }();
    return hash;
}

}  // namespace

std::string HashPassword(std::string_view password) {
    StartLibrary();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    // The interactive limits are the library's advice for a login that a person waits for.
    if (crypto_pwhash_str(out.data(), password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw platform::ComError(platform::err::kOutOfMemory, "内存不足，无法保存密码", kSource);
    }
    return std::string(out.data());
}

bool VerifyPassword(std::string_view stored, std::string_view password) {
    StartLibrary();
    if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
    const std::string text(stored);  // the library reads a NUL-terminated text
    return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

void VerifyNobody(std::string_view password) { (void)VerifyPassword(NobodysHash(), password); }

}  // namespace zv::server::pages
