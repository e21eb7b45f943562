// The site's own pages by name. Each page is a short function in this folder, registered here.
#include "pages.hpp"
#include "zv/server/page_host.hpp"

namespace zv::server {

void RegisterSitePages(PageTable& table) {
    table.Add("index.asp", pages::Index);
    table.Add("staple.asp", pages::Staple);
    table.Add("content.asp", pages::Content);
    table.Add("view.asp", pages::View);
    table.Add("msgbox.asp", pages::Msgbox);
    table.Add("trade.asp", pages::Trade);
    table.Add("upload.asp", pages::Upload);
    table.Add("ads.asp", pages::Ads);
    table.Add("register.asp", pages::Register);
    table.Add("login.asp", pages::Login);
    table.Add("logout.asp", pages::Logout);
    table.Add("console.asp", pages::Console);
    table.Add("marker.asp", pages::Marker);
}

}  // namespace zv::server
