// The front site's image procedures and ICore's choice of the handset's version of an image:
// derived pictures are made beside their source on first need and found by name afterwards.
#include "zv/front/images.hpp"

#include <cstdio>
#include <exception>
#include <optional>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/image.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/matter.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

std::string GetMatterVariantURL(int16_t category, int32_t intime, int32_t mark,
                                std::string_view letter, std::string_view ext) {
    char name[16];
    std::snprintf(name, sizeof name, "%X", static_cast<unsigned>(static_cast<uint32_t>(mark)));
    std::string url = "images/$(Folder)/$(Time)/$(Name)$(Mark).$(Ext)";
    url = platform::Replace(url, "$(Folder)", shared::GetMatterFolder(category));
    url = platform::Replace(url, "$(Time)",
                            shared::FormatDate(shared::StampToDate(intime), "YYYYMMDD"));
    url = platform::Replace(url, "$(Name)", name);
    url = platform::Replace(url, "$(Mark)", letter);
    url = platform::Replace(url, "$(Ext)", platform::LCase(ext));
    return Kernel().PathName(url);
}

bool ConvertImage(const std::string& source, const std::string& target) noexcept {
    try {
        if (!shared::FileExists(source)) return false;
        const std::string s = platform::LCase(shared::GetFileExt(source));
        const std::string t = platform::LCase(shared::GetFileExt(target));
        if (s != t) return platform::image::Convert(source, target);
        const std::optional<std::string> bytes = platform::fs::ReadFile(source);
        return bytes && platform::fs::WriteFileAtomic(target, *bytes);
    } catch (const std::exception& e) {
        platform::LogWarning("image conversion of " + source + " failed: " + e.what());
        return false;
    }
}

bool IsDigitCode(int32_t code) noexcept { return code >= 48 && code <= 57; }

bool IsLetterCode(int32_t code) noexcept {
    return (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
}

bool IsLetterOrDigitCode(int32_t code) noexcept { return IsDigitCode(code) || IsLetterCode(code); }

bool IsDigits(std::string_view text) noexcept {
    if (text.empty()) return false;
    // A byte of a multi-byte character is never an ASCII digit, so bytes serve as well as codes.
    for (char c : text) {
        if (!IsDigitCode(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string ICore::GetHandsetImagePath(std::string_view address) {
    // The file is named by the path; a query or fragment stays with the address as it came.
    const std::size_t cut = address.find_first_of("?#");
    const std::string path(address.substr(0, cut));
    const std::string_view suffix =
        cut == std::string_view::npos ? std::string_view() : address.substr(cut);

    const std::string e = platform::LCase(shared::GetFileExt(path));
    const std::string w = getImageExt(e);
    if (e.empty() || e == w ||
        !shared::InList(shared::ToStr(Kernel().Config("AllowImage")), e, false)) {
        return std::string(address);
    }
    const std::string derived = path.substr(0, path.size() - e.size()) + w;
    try {
        const std::string target = Kernel().MapPath(derived);
        if (shared::FileExists(target) || ConvertImage(Kernel().MapPath(path), target)) {
            return derived + std::string(suffix);
        }
    } catch (const std::exception& e2) {
        // An address the site root cannot hold (outside it, or with a drive letter) stays as it is.
        platform::LogWarning("no handset image for " + path + ": " + e2.what());
    }
    return std::string(address);
}

}  // namespace zv::front
