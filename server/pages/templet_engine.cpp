// The site's template engine: parsing bodies, choosing a page's template, running it.
#include "templet_engine.hpp"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

using platform::Variant;
using Args = std::vector<std::string>;

// Turns template bodies into lists of text and ready calls, and picks the body that a page runs.
// TempletFor reads the registry from the application store, settles on a body file and gets it
// parsed through BodyOf, or falls back to BuiltIn. Parsing happens once, in the CompiledTemplet
// constructor, where ParseLine resolves each call against kOperations, so Run only walks the
// finished lines. Parsed bodies and registry choices are kept in thread-local maps, and the bodies
// are handed out as shared pointers to const.
constexpr unsigned Bit(PageKind kind) { return 1U << static_cast<unsigned>(kind); }
// PageKind counts from 0, so its bits are 1, 2 and 4: this mask is 7, and the section-or-content
// mask below is 6.
constexpr unsigned kAnyPage =
    Bit(PageKind::kHome) | Bit(PageKind::kSection) | Bit(PageKind::kContent);
// What needs the page's section, or its content.
constexpr unsigned kStaplePages = Bit(PageKind::kSection) | Bit(PageKind::kContent);
constexpr unsigned kSectionPage = Bit(PageKind::kSection);
constexpr unsigned kContentPage = Bit(PageKind::kContent);

// The run functions index their arguments without a check, so arity must cover the highest index
// used. ParseLine makes the vector exactly that long.
struct Operation {
    std::string_view name;
    std::size_t arity;
    unsigned pages;
    void (*run)(front::ICore& core, const Args& a);
};

markup::IXML& Tree(front::ICore& core) { return *core.XMLParser(); }

// Every operation a body can call. Nothing else is ever run for a body.
constexpr Operation kOperations[] = {
    {"SiteName", 0, kAnyPage,
     [](front::ICore& core, const Args&) {
         // Whatever alignment an earlier @SetAlign line chose, this operation ends with "left".
         Tree(core).SetAlign("center");
         Tree(core).Println(Variant(core.getVariables("$(SiteName)")));
         Tree(core).SetAlign("left");
     }},
    {"SetAlign", 1, kAnyPage, [](front::ICore& core, const Args& a) { Tree(core).SetAlign(a[0]); }},
    {"Println", 1, kAnyPage,
     [](front::ICore& core, const Args& a) { Tree(core).Println(Variant(a[0])); }},
    {"ExportText", 1, kAnyPage, [](front::ICore& core, const Args& a) { core.ExportText(a[0]); }},
    {"ExportImage", 3, kAnyPage,
     [](front::ICore& core, const Args& a) { core.ExportImage(a[0], a[1], a[2]); }},
    {"ExportLink", 2, kAnyPage,
     [](front::ICore& core, const Args& a) { core.ExportLink(a[0], a[1]); }},
    {"ExportUserEntry", 3, kAnyPage,
     [](front::ICore& core, const Args& a) { core.ExportUserEntry(a[0], a[1], a[2]); }},
    {"ExportThemes", 8, kAnyPage,
     [](front::ICore& core, const Args& a) {
         core.ExportThemes(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
     }},
    {"ExportTheme", 8, kAnyPage,
     [](front::ICore& core, const Args& a) {
         core.ExportTheme(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
     }},
    {"ExportContentX", 9, kAnyPage,
     [](front::ICore& core, const Args& a) {
         core.ExportContentX(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
     }},
    {"ExportAds", 1, kAnyPage, [](front::ICore& core, const Args& a) { core.ExportAds(a[0]); }},
    {"ExportBackHome", 2, kAnyPage,
     [](front::ICore& core, const Args& a) { core.ExportBackHome(a[0], a[1]); }},
    {"ExportStapleLogoOrTitle", 2, kStaplePages,
     [](front::ICore& core, const Args& a) { core.ExportStapleLogoOrTitle(a[0], a[1]); }},
    {"ExportStapleLogo", 0, kStaplePages,
     [](front::ICore& core, const Args&) { core.ExportStapleLogo(); }},
    {"ExportStapleTitle", 2, kStaplePages,
     [](front::ICore& core, const Args& a) { core.ExportStapleTitle(a[0], a[1]); }},
    {"ExportStapleContent", 2, kStaplePages,
     [](front::ICore& core, const Args& a) { core.ExportStapleContent(a[0], a[1]); }},
    {"ExportStaples", 1, kStaplePages,
     [](front::ICore& core, const Args& a) { core.ExportStaples(a[0]); }},
    {"ExportBackStaple", 2, kStaplePages,
     [](front::ICore& core, const Args& a) { core.ExportBackStaple(a[0], a[1]); }},
    {"ExportBackTheme", 2, kStaplePages,
     [](front::ICore& core, const Args& a) { core.ExportBackTheme(a[0], a[1]); }},
    // The section's list pages are numbered by the list's page; a content page by its own.
    {"ExportContents", 6, kSectionPage,
     [](front::ICore& core, const Args& a) {
         core.ExportContents(a[0], a[1], a[2], a[3], a[4], a[5]);
     }},
    {"ExportContentTitle", 2, kContentPage,
     [](front::ICore& core, const Args& a) { core.ExportContentTitle(a[0], a[1]); }},
    {"ExportContent", 0, kContentPage,
     [](front::ICore& core, const Args&) { core.ExportContent(); }},
    {"ExportContentOwner", 0, kContentPage,
     [](front::ICore& core, const Args&) { core.ExportContentOwner(); }},
    {"ExportMarkerEntry", 1, kContentPage,
     [](front::ICore& core, const Args& a) { core.ExportMarkerEntry(a[0]); }},
};

// An exact, case-sensitive match by linear scan. It runs while a body is parsed, not on each page.
// The result points into the constant table, so it stays valid.
const Operation* FindOperation(std::string_view name) {
    for (const Operation& op : kOperations) {
        if (op.name == name) return &op;
    }
    return nullptr;
}

// Plain ASCII ranges, so the answer does not depend on the locale, and bytes of multi-byte
// characters end a name. A digit may follow but not lead.
bool IsNameChar(char c, bool first) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

void SkipBlanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// The arguments of `Name("a", "b")` from the "(" on; false for anything else.
bool ParseArguments(std::string_view text, std::size_t at, Args& args) {
    // On false, args may already hold the arguments read before the error, so the caller must drop
    // it.
    if (at >= text.size() || text[at] != '(') return false;
    ++at;
    SkipBlanks(text, at);
    // The empty list needs its own branch because the loop insists on an opening quote. So ()
    // gives no arguments, ("") gives one empty argument, and ("a",) is rejected.
    if (at < text.size() && text[at] == ')') {
        ++at;
    } else {
        for (;;) {
            SkipBlanks(text, at);
            if (at >= text.size() || text[at] != '"') return false;
            ++at;
            std::string arg;
            for (;;) {
                // An argument cannot run past the end of its line: a missing closing quote rejects
                // the call.
                if (at >= text.size()) return false;
                // A quote closes the argument unless another follows at once. In "a""b" the pair
                // in the middle adds one quote and moves on by two, giving a"b. Commas and
                // parentheses in here are ordinary text.
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        arg.push_back('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                arg.push_back(text[at++]);
            }
            args.push_back(std::move(arg));
            SkipBlanks(text, at);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == ')') {
                ++at;
                break;
            }
            return false;
        }
    }
    SkipBlanks(text, at);
    // Only blanks may follow the closing parenthesis; @ExportContent() x is rejected as a whole.
    return at == text.size();
}

}  // namespace

// One line of a body: a call with its arguments (padded to the operation's count), a text line,
// or nothing (a call that does nothing).
struct TempletLine {
    // A line with is_text false and run null is one that does nothing; Run passes over it.
    void (*run)(front::ICore& core, const Args& a) = nullptr;
    unsigned pages = 0;
    Args args;
    std::string text;
    bool is_text = false;
};

namespace {

TempletLine ParseLine(std::string_view line) {
    TempletLine out;
    // Only the very first character marks a call, so an indented @Name is printed as text. An
    // empty line is text too and keeps its place in the page.
    if (line.empty() || line[0] != '@') {
        out.is_text = true;
        out.text = std::string(line);
        return out;
    }
    if (line.size() > 1 && line[1] == '@') {
        out.is_text = true;
        out.text = std::string(line.substr(1));
        return out;
    }
    std::size_t at = 1;
    while (at < line.size() && IsNameChar(line[at], at == 1)) ++at;
    // For @ExportAds("top") the scan stops at index 10, the parenthesis, so the name is the 9
    // characters from index 1.
    const Operation* op = FindOperation(line.substr(1, at - 1));
    SkipBlanks(line, at);
    Args args;
    // op must be tested first, since the last test reads its arity. Returning out untouched gives
    // the line that does nothing.
    if (!op || !ParseArguments(line, at, args) || args.size() > op->arity) return out;
    // @ExportLink("a") becomes {"a", ""}, so that a[1] exists when the operation runs.
    args.resize(op->arity);
    out.run = op->run;
    out.pages = op->pages;
    out.args = std::move(args);
    return out;
}

}  // namespace

CompiledTemplet::CompiledTemplet(std::string_view body) {
    std::size_t start = 0;
    // A final line break adds no empty line: for "a\n" start becomes 2, the size, and the loop
    // ends with one line. An empty body gives no lines.
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(start, end - start);
        // Bodies typed into a browser's text box come with CR LF line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.push_back(ParseLine(line));
        start = end + 1;
    }
}

// Defined here because the header only declares TempletLine, and destroying the vector needs the
// complete type.
CompiledTemplet::~CompiledTemplet() = default;

void CompiledTemplet::Run(front::ICore& core, PageKind kind) const {
    for (const TempletLine& line : lines_) {
        if (line.is_text) {
            // The site's values now, the visitor's at the page's end.
            Tree(core).Println(Variant(core.getVariables(line.text)));
        } else if (line.run && (line.pages & Bit(kind)) != 0) {
            // The page kind is tested here and not while parsing, because a parsed body does not
            // record which kind of page it will serve.
            line.run(core, line.args);
        }
    }
}

namespace {

std::shared_ptr<const CompiledTemplet> BuiltIn(TempletType type) {
    // Built on first use, under the language's guarantee that one thread initialises a local
    // static while others wait. The order must follow the numbers of TempletType, which the lookup
    // below takes to start at 1.
    static const std::array<std::shared_ptr<const CompiledTemplet>, 4> kBuiltIn = {
        std::make_shared<const CompiledTemplet>(DefaultBody(TempletType::kHome)),
        std::make_shared<const CompiledTemplet>(DefaultBody(TempletType::kTheme)),
        std::make_shared<const CompiledTemplet>(DefaultBody(TempletType::kSection)),
        std::make_shared<const CompiledTemplet>(DefaultBody(TempletType::kContent)),
    };
    // A type outside the array, including 0, which wraps round to a huge index, makes at() throw.
    return kBuiltIn.at(static_cast<std::size_t>(type) - 1);
}

// The parsed body of the file; null when there is no such file. Each page worker keeps the
// bodies it parsed, so that pages share no lock to find theirs.
std::shared_ptr<const CompiledTemplet> BodyOf(const std::string& path) {
    struct Parsed {
        platform::fs::FileVersion version;
        std::shared_ptr<const CompiledTemplet> compiled;
    };
    thread_local std::unordered_map<std::string, Parsed> bodies;
    // The version is taken before the text is read. If the file changes in between, the older
    // version is stored with the text, and the next call sees a difference and reads again.
    const std::optional<platform::fs::FileVersion> version = platform::fs::VersionOf(path);
    if (!version || !version->regular_file) return nullptr;
    if (const auto found = bodies.find(path);
        found != bodies.end() && found->second.version.Same(*version))
        return found->second.compiled;
    auto compiled = std::make_shared<const CompiledTemplet>(shared::ReadTextFile(path, "gb2312"));
    // A file written within the last second may change again unseen: it is read again until it
    // has stood still that long.
    if (version->settled) {
        // A full map is emptied whole instead of tracking which entry is oldest. Pages still
        // running a body hold their own shared pointer to it.
        if (bodies.size() >= 256) bodies.clear();
        bodies.insert_or_assign(path, Parsed{*version, compiled});
    }
    return compiled;
}

}  // namespace

std::shared_ptr<const CompiledTemplet> TempletFor(platform::ScriptingContext& context,
                                                  const runtime::IRuntime& kernel,
                                                  std::string_view chosen, TempletType type) {
    const Variant entry = context.Application()->Get(shared::GetAppCacheKey("Zavio.Templet"));
    const auto registry = entry.ObjectAs<platform::xml::Document>();
    if (!registry) return BuiltIn(type);
    // The registry's choice for a name and type, as of the registry's last edit: each page
    // worker keeps the choices it made.
    struct Choice {
        std::shared_ptr<platform::xml::Document> registry;  // kept alive, so never another's
        uint64_t edits = 0;
        bool has_root = false;
        std::string named;
        std::string typed;
    };
    thread_local std::unordered_map<std::string, Choice> choices;
    // The type number and colon come first, so the same name asked for under two types gets two
    // entries, such as 1:blue and 2:blue.
    std::string key = std::to_string(static_cast<int>(type)) + ":";
    key += chosen;
    // Read before the registry is walked, so an edit counted during the walk leaves an older
    // number in the entry and the next call chooses again.
    const uint64_t edits = registry->EditCount();
    auto found = choices.find(key);
    if (found == choices.end() || found->second.registry != registry ||
        found->second.edits != edits) {
        Choice choice{registry, edits, false, {}, {}};
        if (const auto root = registry->DocumentElement()) {
            choice.has_root = true;
            for (const auto& node : root->ChildNodes()) {
                const auto element = std::dynamic_pointer_cast<platform::xml::Element>(node);
                if (!element || element->Name() != "templet") continue;
                const std::string file = element->Attribute("file").value_or("");
                // The first match with a non-empty file wins; a match without a file leaves the
                // field empty for a later entry. An empty chosen name matches nothing.
                if (choice.named.empty() && !chosen.empty() && element->Attribute("name") == chosen)
                    choice.named = file;
                if (choice.typed.empty() &&
                    shared::ToInt(Variant(element->Attribute("type").value_or(""))) ==
                        static_cast<int>(type))
                    choice.typed = file;
            }
        }
        // Clearing invalidates found, which is therefore set again from the insertion.
        if (choices.size() >= 256) choices.clear();
        found = choices.insert_or_assign(std::move(key), std::move(choice)).first;
    }
    const Choice& choice = found->second;
    if (!choice.has_root) return BuiltIn(type);
    // The named entry goes first, then the typed one. An empty or malformed id is skipped, so no
    // slash or dot from the registry gets into the path.
    for (const std::string& file : {choice.named, choice.typed}) {
        // A file id is 32 hexadecimal digits; anything else names no file of templet/.
        if (file.size() != 32 || file.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        // A null body means the file is gone, and the next candidate gets its turn.
        if (auto body = BodyOf(kernel.MapPath("templet/" + file + ".tpl"))) return body;
    }
    return BuiltIn(type);
}

}  // namespace zv::server::pages
