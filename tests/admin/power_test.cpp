// IPower: the key list and where each key stands in the power string, the round trip, and how
// strings of other lengths and characters are read.
#include <gtest/gtest.h>

#include <string>

#include "zv/admin/power.hpp"
#include "zv/platform/error.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {
namespace {

using platform::Variant;

// Ties a key to its place in the full string of 66 characters: the leading "1", the status digit,
// 17 zeros, then 47 flags in the reverse order of the key list. The key at index i therefore
// stands at 66 - i: ConfigWeb (0) at 66, ViewMISCRecord (46) at 20.
struct KeyPosition {
    const char* key;
    std::size_t position;  // 1-based, in a string with every flag set
};

// Every key with its place, in the order of the list.
constexpr KeyPosition kPositions[] = {
    {"ConfigWeb", 66},
    {"ConfigIndex", 65},
    {"ConfigPlus", 64},
    {"ConfigDownload", 63},
    {"ConfigIPRule", 62},
    {"ConfigUARule", 61},
    {"ViewSpace", 60},
    {"ChangePassword", 59},
    {"AddStaple", 58},
    {"DeleteStaple", 57},
    {"ModifyStaple", 56},
    {"AddContent", 55},
    {"DeleteContent", 54},
    {"ModifyContent", 53},
    {"DeleteRemark", 52},
    {"ViewUser", 51},
    {"DeleteUser", 50},
    {"ModifyUser", 49},
    {"ViewUserRecord", 48},
    {"ViewHitRecord", 47},
    {"ViewStapleRecord", 46},
    {"ViewContentRecord", 45},
    {"ViewDownloadRecord", 44},
    {"AddForum", 43},
    {"DeleteForum", 42},
    {"ModifyForum", 41},
    {"DeleteArticle", 40},
    {"ViewTrade", 39},
    {"DeleteTrade", 38},
    {"ViewGuestBook", 37},
    {"ConfigGuestBook", 36},
    {"DeleteGuestBook", 35},
    {"ReplyGuestBook", 34},
    {"AddMatter", 33},
    {"DeleteMatter", 32},
    {"ModifyMatter", 31},
    {"AddTemplet", 30},
    {"DeleteTemplet", 29},
    {"ModifyTemplet", 28},
    {"ViewCoop", 27},
    {"DeleteCoop", 26},
    {"ModifyCoop", 25},
    {"AddAds", 24},
    {"ViewAds", 23},
    {"DeleteAds", 22},
    {"ModifyAds", 21},
    {"ViewMISCRecord", 20},
};

// Gives every flag a number, 0 included. Tests that need the full 66 characters call this first,
// because an object with no flag written yields only the first 19.
void SetAll(IPower& power, int16_t value) {
    for (const KeyPosition& k : kPositions) power.SetItem(k.key, Variant(value));
}

// Raises one flag at a time over a background of zeros, so a key written to the wrong place, or
// sharing a place with another key, shows up both in the string and when a second object reads it
// back.
TEST(IPower, KeysInTheirOrderAndEachAtItsPosition) {
    IPower keys;
    const platform::Array list = keys.Keys().AsArray();
    ASSERT_EQ(list.Size(), std::size(kPositions));
    for (std::size_t i = 0; i < std::size(kPositions); ++i) {
        const KeyPosition& k = kPositions[i];
        SCOPED_TRACE(k.key);
        EXPECT_EQ(shared::ToStr(list(static_cast<int32_t>(i))), k.key);

        IPower one;
        SetAll(one, 0);
        one.SetItem(k.key, Variant(int16_t{1}));
        const std::string text = one.getPower();
        ASSERT_EQ(text.size(), 66u);
        // The search starts at index 1 and the status is 0, so the first "1" found is the flag
        // itself. Indexes count from 0 and positions from 1: ConfigIndex, at position 65, is found
        // at 64.
        EXPECT_EQ(text.find('1', 1), k.position - 1) << text;  // the leading "1" aside

        IPower back;
        back.setPower(text);
        for (const KeyPosition& other : kPositions) {
            // Both references point into kPositions, so equal addresses mean the same key; the
            // other 46 flags must come back as 0.
            EXPECT_EQ(shared::ToLng(back.Item(other.key)), &other == &k ? 1 : 0) << other.key;
        }
    }
}

TEST(IPower, PowerStrings) {
    IPower fresh;
    EXPECT_EQ(fresh.Status(), 0);
    EXPECT_TRUE(fresh.Item("ConfigWeb").IsEmpty());
    EXPECT_EQ(fresh.getPower(), "10" + std::string(17, '0'));

    IPower all;
    SetAll(all, 1);
    EXPECT_EQ(all.getPower(), "10" + std::string(17, '0') + std::string(47, '1'));

    IPower super;
    SetAll(super, 0);
    // A flag given as text is converted on writing: "1" ends up as the last character, and
    // setPower reads it back as the Int16 1.
    super.SetItem("ConfigWeb", Variant("1"));
    super.SetStatus(1);
    const std::string text = super.getPower();
    EXPECT_EQ(text, "11" + std::string(17, '0') + std::string(46, '0') + "1");
    IPower back;
    back.setPower(text);
    EXPECT_EQ(back.Status(), 1);
    EXPECT_EQ(back.Item("ConfigWeb").AsInt16(), 1);
    EXPECT_EQ(back.Item("ConfigIndex").AsInt16(), 0);
    EXPECT_EQ(back.getPower(), text);
}

// A key in another case is an unknown key: the write is dropped without an error. Reading it gives
// an empty string, whereas a known key that was never written reads as Empty.
TEST(IPower, KeysAreComparedExactly) {
    IPower power;
    power.SetItem("configweb", Variant(int16_t{1}));
    EXPECT_TRUE(power.Item("ConfigWeb").IsEmpty());
    EXPECT_EQ(shared::ToStr(power.Item("configweb")), "");
    EXPECT_TRUE(power.Item("configweb").IsString());
}

// Flags are held as Int16. Text that is no number becomes 0, and 40000 is above 32767, so that
// write throws and the earlier 2 must survive it.
TEST(IPower, ItemWriteConvertsAndKeepsTheFlagOnOverflow) {
    IPower power;
    power.SetItem("ViewUser", Variant("abc"));
    EXPECT_EQ(power.Item("ViewUser").AsInt16(), 0);
    power.SetItem("ViewUser", Variant(1.5));  // halves round to even
    EXPECT_EQ(power.Item("ViewUser").AsInt16(), 2);
    EXPECT_THROW(power.SetItem("ViewUser", Variant(int32_t{40000})), platform::ComError);
    EXPECT_EQ(power.Item("ViewUser").AsInt16(), 2);
    // An unknown key ignores even a value that would not convert.
    EXPECT_NO_THROW(power.SetItem("NoSuchKey", Variant(int32_t{40000})));
}

// Starts with every flag and the status at 1, so each 0 seen afterwards proves that setPower
// replaced the old value instead of leaving it for characters the string lacks.
TEST(IPower, ShortAndDamagedStringsAreReadFromTheRight) {
    IPower power;
    SetAll(power, 1);
    power.SetStatus(1);
    power.setPower("");
    EXPECT_EQ(power.Status(), 0);
    for (const KeyPosition& k : kPositions) EXPECT_EQ(power.Item(k.key).AsInt16(), 0) << k.key;

    // The string of a new object (19 characters): its leading "1" lands on key 18, its status
    // digit on key 17.
    power.setPower("10" + std::string(17, '0'));
    EXPECT_EQ(power.Status(), 0);
    for (std::size_t i = 0; i < std::size(kPositions); ++i) {
        EXPECT_EQ(power.Item(kPositions[i].key).AsInt16(), i == 18 ? 1 : 0) << kPositions[i].key;
    }

    // Letters read as 0.
    power.setPower("11" + std::string(17, '0') + std::string(47, 'y'));
    // The string has its full length, so the status still comes from the second character although
    // the flags are unreadable.
    EXPECT_EQ(power.Status(), 1);
    for (const KeyPosition& k : kPositions) EXPECT_EQ(power.Item(k.key).AsInt16(), 0) << k.key;
}

// Each value may fill only one character, or all places after it would shift. Above 9 it is
// written as 9 (flag 12, status 11), and a negative status as 0.
TEST(IPower, ValuesBeyondOneDigitKeepTheLayout) {
    IPower power;
    SetAll(power, 0);
    power.SetItem("ConfigWeb", Variant(int16_t{12}));
    power.SetStatus(11);
    const std::string text = power.getPower();
    ASSERT_EQ(text.size(), 66u);
    EXPECT_EQ(text.substr(text.size() - 2), "09");
    EXPECT_EQ(text[1], '9');
    power.SetStatus(-2);
    EXPECT_EQ(power.getPower().substr(0, 2), "10");
}

}  // namespace
}  // namespace zv::admin
