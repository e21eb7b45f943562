// The MD5 digest of a value's text, as the console stores administrator passwords.
#pragma once

#include <string>

#include "zv/platform/variant.hpp"

namespace zv::shared {

// MD5 (RFC 1321) of the text's characters, one byte per UTF-16 code unit (its low 8 bits), as 32
// lower-case hexadecimal digits. ASCII text gives its ordinary digest; Null and Empty count as "".
std::string GetMD5(const platform::Variant& value);

}  // namespace zv::shared
