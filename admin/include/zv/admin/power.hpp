// IPower (ProgID "ZVAdmin.IPower"): an administrator's permission set, 47 named flags and a status
// digit, and its text form, the power string stored with administrators and their groups.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zv/admin/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::admin {

class ZV_ADMIN_API IPower : public platform::Object {
public:
    static constexpr std::size_t kKeyCount = 47;

    IPower();
    ~IPower() override;

    // The 47 key names in their fixed order (an array indexed 0 to 46).
    platform::Variant Keys() const;
    // The flag of a key: a 16-bit integer, the empty value while never set, "" for a name that is
    // not a key (names are compared exactly).
    platform::Variant Item(std::string_view key) const;
    // Stores ToInt of the value (its overflow error leaves the flag as it was); a name that is not
    // a key is ignored.
    void SetItem(std::string_view key, const platform::Variant& value);
    int16_t Status() const noexcept { return status_; }
    void SetStatus(int16_t status) noexcept { status_ = status; }

    // "1", the status, 17 "0" and the flags of keys 46 down to 0 (key 0 last); a flag never set
    // adds nothing.
    std::string getPower() const;
    // Every flag and the status from a power string, the flags read from its right-hand end.
    void setPower(std::string_view power);

    // The position of a key in the list, nullopt for a name that is not a key.
    static std::optional<std::size_t> KeyIndex(std::string_view key) noexcept;
    static std::string_view KeyName(std::size_t index) noexcept;

private:
    std::array<std::optional<int16_t>, kKeyCount> values_{};
    int16_t status_ = 0;
};

}  // namespace zv::admin
