// The media page behind the links of the content pages: view.asp and its path form
// ".../download/<section>/<content>/<folder>/<day>/<width>/<height>/<HEX>/<name>.<ext>". It
// serves the stored file of a visible, approved media item that belongs to the visible, approved
// content of the link, or a picture derived from it in the type and one of the sizes the site
// offers, and counts downloads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "pages.hpp"
#include "zv/front/content_markup.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/image.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/server/static_files.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

using platform::Variant;

// What a media link asks for.
struct MediaRequest {
    int32_t kind = 0;  // 0 view, 1 download
    int32_t staple_id = 0;
    int32_t content_id = 0;
    std::optional<int32_t> mark;
    int32_t width = 0;
    int32_t height = 0;
    std::string ext;     // empty: the item's own type
    std::string accept;  // the handset's Accept header
};

int32_t Number(std::string_view text) { return shared::RequestLong(text); }

std::optional<int32_t> HexMark(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const char l = static_cast<char>(c | 0x20);
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<uint32_t>(c - '0');
        } else if (l >= 'a' && l <= 'f') {
            value = value * 16 + static_cast<uint32_t>(l - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return static_cast<int32_t>(value);
}

std::string Hex(int32_t mark) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(mark));
    return buffer;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The request of a view.asp query or of the path form; nullopt for a path that is no media link.
std::optional<MediaRequest> ReadRequest(platform::ScriptingContext& context) {
    platform::Request& request = *context.Request();
    const std::string script = request.ServerVariables("SCRIPT_NAME");
    const std::string& home = context.Server()->Site().virtual_root;
    MediaRequest out;
    out.accept = request.ServerVariables("HTTP_ACCEPT");
    if (platform::IEquals(script, home + "view.asp")) {
        const auto& query = request.QueryString();
        out.kind = Number(query.Get("Type"));
        out.staple_id = Number(query.Get("StapleId"));
        out.content_id = Number(query.Get("ContentId"));
        out.mark = HexMark(query.Get("Matter"));
        out.width = Number(query.Get("Width"));
        out.height = Number(query.Get("Height"));
        return out;
    }
    if (script.compare(0, home.size(), home) != 0) return std::nullopt;
    const std::vector<std::string_view> parts =
        SplitPath(std::string_view(script).substr(home.size()));
    if (parts.size() != 9) return std::nullopt;
    if (parts[0] == "view") {
        out.kind = 0;
    } else if (parts[0] == "download") {
        out.kind = 1;
    } else {
        return std::nullopt;
    }
    out.staple_id = Number(parts[1]);
    out.content_id = Number(parts[2]);
    out.width = Number(parts[5]);
    out.height = Number(parts[6]);
    out.mark = HexMark(parts[7]);
    out.ext = platform::LCase(shared::GetFileExt(parts[8]));
    if (out.ext.empty()) return std::nullopt;
    return out;
}

void NotFound(platform::Response& response) {
    response.Clear();
    response.SetStatus("404 Not Found");
    response.SetContentType("text/html");
    response.SetCharset("utf-8");
    response.SetCodePage(65001);
    response.Write(
        "<html><head><title>404 Not "
        "Found</title></head><body><p>未找到该文件。</p></body></html>\n");
}

int32_t Long(const runtime::ITable& row, std::string_view column) {
    return shared::ToLng(row.Item(column));
}
std::string Text(const runtime::ITable& row, std::string_view column) {
    return shared::ToStr(row.Item(column));
}

// The content when it exists, is visible and approved, and its section is visible.
std::shared_ptr<runtime::ITable> ShownContent(runtime::IRuntime& kernel, int32_t content_id) {
    if (content_id <= 0) return nullptr;
    std::shared_ptr<runtime::ITable> content = kernel.Table("ZAVIO_CONTENT");
    if (!content->Exec("SeqId,StapleId,Hidden,Examine,Matter,Content",
                       "SeqId=" + std::to_string(content_id))) {
        return nullptr;
    }
    if (Long(*content, "Hidden") == 1 || Long(*content, "Examine") != 1) return nullptr;
    const std::shared_ptr<runtime::ITable> staple = kernel.Table("ZAVIO_STAPLE");
    if (!staple->Exec("SeqId,Hidden", "SeqId=" + std::to_string(Long(*content, "StapleId"))) ||
        Long(*staple, "Hidden") == 1) {
        return nullptr;
    }
    return content;
}

// True when the item is the content's attachment or its text shows the item.
bool BelongsTo(const runtime::ITable& content, int32_t mark) {
    return Long(content, "Matter") == mark || front::ShowsMatter(Text(content, "Content"), mark);
}

// True when the item may be shown: the site's own items always, a member's upload once a visible,
// approved content has it as its attachment (the upload waits for review with its content).
bool IsApproved(runtime::IRuntime& kernel, const runtime::ITable& matter) {
    if (Long(matter, "UserId") == 0) return true;
    const std::shared_ptr<runtime::ITable> content = kernel.Table("ZAVIO_CONTENT");
    return content->Exec(
        "SeqId", "Matter=" + std::to_string(Long(matter, "Mark")) + " AND Hidden=0 AND Examine=1");
}

// True when width x height is one of the download sizes of the settings.
bool IsOfferedSize(runtime::IRuntime& kernel, int32_t width, int32_t height) {
    const std::string sizes = shared::ToStr(kernel.Config("DownConfig"));
    std::size_t start = 0;
    while (start <= sizes.size()) {
        const std::size_t bar = sizes.find('|', start);
        const std::string entry =
            sizes.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (entry == std::to_string(width) + "x" + std::to_string(height)) return true;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return false;
}

bool IsPictureType(std::string_view ext) {
    return ext == "gif" || ext == "png" || ext == "jpg" || ext == "wbmp";
}

// The picture type for a view.asp link, which names none: the stored one when the handset takes
// it (or takes any picture), else the first of gif, png, jpg and wbmp that it names.
std::string HandsetPictureType(std::string_view accept_header, const std::string& stored_ext) {
    const std::string accept = platform::LCase(accept_header);
    const auto takes = [&](std::string_view ext) {
        if (ext == "jpg")
            return accept.find("image/jpeg") != std::string::npos ||
                   accept.find("image/jpg") != std::string::npos;
        if (ext == "wbmp") return accept.find("image/vnd.wap.wbmp") != std::string::npos;
        return accept.find("image/" + std::string(ext)) != std::string::npos;
    };
    if (accept.empty() || accept.find("*/*") != std::string::npos ||
        accept.find("image/*") != std::string::npos || takes(stored_ext)) {
        return stored_ext;
    }
    for (std::string_view ext : {"gif", "png", "jpg", "wbmp"}) {
        if (takes(ext)) return std::string(ext);
    }
    return stored_ext;
}

// The physical file that answers the request for the item, made when it is a derived picture;
// "" when the request asks for a type or size the site does not offer.
std::string ResolveFile(runtime::IRuntime& kernel, const runtime::ITable& matter,
                        const MediaRequest& request) {
    const auto category = static_cast<int16_t>(Long(matter, "Category"));
    const shared::Timeval intime = Long(matter, "Intime");
    const int32_t mark = Long(matter, "Mark");
    const std::string stored_ext = platform::LCase(Text(matter, "Ext"));
    static constexpr const char* kFolders[] = {"image", "ring", "video", "soft"};
    if (category < 1 || category > 4) return {};
    const std::string folder = kFolders[category - 1];
    const std::string day = shared::FormatDate(shared::StampToDate(intime), "YYYYMMDD");
    // Every file of an item is named by its mark under its category and day: no part of the
    // request's path decides where a file is read.
    const auto path_of = [&](std::string_view name) {
        return kernel.MapPath("images/" + folder + "/" + day + "/" + std::string(name));
    };
    std::string stored = path_of(Hex(mark) + "." + stored_ext);
    const std::string ext = !request.ext.empty() ? request.ext
                            : category == 1      ? HandsetPictureType(request.accept, stored_ext)
                                                 : stored_ext;

    if (category != 1) {
        if (ext == stored_ext) return stored;
        if (ext == "jad" && stored_ext == "jar") return path_of(Hex(mark) + ".jad");
        return {};
    }
    if (ext != stored_ext && !IsPictureType(ext)) return {};
    const bool own_size =
        (request.width == Long(matter, "Width") && request.height == Long(matter, "Height")) ||
        (request.width == 0 && request.height == 0);
    if (!own_size && !IsOfferedSize(kernel, request.width, request.height)) return {};
    if (own_size && ext == stored_ext) return stored;

    // "_" is no hexadecimal digit, so a derived name never equals another item's file.
    std::string derived = own_size ? path_of(Hex(mark) + "_d." + ext)
                                   : path_of(Hex(mark) + "_" + std::to_string(request.width) + "x" +
                                             std::to_string(request.height) + "." + ext);
    if (shared::FileExists(derived)) return derived;
    if (!shared::FileExists(stored)) return {};
    // The picture is made whole under a temporary name and only then given its own: a request
    // at the same moment finds either no file or the finished one, and a stop in between leaves
    // only a temporary file, which the next start removes.
    const std::string temp = platform::fs::TempPathFor(derived);
    bool made = false;
    if (ext == stored_ext) {
        const std::optional<std::string> bytes = platform::fs::ReadFile(stored);
        made = bytes && platform::fs::WriteFileAtomic(temp, *bytes);
    } else {
        made = platform::image::Convert(stored, temp);
    }
    if (made && !own_size) {
        made = shared::ResizeImage(temp, static_cast<int16_t>(request.width),
                                   static_cast<int16_t>(request.height));
    }
    if (!made || !platform::fs::Rename(temp, derived)) {
        (void)platform::fs::RemoveFile(temp);
        return {};
    }
    return derived;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

}  // namespace

void View(platform::ScriptingContext& context) {
    platform::Response& response = *context.Response();
    auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    if (!kernel)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象");

    const std::optional<MediaRequest> request = ReadRequest(context);
    const std::shared_ptr<runtime::ITable> content =
        request ? ShownContent(*kernel, request->content_id) : nullptr;
    if (!request || !request->mark || (request->kind != 0 && request->kind != 1) || !content ||
        !BelongsTo(*content, *request->mark)) {
        NotFound(response);
        return;
    }
    const std::shared_ptr<runtime::ITable> matter = kernel->Table("ZAVIO_MATTER");
    if (!matter->Exec("*", "Mark=" + std::to_string(*request->mark)) ||
        Long(*matter, "Hidden") == 1 || !IsApproved(*kernel, *matter)) {
        NotFound(response);
        return;
    }
    const std::string path = ResolveFile(*kernel, *matter, *request);
    const std::optional<std::string> bytes = path.empty() ? std::nullopt : ReadFile(path);
    if (!bytes) {
        NotFound(response);
        return;
    }
    if (request->kind == 1) {
        kernel->Execute("UPDATE ZAVIO_MATTER SET Download=Download+1 WHERE SeqId=" +
                            std::to_string(Long(*matter, "SeqId")),
                        nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    }
    CountMediaHit(context, *kernel, *matter, request->kind);
    const std::string ext = platform::LCase(shared::GetFileExt(path));
    response.SetContentType(std::string(ContentTypeOf(path)));
    // The file may be a member's upload: a browser must not take it for a page by its bytes.
    response.AddHeader("X-Content-Type-Options", "nosniff");
    if (request->kind == 1) {
        const std::string name = shared::GetFileBaseName(Text(*matter, "Title"));
        response.AddHeader(
            "Content-Disposition",
            "attachment; filename*=UTF-8''" +
                platform::PercentEncode((name.empty() ? Hex(*request->mark) : name) + "." + ext));
    }
    response.BinaryWrite(*bytes);
}

}  // namespace zv::server::pages
