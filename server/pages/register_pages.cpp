// The site's own pages by name. Each page is a short function in this folder, registered here.
#include <cstddef>

#include "page_cache.hpp"
#include "pages.hpp"
#include "zv/server/page_host.hpp"

namespace zv::server {

namespace {

// The most of a body each satellite's request reader takes (its Parse limit); it answers a larger
// one with its own message, so the server reads no more than this for it.
constexpr std::size_t kMessageBody = 5120;
constexpr std::size_t kOrderBody = 1024;
constexpr std::size_t kPublishBody = 5242880;
// Creating and editing a section reads its form with its icon and logo up to 1 MiB.
constexpr std::size_t kStapleBody = 1048576;
// A new content with its attachment (the add handler reads at most this much).
constexpr std::size_t kContentBody = 10485760;
// A media import with its uploaded files (the import reads at most this much; the edit window
// of an item 1 MiB).
constexpr std::size_t kMatterBody = 10485760;
// A save of the site settings (with the site's pictures) reads up to 1 MiB.
constexpr std::size_t kSettingsBody = 1048576;

}  // namespace

void RegisterSitePages(PageTable& table) {
    table.Add("index.asp", pages::Index, 0, pages::ServeKeptHit);
    table.Add("staple.asp", pages::Staple, 0, pages::ServeKeptHit);
    table.Add("content.asp", pages::Content, 0, pages::ServeKeptHit);
    table.Add("view.asp", pages::View);
    table.Add("log.asp", pages::Log);
    table.Add("msgbox.asp", pages::Msgbox, kMessageBody);
    table.Add("trade.asp", pages::Trade, kOrderBody);
    table.Add("upload.asp", pages::Upload, kPublishBody);
    table.Add("ads.asp", pages::Ads);
    table.Add("admin_login.asp", pages::AdminLogin);
    table.Add("admin_logout.asp", pages::AdminLogout);
    table.Add("admin.asp", pages::Admin);
    table.Add("admin_base.asp", pages::AdminBase, kSettingsBody);
    table.Add("admin_manager.asp", pages::AdminManager);
    table.Add("admin_record.asp", pages::AdminRecord);
    table.Add("admin_staple.asp", pages::AdminStaple, kStapleBody);
    table.Add("admin_content.asp", pages::AdminContent, kContentBody);
    table.Add("admin_matter.asp", pages::AdminMatter, kMatterBody);
    table.Add("admin_templet.asp", pages::AdminTemplet);
    table.Add("admin_user.asp", pages::AdminUser);
    table.Add("admin_ads.asp", pages::AdminAds);
    table.Add("admin_trade.asp", pages::AdminTrade);
    table.Add("admin_coop.asp", pages::AdminCoop);
    table.Add("admin_ua.asp", pages::AdminUa);
    table.Add("coop/index.asp", pages::CoopIndex);
    table.Add("coop/staple.asp", pages::CoopStaples);
    table.Add("register.asp", pages::Register, pages::kMemberFormLimit);
    table.Add("login.asp", pages::Login, pages::kMemberFormLimit);
    table.Add("logout.asp", pages::Logout);
    table.Add("console.asp", pages::Console);
    table.Add("marker.asp", pages::Marker);
}

}  // namespace zv::server
