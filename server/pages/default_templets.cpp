// The site's own page templates.
#include "default_templets.hpp"

namespace zv::server::pages {

namespace {

// The visitor's entry links (guests: register and login; members: their own page, their mailbox
// and the way out), the themes with their first sections, the newest contents, an advertisement.
constexpr std::string_view kHomeBody =
    R"tpl(@SiteName()
@ExportUserEntry("注册&&register.asp||登录&&login.asp", "会员中心&&console.asp||我的信箱&&msgbox.asp||退出&&logout.asp", " | ")
@Println("")
@ExportThemes("1", "", "", "【", "】", "6", " | ", "")
@SetAlign("left")
最新内容
@ExportContentX("0", "5", "x", "1", "", "", "", "", "24")
@ExportAds("0")
)tpl";

// A theme or section: its logo or title and description, its sub-sections, its contents with the
// pager, the links back.
constexpr std::string_view kSectionBody =
    R"tpl(@SiteName()
@SetAlign("center")
@ExportStapleLogoOrTitle("", "")
@SetAlign("left")
@ExportStapleContent("", "")
@Println("")
@ExportStaples(" | ")
@Println("")
@ExportContents("0", "", "($(Hit))", "1", "", "24")
@SetAlign("left")
@ExportBackStaple("1", "返回$(StapleName)")
@Println("")
@ExportBackTheme("1", "返回$(ThemeName)")
@Println("")
@ExportBackHome("1", "返回$(SiteName)")
)tpl";

// A content: its title with its media item, its body page by page, its publisher, the links back.
constexpr std::string_view kContentBody =
    R"tpl(@SiteName()
@SetAlign("center")
@ExportContentTitle("", "")
@ExportContent()
@Println("")
@ExportContentOwner()
@SetAlign("left")
@ExportBackStaple("1", "返回$(StapleName)")
@Println("")
@ExportBackTheme("1", "返回$(ThemeName)")
@Println("")
@ExportBackHome("1", "返回$(SiteName)")
)tpl";

constexpr DefaultTemplet kDefaults[] = {
    {TempletType::kHome, "默认首页模版", kHomeBody},
    {TempletType::kTheme, "默认主题模版", kSectionBody},
    {TempletType::kSection, "默认栏目模版", kSectionBody},
    {TempletType::kContent, "默认内容模版", kContentBody},
};

}  // namespace

std::span<const DefaultTemplet> DefaultTemplets() { return kDefaults; }

std::string_view DefaultBody(TempletType type) {
    for (const DefaultTemplet& t : kDefaults) {
        if (t.type == type) return t.body;
    }
    return kHomeBody;
}

}  // namespace zv::server::pages
