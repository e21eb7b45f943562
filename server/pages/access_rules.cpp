// The access rules of the front pages.
#include "access_rules.hpp"

#include <string>

#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

// Calls f on every non-empty entry of the "|"-list, trimmed, until it returns true.
template <class F>
bool AnyEntry(std::string_view list, F&& f) {
    std::size_t start = 0;
    // The test is <= so that the empty piece after a last "|" is still a valid start for substr.
    // With "a| b|" (length 5) start goes 0, 2, 5 and then 6, which ends the loop; the pieces are
    // "a", "b" and an empty one that is skipped.
    while (start <= list.size()) {
        std::size_t bar = list.find('|', start);
        if (bar == std::string_view::npos) bar = list.size();
        const std::string entry = platform::Trim(list.substr(start, bar - start));
        start = bar + 1;
        if (!entry.empty() && f(entry)) return true;
    }
    return false;
}

// The four parts of a dotted address, false when it has another number of parts.
bool SplitDotted(std::string_view text, std::string_view (&parts)[4]) {
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', start);
        // The first three parts must be followed by a dot and the fourth must not: "1.2.3" fails
        // at i = 2, "1.2.3.4.5" at i = 3. The parts themselves are not checked, so they may be
        // empty or no numbers.
        if ((dot == std::string_view::npos) != (i == 3)) return false;
        parts[i] = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // After the fourth part dot is npos and this wraps to 0, which no longer matters because
        // the loop is over.
        start = dot + 1;
    }
    return true;
}

}  // namespace

bool ListNamesAddress(std::string_view list, std::string_view address) {
    std::string_view visitor[4];
    // An address that is not four dotted parts, such as "::1", is on no list: a deny list lets it
    // pass and an allow list refuses it.
    if (!SplitDotted(address, visitor)) return false;
    return AnyEntry(list, [&](const std::string& entry) {
        std::string_view rule[4];
        if (!SplitDotted(entry, rule)) return false;
        for (int i = 0; i < 4; ++i) {
            if (i >= 2 && rule[i] == "*") continue;
            if (rule[i] != visitor[i]) return false;
        }
        return true;
    });
}

bool ListNamesHandset(std::string_view list, std::string_view user_agent) {
    const std::string agent = platform::LCase(user_agent);
    // AnyEntry leaves out empty entries, which matters here because an empty string is found in
    // every user agent and would refuse everyone.
    return AnyEntry(list, [&](const std::string& entry) {
        return agent.find(platform::LCase(entry)) != std::string::npos;
    });
}

bool AccessRulesSet(const runtime::IRuntime& kernel) {
    const std::string rule = platform::Trim(shared::ToStr(kernel.Config("IPRule")));
    // UARule is not trimmed, so one of blanks alone counts as set; it still refuses nobody, since
    // its entries trim to nothing.
    return rule == "1" || rule == "2" || !shared::ToStr(kernel.Config("UARule")).empty();
}

void RefuseExcludedVisitor(platform::ScriptingContext& context, runtime::IRuntime& kernel,
                           front::ICore& core) {
    if (!AccessRulesSet(kernel)) return;
    const std::string rule = platform::Trim(shared::ToStr(kernel.Config("IPRule")));

    std::string_view refusal;
    // The address is judged before the handset, so a visitor who fails both reads the address
    // message. Under rule "2" an empty IPRule1 names nobody and refuses every address.
    if ((rule == "1" && ListNamesAddress(shared::ToStr(kernel.Config("IPRule0")), core.IPAddr())) ||
        (rule == "2" &&
         !ListNamesAddress(shared::ToStr(kernel.Config("IPRule1")), core.IPAddr()))) {
        refusal = "对不起，您所在的IP地址不允许访问本站。";
    } else if (ListNamesHandset(shared::ToStr(kernel.Config("UARule")),
                                context.Request()->ServerVariables("HTTP_USER_AGENT"))) {
        refusal = "对不起，您使用的终端不允许访问本站。";
    } else {
        return;
    }
    // The page tree that Initialize began already has the head and the markup the handset reads.
    markup::IXML& tree = *core.XMLParser();
    tree.SetAlign("left");
    tree.Println(platform::Variant(refusal));
    platform::Response& response = *context.Response();
    response.SetStatus("403 Forbidden");
    tree.SetExport(response);
    // End leaves by an exception that PageHost::Run takes as a normal end, so the tree must be
    // exported before it and the calling page does not go on.
    response.End();
}

}  // namespace zv::server::pages
