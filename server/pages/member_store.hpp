// What the member pages keep and check: the rules for a new member's typed values, the new
// member's rows, the login's lookup, the copy of a member's row into the visitor memory, and the
// site paths that a return address or a bookmark may name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zv::runtime {
class IRuntime;
class IMemroy;
class ITable;
}  // namespace zv::runtime

namespace zv::server::pages {

// Member levels: 9999 and above are registered members.
inline constexpr int32_t kRegisteredLevel = 9999;

// The longest values the pages take. The columns are unbounded text, but a nick is shown on
// small screens, a mobile number has at most 20 digits anywhere, and a password beyond 64
// characters is no more secure and only costs the hashing.
inline constexpr std::size_t kNickMaxLength = 20;
inline constexpr std::size_t kMobileMaxLength = 20;
inline constexpr std::size_t kPasswordMinLength = 6;
inline constexpr std::size_t kPasswordMaxLength = 64;

struct Registration {
    std::string nick;      // trimmed
    std::string mobile;    // trimmed
    std::string password;  // as typed
};

// "" when the values can make a member; otherwise the message that tells the visitor what to
// change.
std::string CheckRegistration(const Registration& typed);

enum class RegisterOutcome { kRegistered, kMobileTaken, kNickTaken };

struct NewMember {
    RegisterOutcome outcome = RegisterOutcome::kRegistered;
    std::shared_ptr<runtime::ITable> row;  // the new ZAVIO_USER row when registered
};

// Stores a checked registration: the login row (which claims the mobile number, the nick and a
// UserId that no other member, nor the guest, has) and then the member's ZAVIO_USER row with
// Status 9999, RegisterTime and RegisterIP. Database errors leave as ComError.
NewMember RegisterMember(runtime::IRuntime& kernel, const Registration& typed,
                         std::string_view address);

// The member's ZAVIO_USER row when the mobile number and the password belong together; null
// otherwise, after the same work whether or not the number exists.
std::shared_ptr<runtime::ITable> FindMember(runtime::IRuntime& kernel, std::string_view mobile,
                                            std::string_view password);

// The member's ZAVIO_USER row by UserId, or null.
std::shared_ptr<runtime::ITable> LoadMember(runtime::IRuntime& kernel, int32_t user_id);

// Every column of the member's row into the visitor memory (each under its column name, as
// the front pages read it back) and into the page's visitor row.
void CopyIntoVisitor(runtime::IRuntime& kernel, const runtime::ITable& member,
                     runtime::IMemroy& memory, runtime::ITable& visitor);

// The address as a path of this site's pages when it is one: it begins with the home path, it
// names no other host ("//", "\"), holds no control character and is at most 1024 bytes.
// The memory, partner and return-address parameters are taken out, and "$" is written "%24"
// so that the path never holds a page placeholder. "" for anything else.
std::string SitePagePath(std::string_view address, std::string_view home);

}  // namespace zv::server::pages
