// IPower: the permission set and the power string.
#include "zv/admin/power.hpp"

#include <algorithm>
#include <vector>

#include "zv/platform/utf8.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

namespace {

// Holds a set of permissions as 47 optional numbers and a status, and converts them to and from
// the stored power string. The order of this table is part of the storage format: key 0 is the
// last character of the string and the following keys run leftwards from it. Reordering or
// inserting names would give stored strings another meaning, while a key added at the end takes
// over one of the reserved zeros.
constexpr std::string_view kKeys[IPower::kKeyCount] = {
    "ConfigWeb",
    "ConfigIndex",
    "ConfigPlus",
    "ConfigDownload",
    "ConfigIPRule",
    "ConfigUARule",
    "ViewSpace",
    "ChangePassword",
    "AddStaple",
    "DeleteStaple",
    "ModifyStaple",
    "AddContent",
    "DeleteContent",
    "ModifyContent",
    "DeleteRemark",
    "ViewUser",
    "DeleteUser",
    "ModifyUser",
    "ViewUserRecord",
    "ViewHitRecord",
    "ViewStapleRecord",
    "ViewContentRecord",
    "ViewDownloadRecord",
    "AddForum",
    "DeleteForum",
    "ModifyForum",
    "DeleteArticle",
    "ViewTrade",
    "DeleteTrade",
    "ViewGuestBook",
    "ConfigGuestBook",
    "DeleteGuestBook",
    "ReplyGuestBook",
    "AddMatter",
    "DeleteMatter",
    "ModifyMatter",
    "AddTemplet",
    "DeleteTemplet",
    "ModifyTemplet",
    "ViewCoop",
    "DeleteCoop",
    "ModifyCoop",
    "AddAds",
    "ViewAds",
    "DeleteAds",
    "ModifyAds",
    "ViewMISCRecord",
};

// The flag characters before the keys: the string always reserves 64 places.
constexpr std::size_t kPlaces = 64;

// Each value has one decimal place in the string; a value beyond it keeps its meaning as far as
// one digit can (a grant stays a grant).
char Digit(int16_t value) { return static_cast<char>('0' + std::clamp<int>(value, 0, 9)); }

// The one character at the 1-based position, "0" before the start of the text.
std::string SafeMid(std::string_view text, int64_t start) {
    if (start <= 0) return "0";
    return platform::Utf8Mid(text, static_cast<std::size_t>(start), 1);
}

}  // namespace

IPower::IPower() = default;
IPower::~IPower() = default;

std::optional<std::size_t> IPower::KeyIndex(std::string_view key) noexcept {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (kKeys[i] == key) return i;
    }
    return std::nullopt;
}

std::string_view IPower::KeyName(std::size_t index) noexcept {
    return index < kKeyCount ? kKeys[index] : "";
}

platform::Variant IPower::Keys() const {
    std::vector<platform::Variant> keys;
    keys.reserve(kKeyCount);
    for (std::string_view key : kKeys) keys.emplace_back(key);
    return platform::Variant(platform::Array(std::move(keys)));
}

// Three results are possible: "" for an unknown name, an empty Variant for a key that was not set,
// and otherwise the number.
platform::Variant IPower::Item(std::string_view key) const {
    const auto index = KeyIndex(key);
    if (!index) return platform::Variant("");
    const auto& value = values_[*index];
    return value ? platform::Variant(*value) : platform::Variant();
}

void IPower::SetItem(std::string_view key, const platform::Variant& value) {
    const auto index = KeyIndex(key);
    if (!index) return;
    values_[*index] = shared::ToInt(value);
}

// Writes the highest key first. A key without a value adds no character, so the full length needs
// all 47 set: the leading 1, the status, 17 zeros and 47 flags make 66.
std::string IPower::getPower() const {
    std::string flags;
    for (std::size_t i = kKeyCount; i-- > 0;) {
        if (values_[i]) flags.push_back(Digit(*values_[i]));
    }
    return "1" + std::string(1, Digit(status_)) + std::string(kPlaces - kKeyCount, '0') + flags;
}

// Counts from the end: in a string of 66 characters key 0 reads place 66 and key 46 place 20. Keys
// that a shorter string does not reach become 0. The status is place 2 from the front.
void IPower::setPower(std::string_view power) {
    const auto length = static_cast<int64_t>(platform::CodePointCount(power));
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        values_[i] =
            shared::ToInt(platform::Variant(SafeMid(power, length - static_cast<int64_t>(i))));
    }
    status_ = shared::ToInt(platform::Variant(SafeMid(power, 2)));
}

}  // namespace zv::admin
