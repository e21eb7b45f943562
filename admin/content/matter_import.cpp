// IMatter's import: files staged in images/temp (and its sub-folders, one content each), uploaded
// files and one remote address become media items, with a content per item when a section is
// named.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "content/matter.hpp"
#include "content/matter_row.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "zv/admin/power.hpp"
#include "zv/markup/form.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::Variant;
using shared::ToLng;
using shared::ToStr;

namespace {

constexpr int32_t kImportLimit = 10485760;
// The import form offers ten file boxes; more files in one request are not taken.
constexpr int16_t kMaxUploads = 10;
// Sub-folders named in the answer's message; the rest are counted.
constexpr std::size_t kNamedFolders = 10;

// a, the separator and b: a path in a folder, a name with its extension.
std::string Joined(std::string_view a, char separator, std::string_view b) {
    std::string out;
    out.reserve(a.size() + 1 + b.size());
    out.append(a).append(1, separator).append(b);
    return out;
}

std::string Setting(std::string_view key) { return ToStr(Kernel().Config(key)); }

bool TakesContents(const runtime::ITable& staple) {
    return ToLng(staple.Item("SeqId")) != 0 && ToLng(staple.Item("Category")) == 0;
}

// A picture fitted into the box of the settings; its size, or the size read when fitting gives
// none.
shared::ImageSize FitIntoBox(const std::string& path) {
    shared::ImageSize size = shared::FitImage(path, shared::ToInt(Kernel().Config("KeepWidth")),
                                              shared::ToInt(Kernel().Config("KeepHeight")));
    if (size.width == 0 || size.height == 0) size = shared::GetImageSize(path);
    return size;
}

// The day folder of a new item; false when it cannot be made.
bool MakeFolderFor(int16_t category, shared::Timeval intime) {
    try {
        shared::MakeMatterFolder(category, intime);
        return true;
    } catch (const platform::ComError&) {
        return false;
    }
}

// The item's markup tag and its line end: the way a folder's content lists its items.
std::string ItemTag(int16_t category, int32_t mark) {
    const std::string hex = MarkHex(mark);
    switch (category) {
        case 1:
            return "[image,id=" + hex +
                   ",download=1,name=1,imageSize=1,fileSize=1,content=0,count=1]\r\n";
        case 2:
            return "[ring,id=" + hex + ",name=1,fileSize=1,content=0,count=1]\r\n";
        case 3:
            return "[video,id=" + hex + ",name=1,fileSize=1,content=0,count=1]\r\n";
        case 4:
            return "[soft,id=" + hex + ",name=1,fileSize=1,content=0,count=1]\r\n";
        default:
            return {};
    }
}

// The listed name that is wanted, compared without regard to case as the staging folder's
// first users (on a case-blind file system) expect; the exact name first.
std::optional<std::string> FindListed(const std::vector<std::string>& names,
                                      const std::string& wanted) {
    for (const std::string& n : names)
        if (n == wanted) return n;
    const std::string lower = platform::LCase(wanted);
    for (const std::string& n : names)
        if (platform::LCase(n) == lower) return n;
    return std::nullopt;
}

// Something stands at the path, a dangling link included.
bool EntryThere(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const std::size_t bar = list.find('|');
        if (bar != 0) out.emplace_back(list.substr(0, bar));
        if (bar == std::string_view::npos) break;
        list.remove_prefix(bar + 1);
    }
    return out;
}

}  // namespace

struct IMatter::ImportRun {
    bool keep = false;  // titles keep the file's extension
    int32_t place = 0;
    int32_t found = 0;
    int32_t valid = 0;
    int32_t made = 0;
    int32_t failed = 0;
    // Of the folder being imported: names already refused, so that a later pass does not count
    // them again, and text files taken into a content, deleted once the content is stored.
    std::set<std::string> refused;
    std::vector<std::string> texts_taken;
    std::vector<std::string> kept_folders;
    std::vector<std::string> progress;  // one line of the answer per folder imported

    std::string TitleOf(std::string_view name) const {
        return keep ? shared::GetFileName(name) : shared::GetFileBaseName(name);
    }
    void Refuse(const std::string& name) {
        refused.insert(name);
        ++failed;
    }
    // The answer's line on the folder: what its passes found, took and made.
    void Report(std::string_view folder, int32_t found0, int32_t valid0, int32_t made0,
                int32_t failed0, std::string_view outcome = {}) {
        std::string line = "    // " + platform::ScriptStringEncode(folder) + "：获取文件" +
                           std::to_string(found - found0) + "个，有效文件" +
                           std::to_string(valid - valid0) + "个，生成内容" +
                           std::to_string(made - made0) + "条";
        if (failed > failed0) line += "，导入失败" + std::to_string(failed - failed0) + "个";
        line += outcome;
        progress.push_back(std::move(line));
    }
};

namespace {

// A new media row: the columns from the file, its mark and time.
std::shared_ptr<runtime::ITable> NewMatter(std::string_view ext, int16_t category,
                                           std::string_view title, std::string_view source,
                                           int32_t mark, shared::Timeval intime) {
    std::shared_ptr<runtime::ITable> m = Kernel().Table("ZAVIO_MATTER");
    m->SetItem("Ext", Variant(std::string(ext)));
    m->SetItem("Category", Variant(int32_t{category}));
    m->SetItem("Title", Variant(std::string(title)));
    m->SetItem("Source", Variant(std::string(source)));
    m->SetItem("Mark", Variant(mark));
    m->SetItem("Intime", Variant(int32_t{intime}));
    return m;
}

void SetSize(runtime::ITable& m, shared::ImageSize size) {
    m.SetItem("Width", Variant(int32_t{size.width}));
    m.SetItem("Height", Variant(int32_t{size.height}));
}

bool InPass(ImportPass pass, int16_t category, std::string_view ext) {
    switch (pass) {
        case ImportPass::kJar:
            return category == 4 && platform::UCase(ext) == "JAR";
        case ImportPass::kVideoSoft:
            return category == 3 || category == 4;
        case ImportPass::kImageRing:
            return category == 1 || category == 2;
        case ImportPass::kText:
            return category == 0 && platform::UCase(ext) == "TXT";
    }
    return false;
}

constexpr ImportPass kPasses[] = {ImportPass::kJar, ImportPass::kVideoSoft, ImportPass::kImageRing,
                                  ImportPass::kText};

}  // namespace

std::string IMatter::ImportFolderPass(const runtime::ITable& staple, ImportPass pass,
                                      const std::string& folder, bool per_file, ImportRun& run) {
    const shared::FolderList listing = shared::ListFolder(folder);
    // Each folder's files are counted once, in its first pass.
    if (pass == ImportPass::kJar) run.found += static_cast<int32_t>(listing.files.size());
    std::string markup;
    for (const std::string& name : listing.files) {
        if (run.refused.contains(name)) continue;
        const std::string ext = shared::GetFileExt(name);
        const int16_t category = shared::GetMatterCategory(ext);
        if (!InPass(pass, category, ext)) continue;
        const std::string from = Joined(folder, '/', name);
        const std::string title = run.TitleOf(name);

        if (pass == ImportPass::kText) {
            // Text files go into contents only; without a section that takes them they stay.
            if (per_file && !TakesContents(staple)) continue;
            const std::optional<std::string> bytes = platform::fs::ReadRegularFile(from);
            if (!bytes) {
                run.Refuse(name);
                continue;
            }
            const std::string text = platform::FromCodePage(*bytes, 936);
            ++run.valid;
            if (per_file) {
                if (InsertContentRow(staple, title, 0, text, run.place)) ++run.made;
                if (platform::fs::RemoveFile(from)) ++run.failed;
            } else {
                markup += text;
                run.texts_taken.push_back(from);
            }
            continue;
        }

        // Only an ordinary file draws a mark; a link, a device or a file gone meanwhile is
        // refused before anything is made for it.
        if (!platform::fs::IsRegularFile(from)) {
            run.Refuse(name);
            continue;
        }
        const int32_t mark = shared::NextMark();
        const shared::Timeval now = shared::DateToStamp(platform::Now());
        const std::string to = shared::GetMatterPath(category, now, mark, ext);
        if (!MakeFolderFor(category, now) ||
            platform::fs::MoveRegularFile(from, to) != platform::fs::MoveResult::kMoved) {
            run.Refuse(name);
            continue;
        }
        ++run.valid;
        std::shared_ptr<runtime::ITable> m = NewMatter(ext, category, title, from, mark, now);
        const std::string base = shared::GetFileBaseName(name);
        // A companion moves beside its item; one that is there but will not move is refused.
        auto take_companion = [&](const std::string& listed, std::string_view companion_ext) {
            const std::string path = Joined(folder, '/', listed);
            const platform::fs::MoveResult moved = platform::fs::MoveRegularFile(
                path, shared::GetMatterPath(category, now, mark, companion_ext));
            if (moved == platform::fs::MoveResult::kMoved) {
                ++run.valid;
                return true;
            }
            if (EntryThere(path)) run.Refuse(listed);
            return false;
        };
        if (pass == ImportPass::kJar) {
            if (const auto jad = FindListed(listing.files, base + ".jad");
                jad && !run.refused.contains(*jad))
                take_companion(*jad, "jad");
        }
        if (pass == ImportPass::kJar || pass == ImportPass::kVideoSoft) {
            for (const std::string& pic : SplitList(Setting("AllowImage"))) {
                const auto listed = FindListed(listing.files, Joined(base, '.', pic));
                if (!listed || run.refused.contains(*listed)) continue;
                if (take_companion(*listed, pic)) {
                    m->SetItem("Preview", Variant(pic));
                    FitIntoBox(shared::GetMatterPath(category, now, mark, pic));
                    break;
                }
            }
        }
        if (category == 1) SetSize(*m, FitIntoBox(to));
        InsertMatterRow(*m);
        if (per_file) {
            if (InsertContentRow(staple, title, mark, "", run.place)) ++run.made;
        } else {
            markup += ItemTag(category, mark);
        }
    }
    return markup;
}

void IMatter::ImportTempRoot(const runtime::ITable& staple, ImportRun& run) {
    const std::string root = Kernel().MapPath("images/temp");
    run.refused.clear();
    for (ImportPass pass : kPasses) ImportFolderPass(staple, pass, root, true, run);
    run.Report("images/temp", 0, 0, 0, 0);
}

void IMatter::ImportTempFolders(const runtime::ITable& staple, ImportRun& run) {
    if (!TakesContents(staple)) return;
    const std::string root = Kernel().MapPath("images/temp");
    for (const std::string& name : shared::ListFolder(root).folders) {
        const std::string folder = Joined(root, '/', name);
        const int32_t found0 = run.found;
        const int32_t valid0 = run.valid;
        const int32_t made0 = run.made;
        const int32_t failed0 = run.failed;
        run.refused.clear();
        run.texts_taken.clear();
        std::string markup;
        for (ImportPass pass : kPasses)
            markup += ImportFolderPass(staple, pass, folder, false, run);
        if (!markup.empty() && InsertContentRow(staple, name, 0, markup, run.place)) ++run.made;
        // The texts are in the stored content now.
        for (const std::string& text : run.texts_taken)
            if (platform::fs::RemoveFile(text)) ++run.failed;
        // A folder that still holds something (a file no pass takes, a refused file, a folder)
        // stays for the administrator to look at.
        const std::error_code ec = platform::fs::RemoveEmptyFolder(folder);
        // One another import emptied and removed meanwhile is gone all the same.
        const bool removed = !ec || ec == std::errc::no_such_file_or_directory;
        if (!removed) run.kept_folders.push_back(name);
        run.Report("images/temp/" + name, found0, valid0, made0, failed0,
                   removed ? "，已移除" : "，仍有文件，保留");
    }
}

void IMatter::ImportUploadedFiles(const runtime::ITable& staple, ImportRun& run) {
    const int16_t count = Reader().Count("Attach1");
    run.found = count;
    for (int16_t i = 0; i < count; ++i) {
        if (i >= kMaxUploads) {
            ++run.failed;
            continue;
        }
        const std::shared_ptr<markup::IForm> file = Reader().File("Attach1", i);
        // An empty box, or a type the reader refused.
        if (!file || file->FileSize() <= 0) continue;
        const std::string ext = file->FileExt();
        const int16_t category = shared::GetMatterCategory(ext);
        if (category == 0) continue;
        const int32_t mark = shared::NextMark();
        const shared::Timeval now = shared::DateToStamp(platform::Now());
        const std::string path = shared::GetMatterPath(category, now, mark, ext);
        if (!MakeFolderFor(category, now) || platform::fs::Exists(path) || !file->Save(path) ||
            shared::GetFileLength(path) != file->FileSize()) {
            ++run.failed;
            continue;
        }
        const std::string title = run.TitleOf(file->FileName());
        std::shared_ptr<runtime::ITable> m =
            NewMatter(ext, category, title, file->FileName(), mark, now);
        if (category == 1) SetSize(*m, FitIntoBox(path));
        ++run.valid;
        InsertMatterRow(*m);
        if (InsertContentRow(staple, title, mark, "", run.place)) ++run.made;
    }
    run.Report("上传文件", 0, 0, 0, 0);
}

void IMatter::ImportRemoteFile(const runtime::ITable& staple, ImportRun& run) {
    const std::string address = Reader().Form("URL", 936);
    const std::optional<platform::Bytes> data = FetchRemote(address);
    if (!data) {
        WriteTextReply("文件不存在");
        return;
    }
    const std::string ext = shared::GetFileExt(address);
    const int16_t category = shared::GetMatterCategory(ext);
    if (category == 0) {
        WriteTextReply("不支持的文件类型");
        return;
    }
    const int32_t mark = shared::NextMark();
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    const std::string path = shared::GetMatterPath(category, now, mark, ext);
    if (!MakeFolderFor(category, now) || platform::fs::Exists(path) ||
        !shared::WriteBinaryFile(path, *data, true) ||
        static_cast<std::size_t>(shared::GetFileLength(path)) != data->size()) {
        WriteTextReply("文件保存失败");
        return;
    }
    const std::string title = run.TitleOf(address);
    std::shared_ptr<runtime::ITable> m = NewMatter(ext, category, title, address, mark, now);
    if (category == 1) SetSize(*m, FitIntoBox(path));
    InsertMatterRow(*m);
    InsertContentRow(staple, title, mark, "", run.place);
    WriteTextReply("OK");
}

void IMatter::ImportMatter() {
    Reader().SetAllow(Setting("AllowAttach"));
    const int32_t option = shared::RequestLong(Reader().QueryString("Option", 936));
    const bool parsed = Reader().Parse(kImportLimit) == markup::IIO::kParsed;
    const int16_t source =
        parsed ? shared::ToInt(Variant(Reader().Form("Attach", 936))) : int16_t{-1};
    ImportRun run;
    std::shared_ptr<runtime::ITable> staple;
    if (!HasRight("AddMatter")) {
        message_ = "您没有导入素材的权限";
        if (source == 2) {
            WriteTextReply(message_);
            return;
        }
    } else if (!parsed) {
        message_ = "超过最大数据请求长度：" + std::to_string(kImportLimit);
    } else {
        staple =
            shared::GetStaple(Variant(shared::RequestLong(Reader().Form("Staple", 936))), 0, 0);
        run.keep = Reader().Form("Keep", 936) == "1";
        run.place = shared::RequestLong(Reader().Form("Place", 936));
        if (source == 2) {
            ImportRemoteFile(*staple, run);
            return;
        }
        if (source == 0) {
            ImportTempRoot(*staple, run);
            ImportTempFolders(*staple, run);
        } else if (source == 1) {
            ImportUploadedFiles(*staple, run);
        }
        if (source == 0 || source == 1) {
            error_ = false;
            message_ = "素材导入完毕<br/>获取文件" + std::to_string(run.found) + "个<br/>有效文件" +
                       std::to_string(run.valid) + "个<br/>生成内容" + std::to_string(run.made) +
                       "条";
            if (run.failed > 0) message_ += "<br/>导入失败" + std::to_string(run.failed) + "个";
            if (!run.kept_folders.empty()) {
                std::string names;
                for (std::size_t i = 0; i < run.kept_folders.size() && i < kNamedFolders; ++i)
                    names += (i == 0 ? "" : "、") + platform::HtmlEncode(run.kept_folders[i]);
                if (run.kept_folders.size() > kNamedFolders) names += "等";
                message_ +=
                    "<br/>保留子目录" + std::to_string(run.kept_folders.size()) + "个：" + names;
            }
        }
    }
    std::vector<std::string> before = run.progress;
    const int32_t staple_id = staple ? ToLng(staple->Item("SeqId")) : 0;
    if (!error_ && staple_id > 0) {
        before.push_back("    prt.jsnx.Simulator.open(\"staple.asp?StapleId=" +
                         std::to_string(staple_id) + "\");");
    }
    WriteFrameAnswer(
        "导入素材", error_, message_, before,
        {FrameFormLine("frmMain_" + std::to_string(option)), std::string(kEnableSubmit)});
}

}  // namespace zv::admin
