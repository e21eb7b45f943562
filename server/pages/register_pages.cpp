// The site's own pages by name. Each page is a short function in this folder, registered here.
#include "zv/server/page_host.hpp"

namespace zv::server {

void RegisterSitePages([[maybe_unused]] PageTable& table) {
    // The front and console pages join here as they are written, e.g.
    // table.Add("index.asp", pages::Index);
}

}  // namespace zv::server
