// The MIME table of config/mime.xml.
#include "shell/mime_table.hpp"

#include "zv/shared/file.hpp"

namespace zv::admin {

namespace {

// The entry's element name. Plain extensions only, so the name is always a valid element name,
// and it is looked up as a child by that exact name, never as a path expression.
std::string EntryName(std::string_view ext) { return "mime_" + std::string(ext); }

}  // namespace

bool IsPlainExtension(std::string_view ext) noexcept {
    if (ext.empty()) return false;
    for (const char c : ext) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) return false;
    }
    return true;
}

void MimeTable::Load(const std::string& path) {
    path_ = path;
    changed_ = false;
    if (!doc_.Load(path) || !doc_.HasRoot()) doc_.Reset("mime", "utf-8");
}

std::string MimeTable::Type(std::string_view ext) const {
    if (!IsPlainExtension(ext)) return {};
    return doc_.ChildText(EntryName(ext)).value_or(std::string());
}

bool MimeTable::SetType(std::string_view ext, std::string_view type) {
    if (!IsPlainExtension(ext)) return false;
    doc_.SetChildText(EntryName(ext), type);
    changed_ = true;
    return true;
}

bool MimeTable::Save() {
    if (!changed_) return true;
    shared::KeepUnparsableXml(path_, "MIME table");
    if (!doc_.Save(path_)) return false;
    changed_ = false;
    return true;
}

}  // namespace zv::admin
