// IManager: the administrator groups, their pop-ups with the 47 permission boxes, and the group
// handlers, the removal with its cascade over administrators, sections and media.
#include <array>
#include <string>

#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/manager.hpp"
#include "shell/manager_text.hpp"
#include "shell/roster.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Builds the add and edit pop-ups for administrator groups and carries out their saves and the
// removal of selected groups. Both forms end in the same permission boxes, named after the IPower
// keys; a save reads those names back through PostedPower and stores the resulting string in the
// group row. A group whose status digit is 1 can be neither edited nor removed here. An edit or a
// removal is first tried on a Roster in memory, under the roster lock, and reaches the database
// only when Check finds no lockout.
struct KeyText {
    std::string_view label;
    std::string_view description;
};

// The label and description of each key, in key order.
constexpr std::array<KeyText, IPower::kKeyCount> kKeyTexts = {{
    {"站点配置", "可以配置站点的基本信息"},
    {"首页配置", "可以配置首页的基本信息"},
    {"插件配置", "可以配置留言本、论坛、站内短信、合作、广告等插件的基本参数"},
    {"上传下载配置", "可以配置上传下载支持的文件格式"},
    {"IP规则配置", "可以配置IP访问规则"},
    {"终端规则配置", "可以配置手机号码访问规则"},
    {"空间情况", "可以查看站点的空间使用情况"},
    {"修改密码", "可以修改自身的密码"},
    {"添加主题/栏目", "可以添加主题和栏目"},
    {"删除主题/栏目", "可以删除主题和栏目"},
    {"修改主题/栏目", "可以修改主题和栏目的配置"},
    {"添加内容", "可以添加内容"},
    {"删除内容", "可以删除内容"},
    {"修改内容", "可以修改内容"},
    {"删除评论", "可以删除内容评论"},
    {"查看用户", "可以查看用户列表和用户基本信息"},
    {"删除用户", "可以彻底删除用户"},
    {"更改用户", "可以更改用户的状态为删除/禁止/游客/注册/VIP"},
    {"用户统计", "可以查看用户访问记录"},
    {"站点统计", "可以查看站点点击率"},
    {"栏目统计", "可以查看栏目点击率"},
    {"内容统计", "可以查看内容点击率"},
    {"下载统计", "可以查看下载次数"},
    {"添加论坛", "可以添加论坛"},
    {"删除论坛", "可以删除论坛"},
    {"修改论坛", "可以修改论坛配置"},
    {"删除帖子", "可以删除论坛帖子"},
    {"查看订单", "可以查看产品订单明细"},
    {"删除订单", "可以删除订单"},
    {"查看留言", "可以查看留言"},
    {"配置留言", "可以配置留言"},
    {"删除留言", "可以删除留言"},
    {"回复留言", "可以回复留言"},
    {"添加素材", "可以添加素材"},
    {"删除素材", "可以删除素材"},
    {"修改素材", "可以修改素材"},
    {"添加模版", "可以添加模版"},
    {"删除模版", "可以删除模版"},
    {"修改模版", "可以修改模版"},
    {"查看合作", "可以查看合作方列表和信息"},
    {"删除合作", "可以删除某个合作"},
    {"修改合作", "可以修改合作方的基本信息"},
    {"添加广告", "可以添加新广告"},
    {"查看广告", "可以查看广告列表和信息"},
    {"删除广告", "可以删除某个广告"},
    {"修改广告", "可以修改广告方的基本信息"},
    {"梦网统计", "可以查看梦网的统计信息"},
}};

void Caption(std::string_view text, bool note) {
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"2\"><b>" + std::string(text) + "</b>" +
             (note ? " " + std::string(kRequiredNote) : "") + "</td>");
    EchoLine("    </tr>");
}

// The submit control is a plain button that hands itself to the script's Form.submit, because both
// group forms cancel the browser's own submission in onsubmit.
void Buttons(std::string_view row_class, std::string_view submit) {
    EchoLine("    <tr class=\"" + std::string(row_class) + "\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"SubmitButton\" "
        "class=\"btn\" value=\"" +
        std::string(submit) +
        "\" onclick=\"Form.submit(this)\" /> <input type=\"reset\" class=\"btn\" "
        "value=\"表单重置\" /> "
        "<input type=\"button\" class=\"btn\" value=\"关闭窗口\" onclick=\"window.close()\" "
        "/></td>");
    EchoLine("    </tr>");
}

// Parses the group's stored string into the caller's power object, replacing what it held, and
// then tests the status. ShowModifyGroupForm relies on this side effect for the ticks of its
// boxes. The table must stand on a found row.
bool GroupIsSuper(const runtime::ITable& group, IPower& power) {
    power.setPower(ToStr(group.Item("Power")));
    return power.Status() == 1;
}

}  // namespace

// Finishes a form that the caller has opened: after the boxes and buttons it closes the table and
// the form and adds the frame in which the answer loads. The caller must write its own rows first.
// A null power stands for a new group and leaves the boxes unticked.
void IManager::WritePermissionPart(const IPower* power, std::string_view row_class,
                                   std::string_view submit) {
    Caption("设置组权限", false);
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>所有权限</td>");
    // Grant is not a permission key, yet PostedPower reads it by name: posting it gives all 47
    // keys, even if single boxes were left unticked.
    EchoLine(
        "        <td><input type=\"checkbox\" name=\"Grant\" value=\"1\" onclick=\"chkAllX(this)\" "
        "/> 选择所有权限</td>");
    EchoLine("    </tr>");
    for (std::size_t i = 0; i < IPower::kKeyCount; ++i) {
        const std::string key(IPower::KeyName(i));
        // A stored digit must be exactly 1 to show a tick. A place holding 2 appears unticked, and
        // saving the form like that writes 0 there.
        const bool ticked = power && ToLng(power->Item(key)) == 1;
        EchoLine("    <tr class=\"winT1\">");
        EchoLine("        <td>" + std::string(kKeyTexts[i].label) + "</td>");
        EchoLine(R"(        <td><input type="checkbox" name=")" + key + R"(" value="1")" +
                 std::string(CheckedAttr(ticked)) + " /> " + std::string(kKeyTexts[i].description) +
                 "</td>");
        EchoLine("    </tr>");
    }
    Buttons(row_class, submit);
    EchoLine("</table>");
    EchoLine("</form>");
    EchoLine(std::string(kConsoleFrame));
}

// Starts from a fresh IPower, so nothing is inherited from the group's stored string. getPower
// leaves out keys without a value, which would shift the places of the keys with higher numbers;
// setting each of the 47 here, ticked or not, keeps the string at its full 66 characters.
std::string IManager::PostedPower() {
    platform::Request& request = shared::Req();
    const bool grant = request.Form().Get("Grant") == "1";
    IPower power;
    for (std::size_t i = 0; i < IPower::kKeyCount; ++i) {
        const std::string_view key = IPower::KeyName(i);
        // A ticked box sends "1", an unticked one nothing (0).
        power.SetItem(key, grant ? platform::Variant(static_cast<int16_t>(1))
                                 : platform::Variant(request.Form().Get(key)));
    }
    return power.getPower();
}

void IManager::ShowAddGroupForm() {
    WritePopupHead("新建管理员分组", true);
    if (!CallerIsSuper()) {
        EchoLine(std::string(kNoSuperRight));
        WritePopupEnd();
        return;
    }
    EchoLine(
        "<form id=\"frmMain\" action=\"admin_manager.asp?Handle=Group.Add\" method=\"post\" "
        "onsubmit=\"return false\" target=\"console\">");
    EchoLine(std::string(kFormTable));
    Caption("新建管理员分组", true);
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td width=\"20%\">组名</td>");
    EchoLine(R"(        <td><input type="text" name="Name" class="txt" size="20" />)" +
             std::string(kRequired) + " 不要超过20个中英文字</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>说明</td>");
    EchoLine(
        "        <td><textarea name=\"Intro\" class=\"area\" "
        "style=\"width:300px;height:100px\"></textarea></td>");
    EchoLine("    </tr>");
    WritePermissionPart(nullptr, "winT2", "确定添加");
    WritePopupEnd();
}

void IManager::ShowModifyGroupForm() {
    const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("GroupId"));
    const auto group = Kernel().Table("ZAVIO_ADMIN_GROUP");
    const bool found = group->Exec("*", "SeqId=" + std::to_string(id));
    IPower power;
    // GroupIsSuper reads fields of the row, so it may run only after a successful lookup. It also
    // fills power for the boxes below.
    const bool super = found && GroupIsSuper(*group, power);
    WritePopupHead("编辑管理员分组", true);
    std::string_view refusal;
    if (!CallerIsSuper()) {
        refusal = "您没有新建管理员分组的权限";
    } else if (!found) {
        refusal = "找不到您要编辑的分组";
    } else if (super) {
        refusal = "不能更改超级管理员组的权限";
    }
    if (!refusal.empty()) {
        EchoLine(std::string(refusal));
        WritePopupEnd();
        return;
    }
    EchoLine(R"(<form id="frmMain" action="admin_manager.asp?Handle=Group.Modify&GroupId=)" +
             std::to_string(ToLng(group->Item("SeqId"))) +
             R"(" method="post" onsubmit="return false" target="console">)");
    EchoLine(std::string(kFormTable));
    Caption("编辑管理员分组", false);
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td width=\"20%\">组名</td>");
    EchoLine(
        "        <td><input type=\"text\" name=\"Name\" class=\"txt\" style=\"width:300px\" "
        "value=\"" +
        shared::Srv().HTMLEncode(ToStr(group->Item("Name"))) + "\" /></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT4\">");
    EchoLine("        <td>说明</td>");
    EchoLine(
        R"(        <td><textarea name="Intro" class="area" style="width:300px;height:100px">)" +
        shared::Srv().HTMLEncode(ToStr(group->Item("Intro"))) + "</textarea></td>");
    EchoLine("    </tr>");
    WritePermissionPart(&power, "winT4", "确定编辑");
    WritePopupEnd();
}

// Tests the right again, since a post can arrive without the form having been shown. A refusal
// just sets message_; error_ turns false only after the INSERT, and one answer at the end serves
// both outcomes.
void IManager::SaveAddGroup() {
    if (!CallerIsSuper()) {
        message_ = "您没有新建管理员分组的权限";
    } else {
        platform::Request& request = shared::Req();
        const std::string name = platform::Trim(request.Form().Get("Name"));
        const std::string intro = platform::Trim(request.Form().Get("Intro"));
        if (name.empty()) {
            message_ = "请输入组名";
        } else if (Kernel()
                       .Table("ZAVIO_ADMIN_GROUP")
                       ->Exec("*", "Name='" + shared::QuoteSQL(name) + "'")) {
            message_ = "组名已被占用";
        } else {
            // Name and intro are free text and need quoting. The power string does not: getPower
            // builds it from digits alone, so even a box posted as 25 ends up as 9.
            shared::ExecuteSQL("INSERT INTO ZAVIO_ADMIN_GROUP (Name,Intro,Power) VALUES ('" +
                               shared::QuoteSQL(name) + "','" + shared::QuoteSQL(intro) + "','" +
                               PostedPower() + "')");
            error_ = false;
            message_ = "管理员分组添加成功";
        }
    }
    // The console window page that opened the pop-up lists the new group once the message is
    // read.
    WriteAddAnswer("添加管理员分组", "frmMain", true,
                   "        if (prt.opener && !prt.opener.closed) prt.opener.location.reload();");
}

// Parses the stored row again to refuse a super group, since its status may have changed after the
// pop-up was opened.
void IManager::SaveModifyGroup() {
    if (!CallerIsSuper()) {
        message_ = "您没有编辑管理员分组的权限";
    } else {
        const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("GroupId"));
        const auto group = Kernel().Table("ZAVIO_ADMIN_GROUP");
        IPower power;
        if (!group->Exec("*", "SeqId=" + std::to_string(id))) {
            message_ = "找不到您要编辑的分组";
        } else if (GroupIsSuper(*group, power)) {
            message_ = "不能更改超级管理员组的权限";
        } else {
            platform::Request& request = shared::Req();
            const std::string name = platform::Trim(request.Form().Get("Name"));
            const std::string intro = platform::Trim(request.Form().Get("Intro"));
            // Leaves the group itself out of the name lookup, so that saving under an unchanged
            // name is not refused as taken.
            const int32_t seq_id = ToLng(group->Item("SeqId"));
            if (name.empty()) {
                message_ = "请输入组名";
            } else if (Kernel()
                           .Table("ZAVIO_ADMIN_GROUP")
                           ->Exec("*", "Name='" + shared::QuoteSQL(name) + "' AND SeqId<>" +
                                           std::to_string(seq_id))) {
                message_ = "组名已被占用";
            } else {
                // The stored string carries status 0: a group whose status was another super
                // digit would demote its members.
                const auto lock = LockRoster();
                // Loaded after the lock is taken, and the lock lives past the UPDATE. A roster
                // read earlier could miss a change made by another request between the check and
                // the write.
                Roster roster = Roster::Load(Kernel());
                roster.SetGroupSuper(seq_id, false);
                const bool in_group = ToLng(Admin().Item("GroupId")) == seq_id;
                // A refusal here leaves the database as it was. The message depends on whether the
                // caller belongs to the group, not on which lockout Check reports.
                if (roster.Check(CallerId()) != Lockout::kNone) {
                    message_ = in_group ? kSelfDemote : kLastSuperDemote;
                } else {
                    shared::ExecuteSQL("UPDATE ZAVIO_ADMIN_GROUP SET Name='" +
                                       shared::QuoteSQL(name) + "',Intro='" +
                                       shared::QuoteSQL(intro) + "',Power='" + PostedPower() +
                                       "' WHERE SeqId=" + std::to_string(seq_id));
                    error_ = false;
                    message_ = "管理员分组编辑成功";
                }
            }
        }
    }
    // The form keeps what was saved: resetting it would bring back the values it was opened with.
    WriteFrameAnswer("编辑管理员分组", error_, message_, {FrameFormLine("frmMain")},
                     {std::string(kEnableSubmit)});
}

// Handles each posted group by itself, so a refused one is skipped and the rest still go. With ids
// 3, 1 and 5, where group 1 has status 1, groups 3 and 5 can be removed while the reply is the
// refusal for 1. A later refusal replaces an earlier one; an empty list answers OK.
void IManager::RemoveSelectedGroups() {
    if (!CallerIsSuper()) {
        BeginFragment();
        EchoLine("您没有编辑管理员分组的权限");
        return;
    }
    const std::vector<int32_t> ids = PostedIds();
    std::string reply = "OK";
    const auto lock = LockRoster();
    Roster roster = Roster::Load(Kernel());
    IPower power;
    for (const int32_t id : ids) {
        const auto group = Kernel().Table("ZAVIO_ADMIN_GROUP");
        // Passing over a missing group without a refusal also covers an id posted twice: once the
        // first turn has deleted the row, the second finds nothing.
        if (!group->Exec("*", "SeqId=" + std::to_string(id))) continue;
        if (GroupIsSuper(*group, power)) {
            reply = "不能删除超级管理员组";
            continue;
        }
        const int32_t seq_id = ToLng(group->Item("SeqId"));
        // Tried on a copy, so that a refused group stays in roster for the checks that follow.
        Roster next = roster;
        next.RemoveGroup(seq_id);
        if (next.Check(CallerId()) != Lockout::kNone) {
            reply =
                ToLng(Admin().Item("GroupId")) == seq_id ? kSelfGroupRemove : kLastSuperGroupRemove;
            continue;
        }
        const std::string n = std::to_string(seq_id);
        // The group row goes last. If the run breaks off in between, the group is still found and
        // its removal can be asked for again; with the row gone first, the lookup above would skip
        // it and the leftovers would stay.
        shared::ExecuteSQL("DELETE FROM ZAVIO_ADMIN WHERE GroupId=" + n);
        shared::ExecuteSQL("UPDATE ZAVIO_MATTER SET GroupId=0 WHERE GroupId=" + n);
        shared::ExecuteSQL("UPDATE ZAVIO_STAPLE SET GroupId=0 WHERE GroupId=" + n);
        shared::ExecuteSQL("DELETE FROM ZAVIO_ADMIN_GROUP WHERE SeqId=" + n);
        // Accepted removals add up: the next group is checked against a roster without those
        // already deleted, so two groups that could each go alone cannot go together if that locks
        // everyone out.
        roster = std::move(next);
    }
    WriteTextReply(reply);
}

}  // namespace zv::admin
