// The page-template registry as the console changes it: the shared document in "Zavio.Templet",
// its file config/templet.xml and the body files templet/<file>.tpl.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zv::platform::xml {
class Document;
class Element;
}  // namespace zv::platform::xml

namespace zv::admin::templet {

// Held by every change from its lookup to the save of the file, so that two administrators
// saving at once never both create one name or both draw one file id.
std::mutex& ChangeLock();

// The shared registry document, or the "object required" error when the site placed none.
std::shared_ptr<platform::xml::Document> Registry();

// The first "templet" child of the root whose name equals the given one exactly.
std::shared_ptr<platform::xml::Element> Find(const platform::xml::Document& registry,
                                             std::string_view name);

// The site path of a body file.
std::string BodyPath(std::string_view file);

// The first character of the text that GB2312 (code page 936) cannot hold, as UTF-8; nullopt
// when every character can be stored.
std::optional<std::string> FirstUnstorable(std::string_view text);

// A change of the registry, given the document it is applied to and that document's root.
using Change = std::function<void(platform::xml::Document&, platform::xml::Element&)>;

// Applies the change to a copy of the registry and writes the copy to config/templet.xml (a new
// file renamed over the old one); false when the file could not be written. The shared document
// is left as it was: Apply makes the change there once every step of it has succeeded.
bool SaveChanged(const platform::xml::Document& registry, const Change& change);
void Apply(platform::xml::Document& registry, const Change& change);

// Writes the shared document as it stands to config/templet.xml again (after a later step of a
// change failed); false when that fails too.
bool Rewrite(const platform::xml::Document& registry);

}  // namespace zv::admin::templet
