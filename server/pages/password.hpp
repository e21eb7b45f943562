// Members' passwords as salted, slow hashes (Argon2id through libsodium), in the library's own
// text form, which carries the salt and the cost with the hash.
#pragma once

#include <string>
#include <string_view>

namespace zv::server::pages {

// The stored form of the password. Raises a ComError when the hash cannot be made (the
// library could not be started or had no memory for it).
std::string HashPassword(std::string_view password);

// True when the password is the one the stored form was made from. A stored form that is not
// one (empty, cut, of another kind) matches nothing.
bool VerifyPassword(std::string_view stored, std::string_view password);

// Spends the time of one failed verification, for a login whose mobile number names nobody, so
// that the answer's time does not tell the two apart.
void VerifyNobody(std::string_view password);

}  // namespace zv::server::pages
