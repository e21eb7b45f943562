// The helpers the satellite pages share.
#include "satellite.hpp"

#include <algorithm>
#include <optional>

#include "module_state.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front::satellite {

// Guards the pages' access to their core, writes the links they share and reads their request
// through the host. CoreOf throws when the core or its XML parser is missing; LinkLine and
// ShowRegisterPrompt dereference that parser unchecked, so a page calls CoreOf first. Form values
// come from a reader made by CreateReader, while query values and the request method are read
// straight from the host.
ICore& CoreOf(const std::shared_ptr<ICore>& core) {
    if (!core || !core->XMLParser()) {
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Core", "ZVFront");
    }
    return *core;
}

void LinkLine(ICore& core, std::string_view href, std::string_view title, std::string_view image) {
    core.XMLParser()->Println(
        platform::Variant(core.CreateA(href, title, platform::Variant(image))));
}

void ShowRegisterPrompt(ICore& core, std::string_view line) {
    markup::IXML& tree = *core.XMLParser();
    // Set before the two links are built and emptied after them, so links the page makes later do
    // not carry the return address.
    core.SetQuery("Referer", platform::Variant(core.Referer()));
    tree.Println(platform::Variant(line));
    tree.Printf(platform::Variant("还没有注册？"));
    LinkLine(core, "register.asp", "点此注册");
    tree.Printf(platform::Variant("已经注册了？"));
    LinkLine(core, "login.asp", "点此登录");
    core.SetQuery("Referer", platform::Variant());
}

std::shared_ptr<markup::IIO> CreateReader() {
    auto reader = shared::Srv().CreateObjectAs<markup::IIO>("ZVMarkup.IIO");
    if (!reader)
        throw platform::ComError(platform::err::kCannotCreateObject, "ActiveX 部件不能创建对象",
                                 "ZVFront");
    return reader;
}

std::string TypedField(markup::IIO& reader, std::string_view name) {
    // A value of blanks alone becomes empty here, which lets callers test for a missing field with
    // empty().
    return platform::Trim(reader.Form(name, markup::IIO::kUtf8));
}

int32_t QueryNumber(std::string_view key) { return shared::RequestLong(QueryText(key)); }

std::string QueryText(std::string_view key) { return shared::Req().QueryString().Get(key); }

bool IsPost() { return shared::Req().ServerVariables("REQUEST_METHOD") == "POST"; }

}  // namespace zv::front::satellite
