// The MIME types of the site's file extensions, config/mime.xml: under a root element whose name
// is not read, one child element "mime_<ext>" per extension with the type as its text.
#pragma once

#include <string>
#include <string_view>

#include "zv/platform/xml.hpp"

namespace zv::admin {

// True for an extension made only of ASCII letters and digits, the only ones the table and the
// site's files take (anything else could change what a name or a path means).
bool IsPlainExtension(std::string_view ext) noexcept;

class MimeTable {
public:
    // Reads the file; a missing one, or one that does not parse, is an empty table.
    void Load(const std::string& path);
    // The type of the extension, "" when it has no entry or is no plain extension.
    std::string Type(std::string_view ext) const;
    // Sets the extension's type, adding its entry at the end when missing; false, and nothing
    // changed, for an extension that is not plain.
    bool SetType(std::string_view ext, std::string_view type);
    bool Changed() const noexcept { return changed_; }
    // Writes the table when it changed, replacing the file whole; a file there that does not
    // parse is kept aside first. False when the file could not be written.
    bool Save();

private:
    std::string path_;
    platform::xml::Document doc_;
    bool changed_ = false;
};

}  // namespace zv::admin
