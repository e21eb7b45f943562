// What ICoop (for an administrator) and ICoopX (for the partner himself) share once each holds
// its partner row: the membership test, the category labels, the setup window and its save, and
// the page-element handlers after their preamble.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::markup {
class IIO;
}

namespace zv::runtime {
class ITable;
}

namespace zv::admin::coop {

// The pseudo staples: the system pages a partner shares through the flags of his row.
inline constexpr int32_t kForumStaple = 999999;
inline constexpr int32_t kBookStaple = 999997;
inline constexpr int32_t kQueryStaple = 999998;

inline constexpr std::string_view kNoModifyRight = "您没有编辑合作的权限";
inline constexpr std::string_view kSaveSetupFirst = "请先保存合作设置，然后再设置页面元素";
inline constexpr std::string_view kSetupSaved = "设置保存成功";
inline constexpr std::string_view kSetupNotFound = "找不到您要设置的合作";
inline constexpr std::string_view kConfigNotFound = "找不到您要配置的合作";

int32_t CoopIdOf(const runtime::ITable& partner);
// A query value as a whole number: 0 when it is not one or lies beyond 32 bits.
int32_t QueryNumber(std::string_view name);
// A posted list of ids joined by ",", each item a whole number (0 when it is none); an empty
// field holds none.
std::vector<int32_t> PostedIds(std::string_view name);

// True when the partner may hold elements on the section: a pseudo staple whose flag is 1, or a
// section whose decimal id is an item of the saved Staple list.
bool IsCoopStaple(const runtime::ITable& partner, int32_t staple);

// The closing row of a box's form, with the Accept and Cancel buttons its page script binds, and
// the form's end.
void WriteAcceptRow();
// The cell between the two section lists, with the buttons that move the chosen sections.
std::string MoveButtonsCell();

// The setup window: its head (with the partner's values for the page script), and the rest.
struct SetupLook {
    std::string title;       // the whole title
    std::string stylesheet;  // addresses as the page writes them
    std::string library;
    std::string page_script;
    std::string action;  // where the form posts
};
void WriteSetupHead(const SetupLook& look, const runtime::ITable& partner);
// The body with the form; `refusal` instead of it, in the message window, when not empty.
void WriteSetupBody(const SetupLook& look, const runtime::ITable& partner,
                    std::string_view refusal);

// The posted choice (Effect, IsBBS, IsBook, IsQuery) stored into the partner's row in the
// database and into the row object, in one transaction; sections that do not exist or are not
// open to partners are left out.
void SaveSetupChoice(runtime::ITable& partner);
// The setup save's answer page in the window's hidden frame; it enables the form's button again.
void WriteSetupAnswer(bool error, std::string_view message);

// The element handlers once the partner may hold elements on the section.
struct ElementPlace {
    int32_t coop_id = 0;
    int32_t staple_id = 0;
};
void ShowElementList(const ElementPlace& place);
void ShowModifyElementForm(const ElementPlace& place);
void ShowElementSortForm(const ElementPlace& place);
void SaveAddElement(const ElementPlace& place, markup::IIO& reader);
void SaveModifyElement(const ElementPlace& place, markup::IIO& reader);
void RemoveSelectedElements(const ElementPlace& place);
void SaveElementSort(const ElementPlace& place);
// The copy of the elements of "Source" to "Effect" when the partner shares both.
void SaveCopy(const runtime::ITable& partner);

}  // namespace zv::admin::coop
