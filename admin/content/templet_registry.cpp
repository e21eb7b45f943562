// The page-template registry's lookups and its saves.
#include "content/templet_registry.hpp"

#include "shell/env.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::admin::templet {

namespace xml = platform::xml;

namespace {

// Finds templates in the shared registry document and writes changes of it to its file. A change
// is tried on a copy and saved first with SaveChanged, and only then made in the shared document
// with Apply; Rewrite puts the shared state back into the file when a later step fails. Callers
// hold ChangeLock over the whole sequence.
constexpr std::string_view kRegistryFile = "config/templet.xml";

}  // namespace

std::mutex& ChangeLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<xml::Document> Registry() {
    const platform::Variant entry = shared::GetAppCache("Zavio.Templet");
    auto registry = entry.ObjectAs<xml::Document>();
    // A document without a root is refused here, so SaveChanged and Apply can use the root without
    // a test.
    if (!registry || !registry->HasRoot())
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Zavio.Templet");
    return registry;
}

std::shared_ptr<xml::Element> Find(const xml::Document& registry, std::string_view name) {
    const auto root = registry.DocumentElement();
    if (!root) return nullptr;
    for (const auto& node : root->ChildNodes()) {
        auto element = std::dynamic_pointer_cast<xml::Element>(node);
        // An entry without a name attribute matches no name, not even an empty one.
        if (element && element->Name() == "templet" && element->Attribute("name") == name)
            return element;
    }
    return nullptr;
}

std::string BodyPath(std::string_view file) {
    return Kernel().MapPath("templet/" + std::string(file) + ".tpl");
}

std::optional<std::string> FirstUnstorable(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t cp = platform::NextCodePoint(text, at);
        // NextCodePoint has moved at past the character, so start to at are exactly its bytes.
        if (!platform::Encodable(cp, platform::kCodePageGb))
            return std::string(text.substr(start, at - start));
    }
    return std::nullopt;
}

bool SaveChanged(const xml::Document& registry, const Change& change) {
    xml::Document copy;
    if (!copy.LoadXml(registry.Xml()) || !copy.HasRoot()) return false;
    // The same change runs later on the shared document, so it must find its nodes in the document
    // it is given and not keep pointers into another.
    change(copy, *copy.DocumentElement());
    return copy.Save(Kernel().MapPath(kRegistryFile));
}

void Apply(xml::Document& registry, const Change& change) {
    change(registry, *registry.DocumentElement());
}

bool Rewrite(const xml::Document& registry) {
    return registry.Save(Kernel().MapPath(kRegistryFile));
}

}  // namespace zv::admin::templet
