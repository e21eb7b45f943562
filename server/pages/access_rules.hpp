// The site's access rules for its front visitors, as the console's settings page keeps them:
// "IPRule" ("1": every address but those of "IPRule0", "2": none but those of "IPRule1", anything
// else: no rule), and "UARule", the handsets refused by a part of their user agent.
#pragma once

#include <string_view>

#include "zv/platform/host.hpp"

namespace zv::front {
class ICore;
}
namespace zv::runtime {
class IRuntime;
}

namespace zv::server::pages {

// True when an entry of the "|"-list names the IPv4 address: four parts separated by ".", each
// equal to the address's part, or "*" in the third or fourth part for any value there.
bool ListNamesAddress(std::string_view list, std::string_view address);
// True when the user agent contains an identifier of the "|"-list, letter case aside.
bool ListNamesHandset(std::string_view list, std::string_view user_agent);

// True when the settings set a rule, so that the visitor's address or handset decides.
bool AccessRulesSet(const runtime::IRuntime& kernel);

// Run right after ICore.Initialize: when the rules refuse the visitor, the page ends here with
// 403 and one line in the handset's markup.
void RefuseExcludedVisitor(platform::ScriptingContext& context, runtime::IRuntime& kernel,
                           front::ICore& core);

}  // namespace zv::server::pages
