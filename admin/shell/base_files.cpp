// IBase's site files (the logo, the background image and the background sound, each kept as
// images/<file>.<ext> with its extension in a setting) and the two answers the settings page's
// script asks for: removing a site file and clearing the front site's stored pages of a kind.
#include <string>
#include <string_view>
#include <system_error>

#include "shell/answer.hpp"
#include "shell/base.hpp"
#include "shell/base_text.hpp"
#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

namespace {

enum class Content { kPicture, kSound };

// One kind of site file: its upload field (also the setting that holds its extension), its file
// name under images/, the setting of its allowed extensions, what its bytes must be, the right
// that changes it and the name the answers give it.
struct SiteFile {
    std::string_view field;
    std::string_view file;
    std::string_view allowed;
    Content content;
    std::string_view right;
    std::string_view refusal;
    std::string_view label;
};

constexpr SiteFile kSiteFiles[] = {
    {"SiteLogo", "logo", "AllowImage", Content::kPicture, "ConfigWeb", "您没有修改基本配置的权限",
     "站点LOGO"},
    {"BackImage", "backimage", "AllowImage", Content::kPicture, "ConfigIndex",
     "您没有修改首页配置的权限", "背景图片"},
    {"BackSound", "backsound", "AllowRing", Content::kSound, "ConfigIndex",
     "您没有修改首页配置的权限", "背景音乐"},
};

const SiteFile* ByField(std::string_view field) {
    for (const SiteFile& f : kSiteFiles) {
        if (platform::IEquals(f.field, field)) return &f;
    }
    return nullptr;
}

const SiteFile* ByFile(std::string_view file) {
    for (const SiteFile& f : kSiteFiles) {
        if (f.file == file) return &f;
    }
    return nullptr;
}

bool StartsWith(std::string_view data, std::string_view prefix) {
    return data.substr(0, prefix.size()) == prefix;
}

// What the first bytes show: a picture of a kind the site's pages and the image tool read, or
// a sound of a kind handsets play as ring or background sound. A WBMP has no signature of its
// own, so its header is taken only under its own type.
bool LooksLike(Content content, std::string_view d, std::string_view ext) {
    if (content == Content::kPicture) {
        if (StartsWith(d, "GIF87a") || StartsWith(d, "GIF89a")) return true;
        if (StartsWith(d, "\x89PNG\r\n\x1A\n")) return true;
        if (StartsWith(d, "\xFF\xD8\xFF")) return true;
        if (StartsWith(d, "BM") && d.size() >= 26) return true;
        // A WBMP: type 0, fixed header 0, then width and height (at least one byte each).
        return platform::IEquals(ext, "wbmp") && d.size() >= 4 && d[0] == '\0' && d[1] == '\0' &&
               d[2] != '\0';
    }
    if (StartsWith(d, "MThd") || StartsWith(d, "#!AMR") || StartsWith(d, "MMMD") ||
        StartsWith(d, "ID3") || StartsWith(d, "OggS")) {
        return true;
    }
    if (StartsWith(d, "RIFF") && d.size() >= 12 && d.substr(8, 4) == "WAVE") return true;
    // An MPEG audio frame (MP3, AAC in ADTS): eleven sync bits.
    return d.size() >= 4 && static_cast<unsigned char>(d[0]) == 0xFF &&
           (static_cast<unsigned char>(d[1]) & 0xE0) == 0xE0;
}

}  // namespace

bool IBase::SaveUploadedFile(std::string_view field) {
    const SiteFile* kind = ByField(field);
    if (kind == nullptr) return true;
    const std::shared_ptr<markup::IForm> upload = Reader().File(field, 0);
    if (!upload || upload->FileSize() == 0) return true;
    // A file of a type the site does not take is left out without a word, as the form always did;
    // the type must be plain (it becomes part of a path) and the bytes must be what it claims.
    const std::string ext = upload->FileExt();
    if (!IsPlainExtension(ext) || !shared::InList(base::Setting(kind->allowed), ext, false))
        return true;
    const platform::Variant value = upload->Value();
    if (value.Type() != platform::VarType::kBytes) return true;
    const platform::Bytes& bytes = value.AsBytes();
    if (!LooksLike(kind->content,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   ext)) {
        return true;
    }
    // The new file first (written whole, then renamed into place), the others only once it is
    // there: a write that fails leaves the old file and its setting as they were.
    const std::string name = std::string(kind->file) + "." + ext;
    if (!upload->Save(Kernel().MapPath("images/" + name))) {
        message_ = std::string(kind->label) + "保存失败";
        return false;
    }
    DeleteFileSet(kind->file, kind->allowed, name);
    Kernel().SetConfig(kind->field, platform::Variant(ext));
    return true;
}

void IBase::RemoveSiteFile() {
    const platform::Collection& form = shared::Req().Form();
    // Only the fixed kinds and names: nothing posted reaches a path.
    const SiteFile* kind = form.Get("Kind") == "site" ? ByFile(form.Get("Name")) : nullptr;
    if (kind == nullptr) {
        WriteTextReply("0无效的文件");
        return;
    }
    if (shared::ToLng(Power().Item(kind->right)) != 1) {
        WriteTextReply("0" + std::string(kind->refusal));
        return;
    }
    // The file of the setting goes too when its type is no longer allowed.
    const std::string ext = base::Setting(kind->field);
    DeleteFileSet(kind->file, kind->allowed);
    if (IsPlainExtension(ext)) {
        const std::string path = Kernel().MapPath("images/" + std::string(kind->file) + "." + ext);
        const std::error_code ec = platform::fs::RemoveFile(path);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            throw platform::fs::FileError(ec, "images/" + std::string(kind->file) + "." + ext);
        }
    }
    Kernel().SetConfig(kind->field, platform::Variant(""));
    shared::ClearCache("index", 0, 0, 0);
    WriteTextReply("1" + std::string(kind->label) + "已删除");
}

void IBase::ClearFrontCache() {
    static constexpr std::string_view kKinds[][2] = {
        {"index", "首页缓存已清除"},
        {"staple", "栏目缓存已清除"},
        {"content", "内容缓存已清除"},
    };
    const std::string kind = shared::Req().Form().Get("Kind");
    for (const auto& [name, done] : kKinds) {
        if (kind != name) continue;
        if (shared::ToLng(Power().Item("ConfigWeb")) != 1) {
            WriteTextReply("0您没有修改基本配置的权限");
            return;
        }
        shared::ClearCacheOfKind(name);
        WriteTextReply("1" + std::string(done));
        return;
    }
    WriteTextReply("0无效的缓存类型");
}

}  // namespace zv::admin
