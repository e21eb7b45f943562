// log.asp, the hit beacon that every front page carries as a zero-sized image, and the media
// page's hit: each counts the view in the site's hit log, in memory, and answers at once.
#include <memory>
#include <string>

#include "pages.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/server/hit_log.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

namespace {

// A transparent 1 x 1 GIF.
constexpr unsigned char kPixel[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// An id longer than this is no id of the site.
constexpr std::size_t kIdLimit = 16;

// The member of the visitor memory, 0 for a guest.
int32_t MemberOf(const runtime::IRuntime& kernel) {
    const std::shared_ptr<runtime::IMemroy> memory = kernel.Memory();
    return memory ? shared::RequestLong(shared::ToStr(memory->Content("UserId"))) : 0;
}

// The section or content id of the beacon, read as the page it stands for read it; 0 for none.
int32_t BeaconId(const platform::Request& request) {
    const std::string id = request.QueryString().Get("Id");
    if (id.size() > kIdLimit) return 0;
    const int32_t value = shared::RequestLong(id);
    return value > 0 ? value : 0;
}

}  // namespace

void Log(platform::ScriptingContext& context) {
    platform::Response& response = *context.Response();
    response.SetContentType("image/gif");
    // Every view fetches the beacon again, or the hits of a page seen twice are lost.
    response.SetExpires(0);
    response.BinaryWrite(std::string_view(reinterpret_cast<const char*>(kPixel), sizeof kPixel));

    const std::shared_ptr<HitLog> log = HitLog::Of(*context.Application());
    if (!log) return;
    const platform::Request& request = *context.Request();
    const std::string file = platform::LCase(request.QueryString().Get("File"));
    const bool is_staple = file == "staple";
    const bool is_content = file == "content";
    if (!is_staple && !is_content && file != "index" && file != "other") return;
    const int32_t id = is_staple || is_content ? BeaconId(request) : 0;
    if ((is_staple || is_content) && id == 0) return;

    // The kernel finds the visitor's memory, and in it the member.
    const auto kernel = context.Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    const int32_t member = kernel ? MemberOf(*kernel) : 0;
    if (is_staple) {
        log->CountStaple(id, member);
    } else if (is_content) {
        log->CountContent(id, member);
    } else {
        log->CountVisit(member);
    }
}

void CountMediaHit(platform::ScriptingContext& context, const runtime::IRuntime& kernel,
                   const runtime::ITable& matter, int32_t kind) {
    const std::shared_ptr<HitLog> log = HitLog::Of(*context.Application());
    if (!log) return;
    log->CountMedia(shared::ToStr(matter.Item("Title")),
                    kind == 1 ? HitLog::Media::kDownload : HitLog::Media::kView, MemberOf(kernel));
}

}  // namespace zv::server::pages
