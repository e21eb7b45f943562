// XML documents over libxml2. A Document is free-threaded: it may be shared through the
// Application store and used by many pages at once, so every call takes its reader/writer lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zv/platform/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::platform::xml {

class ZV_PLATFORM_API Document : public Object {
public:
    Document();
    ~Document() override;

    // Parses the file, replacing the content; false (with the parse error set) when the file is
    // missing or not well-formed, and the document is then empty.
    bool Load(const std::string& path);
    // Parses the text (UTF-8, whatever encoding its declaration names).
    bool LoadXml(std::string_view text);
    // 0 after a successful load; otherwise non-zero with a reason.
    int32_t ParseErrorCode() const;
    std::string ParseErrorReason() const;

    // Makes the document a declaration with the version and encoding and an empty root element.
    void Reset(std::string_view root_name, std::string_view encoding);

    bool HasRoot() const;

    // Text of the root's first child element of that name; nullopt when there is none.
    std::optional<std::string> ChildText(std::string_view name) const;
    // Sets the text of that child element of the root, appending the element as the last child
    // when missing. A name that is no valid element name raises a ComError.
    void SetChildText(std::string_view name, std::string_view text);

    // The serialised document as the old DOM gave it: declaration, no added white space.
    std::string Xml() const;
    // Writes the serialised document in the encoding its declaration names (characters the
    // encoding lacks as character references), replacing the file atomically; false on failure.
    bool Save(const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv::platform::xml
