// The error that reaches a page: a numbered error in the manner of the old automation runtime.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "zv/platform/export.hpp"

namespace zv::platform {

// Error numbers of the old runtime that the system raises or reports.
namespace err {
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kOutOfStackSpace = 28;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kNoSuchMember = 438;
inline constexpr int32_t kRegExpSyntax = 5017;
// The generic failure code that components and providers report (E_FAIL's neighbour E_UNEXPECTED
// is never used; 0x80004005 is what the old database layer raised for engine errors).
inline constexpr int32_t kUnspecified = static_cast<int32_t>(0x80004005U);
}  // namespace err

class ZV_PLATFORM_API ComError : public std::runtime_error {
public:
    ComError(int32_t number, std::string description, std::string source = {});

    int32_t Number() const noexcept { return number_; }
    const std::string& Description() const noexcept { return description_; }
    const std::string& Source() const noexcept { return source_; }

private:
    int32_t number_;
    std::string description_;
    std::string source_;
};

// Thrown by Response.End and Response.Redirect to stop the page; the host treats it as a normal
// end.
class ZV_PLATFORM_API ResponseEnded : public std::exception {
public:
    const char* what() const noexcept override;
};

}  // namespace zv::platform
