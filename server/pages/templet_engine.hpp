// The site's template engine. A template body is line-oriented text that a front page runs in
// place of a built-in layout:
//   @Name("arg", "arg", ...)  one call of an operation of a fixed table (the page parts that ICore
//                             exports and the few tree calls the pages make); arguments are
//                             double-quoted, "" standing for one quote; fewer arguments than the
//                             operation takes are given as "";
//   @@text                    the text line "@text";
//   any other line            a text line of the page: the site's placeholders ("$(SiteName)")
//                             filled at once, the visitor's ("$(UserName)") by the page's end.
// A call of a name the table lacks, of an operation the page kind does not offer, with more
// arguments than it takes or of broken syntax does nothing: a body can never run anything outside
// the table, and never turns a page into an error.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "default_templets.hpp"
#include "zv/platform/host.hpp"

namespace zv::front {
class ICore;
}
namespace zv::runtime {
class IRuntime;
}

namespace zv::server::pages {

// The pages a template lays out; the operations a body may call depend on it.
enum class PageKind { kHome, kSection, kContent };

struct TempletLine;

// A parsed body, shared read-only by every page that uses it.
class CompiledTemplet {
public:
    explicit CompiledTemplet(std::string_view body);
    ~CompiledTemplet();
    CompiledTemplet(const CompiledTemplet&) = delete;
    CompiledTemplet& operator=(const CompiledTemplet&) = delete;

    // Writes the body into the page's tree.
    void Run(front::ICore& core, PageKind kind) const;

private:
    std::vector<TempletLine> lines_;
};

// The template of a page: the one named `chosen` in the registry "Zavio.Templet", else the
// registry's first entry of the default type, else the site's own layout of that type; an entry
// whose body file is missing counts as none. Bodies are read in GB2312 and kept parsed, read
// again only when their file's size or time changes.
std::shared_ptr<const CompiledTemplet> TempletFor(platform::ScriptingContext& context,
                                                  const runtime::IRuntime& kernel,
                                                  std::string_view chosen, TempletType type);

}  // namespace zv::server::pages
