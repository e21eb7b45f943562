// The site's own pages by name. Each page is a short function in this folder, registered here.
#include <cstddef>

#include "pages.hpp"
#include "zv/server/page_host.hpp"

namespace zv::server {

namespace {

// The most of a body each satellite's request reader takes (its Parse limit); it answers a larger
// one with its own message, so the server reads no more than this for it.
constexpr std::size_t kMessageBody = 5120;
constexpr std::size_t kOrderBody = 1024;
constexpr std::size_t kPublishBody = 5242880;

}  // namespace

void RegisterSitePages(PageTable& table) {
    table.Add("index.asp", pages::Index);
    table.Add("staple.asp", pages::Staple);
    table.Add("content.asp", pages::Content);
    table.Add("view.asp", pages::View);
    table.Add("msgbox.asp", pages::Msgbox, kMessageBody);
    table.Add("trade.asp", pages::Trade, kOrderBody);
    table.Add("upload.asp", pages::Upload, kPublishBody);
    table.Add("ads.asp", pages::Ads);
    table.Add("register.asp", pages::Register, pages::kMemberFormLimit);
    table.Add("login.asp", pages::Login, pages::kMemberFormLimit);
    table.Add("logout.asp", pages::Logout);
    table.Add("console.asp", pages::Console);
    table.Add("marker.asp", pages::Marker);
}

}  // namespace zv::server
