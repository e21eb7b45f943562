// The site's own pages, each a short function run by the page host for one request.
#pragma once

#include <cstdint>

#include "zv/platform/host.hpp"

namespace zv::runtime {
class IRuntime;
class ITable;
}  // namespace zv::runtime

namespace zv::server::pages {

// The most of a request body the member forms (registering, logging in) read.
inline constexpr int32_t kMemberFormLimit = 1024;

// The front pages: the home page (the only one that counts visits), a section, a content.
void Index(platform::ScriptingContext& context);
void Staple(platform::ScriptingContext& context);
void Content(platform::ScriptingContext& context);
// The media page: view.asp and the path form of media links (view/... and download/...).
void View(platform::ScriptingContext& context);
// The hit beacon of every front page (log.asp), and the media page's hit, counted in the site's
// hit log when the server keeps one.
void Log(platform::ScriptingContext& context);
void CountMediaHit(platform::ScriptingContext& context, const runtime::IRuntime& kernel,
                   const runtime::ITable& matter, int32_t kind);

// The satellite pages (messages, orders, publishing) and the advertisements' click counter.
void Msgbox(platform::ScriptingContext& context);
void Trade(platform::ScriptingContext& context);
void Upload(platform::ScriptingContext& context);
void Ads(platform::ScriptingContext& context);

// The member pages: registering, logging in and out, the member's own page, his bookmarks.
void Register(platform::ScriptingContext& context);
void Login(platform::ScriptingContext& context);
void Logout(platform::ScriptingContext& context);
void Console(platform::ScriptingContext& context);
void Marker(platform::ScriptingContext& context);

// The console: the login and logout, the frameset (admin.asp) and one page per console class.
void AdminLogin(platform::ScriptingContext& context);
void AdminLogout(platform::ScriptingContext& context);
void Admin(platform::ScriptingContext& context);
void AdminBase(platform::ScriptingContext& context);
void AdminManager(platform::ScriptingContext& context);
void AdminRecord(platform::ScriptingContext& context);
void AdminStaple(platform::ScriptingContext& context);
void AdminContent(platform::ScriptingContext& context);
void AdminMatter(platform::ScriptingContext& context);
void AdminTemplet(platform::ScriptingContext& context);
void AdminUser(platform::ScriptingContext& context);
void AdminAds(platform::ScriptingContext& context);
void AdminTrade(platform::ScriptingContext& context);
void AdminCoop(platform::ScriptingContext& context);
void AdminUa(platform::ScriptingContext& context);

}  // namespace zv::server::pages
