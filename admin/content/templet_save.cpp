// ITemplet: saving, renaming and removing page templates, with the settings, sections and
// contents that name them kept in step.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "content/templet.hpp"
#include "content/templet_registry.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "shell/transaction.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

namespace xml = platform::xml;
using platform::Variant;

namespace {

constexpr int32_t kGbCodePage = 936;
constexpr std::string_view kWriteFailed = "模版文件保存失败，模版未作任何修改";
constexpr std::string_view kRegistryFailed = "模版登记文件保存失败，模版未作任何修改";

std::string Utf8Field(markup::IIO& reader, std::string_view name) {
    return reader.Form(name, markup::IIO::kUtf8);
}

// The refusal of a text that the GB2312 files and pages cannot carry, naming the character.
std::optional<std::string> Unstorable(std::string_view what, std::string_view text) {
    const auto bad = templet::FirstUnstorable(text);
    if (!bad) return std::nullopt;
    return std::string(what) + "含有GB2312编码无法保存的字符“" + *bad + "”，请删除或替换后再保存";
}

// Any page may be laid out by any template.
void ClearFrontPages() {
    for (const char* kind : {"index", "staple", "content"}) shared::ClearCacheOfKind(kind);
}

// A file id of the registry's rule that no body file and no entry holds yet: the name and the
// moment of creation, the moment counted on while the id is taken.
std::string DrawFileId(const xml::Document& registry, std::string_view name) {
    int64_t stamp = shared::DateToStamp(platform::Now());
    for (;; ++stamp) {
        std::string file = shared::GetMD5(Variant(std::string(name) + "@" + std::to_string(stamp)));
        bool held = platform::fs::Exists(templet::BodyPath(file));
        const auto root = registry.DocumentElement();
        for (const auto& node : root->ChildNodes()) {
            const auto entry = std::dynamic_pointer_cast<xml::Element>(node);
            if (entry && entry->Attribute("file") == file) held = true;
        }
        if (!held) return file;
    }
}

bool WriteBody(const std::string& path, std::string_view body) {
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!platform::fs::IsDirectory(folder)) {
        try {
            platform::fs::MakeFolder(folder, "ITemplet");
        } catch (const std::exception& e) {
            platform::LogError(std::string("console: the template folder: ") + e.what());
            return false;
        }
    }
    return shared::WriteTextFile(path, body, "gb2312", true);
}

void Execute(const std::string& sql) {
    Kernel().Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
}

// Points every section and content that names the template `from` at `to`, in the open
// transaction.
void RenameReferences(std::string_view from, std::string_view to) {
    const std::string set =
        "Templet='" + shared::QuoteSQL(to) + "' WHERE Templet='" + shared::QuoteSQL(from) + "'";
    Execute("UPDATE ZAVIO_STAPLE SET " + set);
    Execute("UPDATE ZAVIO_CONTENT SET " + set);
}

// The registry change and the references of the database as one step: the statements run in a
// transaction that is committed only after the registry file was written; a commit that fails
// writes the registry as it was back to the file.
bool ChangeWithReferences(xml::Document& registry, std::string_view from, std::string_view to,
                          const templet::Change& change) {
    Transaction transaction;
    RenameReferences(from, to);
    if (!templet::SaveChanged(registry, change)) return false;
    try {
        transaction.Commit();
    } catch (...) {
        if (!templet::Rewrite(registry))
            platform::LogError("console: the template registry could not be restored");
        throw;
    }
    templet::Apply(registry, change);
    return true;
}

}  // namespace

void ITemplet::SaveTemplet() {
    if (!HasRight("AddTemplet") || !HasRight("ModifyTemplet"))
        return WriteTextReply("您没有添加/修改模版的权限");
    markup::IIO& reader = Reader();
    const std::string name = platform::Trim(Utf8Field(reader, "Name"));
    const std::string body = Utf8Field(reader, "Value");
    const int16_t type = shared::ToInt(Variant(reader.Form("Type", kGbCodePage)));
    const bool overwrite = reader.Form("Rewrite", kGbCodePage) == "1";
    if (name.empty()) return WriteTextReply("请先输入模版名称");
    if (body.empty()) return WriteTextReply("不能保存空模版");
    // The name goes into the GB2312 forms that pick a template, the body into a GB2312 file.
    if (auto refusal = Unstorable("模版名称", name)) return WriteTextReply(*refusal);
    if (auto refusal = Unstorable("模版内容", body)) return WriteTextReply(*refusal);

    const std::scoped_lock lock(templet::ChangeLock());
    const auto registry = templet::Registry();
    const std::string type_text = std::to_string(type);
    if (const auto entry = templet::Find(*registry, name)) {
        if (!overwrite) return WriteTextReply("同名模版已存在");
        const std::string path = templet::BodyPath(entry->Attribute("file").value_or(""));
        const std::optional<std::string> old_body = platform::fs::ReadFile(path);
        if (!WriteBody(path, body)) return WriteTextReply(kWriteFailed);
        if (entry->Attribute("type") != type_text) {
            const templet::Change change = [&](xml::Document& doc, xml::Element&) {
                templet::Find(doc, name)->SetAttribute("type", type_text);
            };
            if (templet::SaveChanged(*registry, change)) {
                templet::Apply(*registry, change);
            } else {
                // The body goes back too, so that the template stays as it was.
                if (old_body ? !platform::fs::WriteFileAtomic(path, *old_body)
                             : static_cast<bool>(platform::fs::RemoveFile(path))) {
                    platform::LogError("console: the template body could not be restored: " + path);
                }
                return WriteTextReply(kRegistryFailed);
            }
        }
    } else {
        const std::string file = DrawFileId(*registry, name);
        const std::string path = templet::BodyPath(file);
        if (!WriteBody(path, body)) return WriteTextReply(kWriteFailed);
        const templet::Change change = [&](xml::Document& doc, xml::Element& root) {
            const auto added = doc.CreateElement("templet");
            added->SetAttribute("name", name);
            added->SetAttribute("type", type_text);
            added->SetAttribute("file", file);
            root.AppendChild(added);
        };
        if (!templet::SaveChanged(*registry, change)) {
            (void)platform::fs::RemoveFile(path);
            return WriteTextReply(kRegistryFailed);
        }
        templet::Apply(*registry, change);
    }
    ClearFrontPages();
    WriteTextReply("OK");
}

void ITemplet::RenameTemplet() {
    if (!HasRight("ModifyTemplet")) return WriteTextReply("您没有修改模版的权限");
    markup::IIO& reader = Reader();
    const std::string old_name = platform::Trim(Utf8Field(reader, "OldName"));
    const std::string new_name = platform::Trim(Utf8Field(reader, "NewName"));
    if (old_name.empty()) return WriteTextReply("请选择您要重命名的模版");
    if (new_name.empty()) return WriteTextReply("请输入新的模版名称");
    if (old_name == new_name) return WriteTextReply("新名称不能与旧名称同名");
    if (auto refusal = Unstorable("模版名称", new_name)) return WriteTextReply(*refusal);

    const std::scoped_lock lock(templet::ChangeLock());
    const auto registry = templet::Registry();
    if (templet::Find(*registry, new_name)) return WriteTextReply("新的名称已被占用");
    if (!templet::Find(*registry, old_name))
        return WriteTextReply("找不到您要重命名的模版[" + old_name + "]");
    const bool saved =
        ChangeWithReferences(*registry, old_name, new_name, [&](xml::Document& doc, xml::Element&) {
            templet::Find(doc, old_name)->SetAttribute("name", new_name);
        });
    if (!saved) return WriteTextReply(kRegistryFailed);
    if (shared::ToStr(Kernel().Config("Templet")) == old_name)
        Kernel().SetConfig("Templet", Variant(new_name));
    ClearFrontPages();
    WriteTextReply("OK");
}

void ITemplet::RemoveTemplet() {
    if (!HasRight("DeleteTemplet")) return WriteTextReply("您没有删除模版的权限");
    const std::string name = platform::Trim(Utf8Field(Reader(), "Name"));
    if (name.empty()) return WriteTextReply("请选择您要删除的模版");

    const std::scoped_lock lock(templet::ChangeLock());
    const auto registry = templet::Registry();
    const auto entry = templet::Find(*registry, name);
    if (!entry) return WriteTextReply("找不到您要删除的模版");
    const std::string path = templet::BodyPath(entry->Attribute("file").value_or(""));
    const bool saved =
        ChangeWithReferences(*registry, name, "", [&](xml::Document& doc, xml::Element& root) {
            root.RemoveChild(templet::Find(doc, name));
        });
    if (!saved) return WriteTextReply(kRegistryFailed);
    // The entry is gone for good; a body file left behind only keeps its id from being drawn.
    if (const std::error_code ec = platform::fs::RemoveFile(path);
        ec && ec != std::errc::no_such_file_or_directory) {
        platform::LogWarning("console: the template body " + path +
                             " could not be removed: " + ec.message());
    }
    if (shared::ToStr(Kernel().Config("Templet")) == name)
        Kernel().SetConfig("Templet", Variant(""));
    ClearFrontPages();
    WriteTextReply("OK");
}

}  // namespace zv::admin
