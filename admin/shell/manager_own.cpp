// IManager: the own-password tab and its save, and the disk-usage pop-up with its folder walk.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/manager.hpp"
#include "shell/manager_text.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

namespace stdfs = std::filesystem;
using shared::EchoLine;
using shared::ToLng;
using shared::ToStr;

namespace {

// Compares two digests without telling through the time taken where they first differ.
bool SameDigest(std::string_view a, std::string_view b) noexcept {
    // A difference in length already counts as unequal, yet the shared part is still compared in
    // full. The loop only adds bits: 'a' against 'b' leaves 3 in diff, and equal bytes after it
    // cannot clear that.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void PasswordRow(std::string_view label, std::string_view name, std::string_view hint) {
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td width=\"20%\">" + std::string(label) + "</td>");
    EchoLine(R"(        <td><input type="password" name=")" + std::string(name) +
             R"(" class="txt" size="20" />)" + std::string(kRequired) + std::string(hint) +
             "</td>");
    EchoLine("    </tr>");
}

}  // namespace

// Option=3 in the address and the 3 in the form's id belong together: SavePassword rebuilds the id
// from the option to reach this form in its answer, so one cannot change without the other. The
// console frame is not written here; the surrounding page has to supply it.
void IManager::ShowPasswordForm() {
    EchoLine(
        "<form id=\"frmMain_3\" action=\"admin_manager.asp?Handle=Password&Option=3\" "
        "method=\"post\" "
        "target=\"console\">");
    EchoLine(std::string(kFormTable));
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"2\"><b>修改密码</b> " + std::string(kRequiredNote) + "</td>");
    EchoLine("    </tr>");
    PasswordRow("旧密码", "OldPwd", "");
    PasswordRow("新密码", "NewPwd", " 严格区分大小写");
    PasswordRow("确认密码", "NewCfm", " 再输入一次新密码，以便确认");
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" name=\"SubmitButton\" "
        "class=\"btn\" "
        "value=\"确定修改\" onclick=\"Form.submit(this)\" /> <input type=\"reset\" class=\"btn\" "
        "value=\"重设表单\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    EchoLine("</form>");
}

// The first failed test decides the message, and nothing is written until the old password matches
// the stored digest. The three entries are trimmed alike, so spaces at either end count neither in
// the comparison nor in the new digest.
void IManager::SavePassword() {
    platform::Request& request = shared::Req();
    if (ToLng(Power().Item("ChangePassword")) == 0) {
        message_ = "您没有修改密码的权限";
    } else {
        const std::string old_pwd = platform::Trim(request.Form().Get("OldPwd"));
        const std::string new_pwd = platform::Trim(request.Form().Get("NewPwd"));
        const std::string confirm = platform::Trim(request.Form().Get("NewCfm"));
        runtime::ITable& admin = Admin();
        if (old_pwd.empty()) {
            message_ = "请输入旧密码";
        } else if (new_pwd.empty()) {
            message_ = "请输入新密码";
        } else if (!SameDigest(shared::GetMD5(platform::Variant(old_pwd)),
                               ToStr(admin.Item("Passwd")))) {
            message_ = "旧密码错误";
        } else if (new_pwd != confirm) {
            message_ = "新密码与确认密码不符";
        } else {
            const std::string digest = shared::GetMD5(platform::Variant(new_pwd));
            // The row is taken from the login and not from the request, so a post cannot name
            // another account.
            shared::ExecuteSQL("UPDATE ZAVIO_ADMIN SET Passwd='" + digest +
                               "' WHERE SeqId=" + std::to_string(ToLng(admin.Item("SeqId"))));
            // This login goes on under the new digest; any other login of his still holds the old
            // one, which the login check no longer accepts.
            if (const std::shared_ptr<runtime::IMemroy> memory = Kernel().Memory()) {
                memory->SetContent(kAdminNameKey, admin.Item("Name"));
                // The admin row was read before the UPDATE and its Passwd is the old digest, so
                // the new one has to come from the local value.
                memory->SetContent(kAdminPassKey, platform::Variant(digest));
                memory->SetContent(kAdminTimeKey, admin.Item("Outime"));
            }
            error_ = false;
            message_ = "密码修改成功";
        }
    }
    const int16_t option = OptionOf(request.QueryString().Get("Option"));
    WriteFrameAnswer("修改密码", error_, message_,
                     {FrameFormLine("frmMain_" + std::to_string(option))},
                     {std::string(kEnableSubmit)});
}

void IManager::ShowSpacePage() {
    WritePopupHead("空间状况", false);
    if (ToLng(Power().Item("ViewSpace")) == 0) {
        WriteMessageWindow("您没有查看空间状况的权限");
        WritePopupEnd();
        return;
    }
    SpaceUsage usage;
    MeasureFolder(Kernel().MapPath("."), usage);
    EchoLine(std::string(kListTable));
    EchoLine("    <tr class=\"winT0\">");
    EchoLine("        <td colspan=\"2\"><b>空间状况</b></td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td width=\"40%\">文件夹数</td>");
    EchoLine("        <td>" + std::to_string(usage.folders) + "</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>文件数</td>");
    EchoLine("        <td>" + std::to_string(usage.files) + "</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT1\">");
    EchoLine("        <td>占用空间</td>");
    EchoLine("        <td>" + Megabytes(usage.bytes) + " MB</td>");
    EchoLine("    </tr>");
    EchoLine("    <tr class=\"winT2\">");
    EchoLine(
        "        <td colspan=\"2\" align=\"center\"><input type=\"button\" class=\"btn\" "
        "value=\"关闭窗口\" "
        "onclick=\"window.close()\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
    WritePopupEnd();
}

// Adds to usage through the whole recursion, so one object serves the entire tree. A folder is
// counted by its parent and the starting one therefore not at all: with a and b at the top and c
// inside a, folders grows by 3.
void IManager::MeasureFolder(const std::string& path, SpaceUsage& usage) {
    // The folder is read to its end before the walk goes down, so that a deep tree holds one
    // open directory at a time. An entry that cannot be read counts as a file of no length.
    std::vector<std::string> folders;
    std::error_code ec;
    stdfs::directory_iterator it(path, ec);
    // A folder that cannot be opened ends the loop before its first turn, and an error while
    // reading ends it early. Both keep what was counted so far, and the walk goes on with the
    // other folders.
    for (const stdfs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const stdfs::directory_entry& entry = *it;
        std::error_code type_ec;
        // Has to come first, because is_directory follows links. A link thus counts as one file
        // without size, and one that points back to a parent folder cannot send the walk round in
        // circles.
        if (entry.is_symlink(type_ec)) {
            ++usage.files;
        } else if (entry.is_directory(type_ec)) {
            folders.push_back(entry.path().string());
        } else {
            ++usage.files;
            std::error_code size_ec;
            if (entry.is_regular_file(type_ec)) {
                const std::uintmax_t size = entry.file_size(size_ec);
                // On failure file_size returns the largest unsigned value, which the cast would
                // turn into -1 and so take a byte off the total.
                if (!size_ec) usage.bytes += static_cast<int64_t>(size);
            }
        }
    }
    usage.folders += static_cast<int32_t>(folders.size());
    for (const std::string& folder : folders) MeasureFolder(folder, usage);
}

std::string IManager::Megabytes(int64_t bytes) {
    constexpr int64_t kMegabyte = 1048576;
    // Tenths of a megabyte, rounded half to even in whole numbers so that no total is misread.
    const int64_t scaled = bytes * 10;
    int64_t tenths = scaled / kMegabyte;
    const int64_t rest = scaled % kMegabyte;
    // 786432 bytes are 0.75 MB: times ten they give 7 tenths and a rest of exactly half, and since
    // 7 is odd the result goes up to 0.8. 262144 bytes give 2 tenths with the same rest and stay
    // at 0.2.
    if (rest * 2 > kMegabyte || (rest * 2 == kMegabyte && tenths % 2 == 1)) ++tenths;
    std::string text = std::to_string(tenths / 10);
    // A whole number is written without a decimal: 2097152 bytes read "2", and a small folder of
    // 50000 bytes reads "0".
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

}  // namespace zv::admin
