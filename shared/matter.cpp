// Media numbering, categories, folders and paths, and the stored picture size of an item.
#include "zv/shared/matter.hpp"

#include <cstdio>

#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/image.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::shared {

namespace {

// Numbers media items, builds their paths and keeps their stored picture sizes. The last mark
// lives in the Application entry named here, and its writers hold AppLockGuard across the read and
// the store. Category folder, day of intime and hexadecimal mark form the path, which
// UpdateMatterSize rebuilds from a row to find the picture. Settings and path mapping come from
// Kernel(), so the kernel must be set on this thread first.
constexpr std::string_view kMarkEntry = "Zavio.Matter";

// Holds the Application lock for a scope, released also when the scope is left by an error.
class AppLockGuard {
public:
    explicit AppLockGuard(platform::Application& app) : app_(app) { app_.Lock(); }
    AppLockGuard(const AppLockGuard&) = delete;
    AppLockGuard& operator=(const AppLockGuard&) = delete;
    // A destructor is noexcept by default, so an error escaping UnLock would end the process; it
    // is logged instead.
    ~AppLockGuard() {
        try {
            app_.UnLock();
        } catch (const std::exception& e) {
            platform::LogError(std::string("Application.UnLock failed: ") + e.what());
        }
    }

private:
    platform::Application& app_;
};

// No padding: 255 gives "FF". The cast prints a negative mark as its 32-bit pattern, at most eight
// digits.
std::string Hex(int32_t mark) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<uint32_t>(mark)));
    return buf;
}

std::string DayFolder(Timeval intime) { return FormatDate(StampToDate(intime), "YYYYMMDD"); }

}  // namespace

// MAX over an empty table is null, which GetFirstValue turns into "" and ToLng into 0, so the
// clock supplies the first mark.
int32_t GetLastMark() {
    const platform::Variant stored = GetAppCache(kMarkEntry);
    if (!stored.IsEmpty()) return ToLng(stored);
    const int32_t largest =
        ToLng(platform::Variant(GetFirstValue("SELECT MAX(Mark) FROM ZAVIO_MATTER")));
    if (largest > 0) return largest;
    return DateToStamp(platform::Now());
}

void SetLastMark(int32_t mark) {
    platform::Application& app = App();
    AppLockGuard lock(app);
    // Compared under the lock, since a larger mark stored by another page in between would
    // otherwise be overwritten. With 120 stored, 100 changes nothing.
    const platform::Variant stored = GetAppCache(kMarkEntry);
    if (stored.IsEmpty() || ToLng(stored) < mark) SetAppCache(kMarkEntry, platform::Variant(mark));
}

int32_t NextMark() {
    platform::Application& app = App();
    AppLockGuard lock(app);
    const int32_t last = GetLastMark();
    // Tested before the addition because signed overflow is undefined; the guard still releases
    // the lock on this throw.
    if (last == INT32_MAX) throw platform::ComError(platform::err::kOverflow, "溢出", "NextMark");
    const int32_t next = last + 1;
    // SetAppCache takes the Application lock again inside the guard, so that lock must allow
    // nesting by its holder.
    SetAppCache(kMarkEntry, platform::Variant(next));
    return next;
}

int16_t GetMatterCategory(std::string_view ext) {
    // Position plus 1 is the category, so this order must match the cases of GetMatterFolder and
    // GetMatterTitle.
    static constexpr std::string_view kSettings[] = {"AllowImage", "AllowRing", "AllowVideo",
                                                     "AllowSoft"};
    runtime::IRuntime& kernel = Kernel();
    for (int16_t i = 0; i < 4; ++i) {
        if (InList(ToStr(kernel.Config(kSettings[i])), ext, false))
            return static_cast<int16_t>(i + 1);
    }
    return 0;
}

std::string GetMatterFolder(int16_t category) {
    switch (category) {
        case 1:
            return "image";
        case 2:
            return "ring";
        case 3:
            return "video";
        case 4:
            return "soft";
        default:
            return {};
    }
}

std::string GetMatterTitle(int16_t category) {
    switch (category) {
        case 1:
            return "图片";
        case 2:
            return "铃声";
        case 3:
            return "视频";
        case 4:
            return "软件";
        default:
            return {};
    }
}

void MakeMatterFolder(int16_t category, Timeval intime) {
    runtime::IRuntime& kernel = Kernel();
    const std::string folder = "images/" + GetMatterFolder(category);
    // The category folder comes first because the day folder is made inside it.
    platform::fs::MakeFolder(kernel.MapPath(folder), "MakeMatterFolder");
    platform::fs::MakeFolder(kernel.MapPath(folder + "/" + DayFolder(intime)), "MakeMatterFolder");
}

// Category 1, a day of 2024-03-05, mark 255 and "JPG" give images/image/20240305/FF.jpg, which
// PathName then completes.
std::string GetMatterURL(int16_t category, Timeval intime, int32_t mark, std::string_view ext) {
    return Kernel().PathName("images/" + GetMatterFolder(category) + "/" + DayFolder(intime) + "/" +
                             Hex(mark) + "." + platform::LCase(ext));
}

std::string GetMatterPath(int16_t category, Timeval intime, int32_t mark, std::string_view ext) {
    return Kernel().MapPath(GetMatterURL(category, intime, mark, ext));
}

void UpdateMatterSize(runtime::ITable& row) {
    runtime::IRuntime& kernel = Kernel();
    const int32_t width = ToLng(row.Item("Width"));
    const int32_t height = ToLng(row.Item("Height"));
    const int16_t box_w = ToInt(kernel.Config("KeepWidth"));
    const int16_t box_h = ToInt(kernel.Config("KeepHeight"));
    const int16_t category = ToInt(row.Item("Category"));
    // One positive side is enough to count as known. In a 240 x 320 box, 200 x 300 returns without
    // touching the file, while 480 x 300 goes on to be fitted.
    if (width > 0 || height > 0) {
        if (width <= box_w && height <= box_h) return;
    } else if (category != 1) {
        return;
    }
    const std::string path = GetMatterPath(category, ToLng(row.Item("Intime")),
                                           ToLng(row.Item("Mark")), ToStr(row.Item("Ext")));
    const ImageSize size = FitImage(path, box_w, box_h);
    // Nothing could be measured, so the row and the table keep their old values.
    if (size.width <= 0 && size.height <= 0) return;
    row.SetItem("Width", platform::Variant(static_cast<int32_t>(size.width)));
    row.SetItem("Height", platform::Variant(static_cast<int32_t>(size.height)));
    // Each value passes through ToLng, so only decimal integers enter the statement text.
    ExecuteSQL("UPDATE ZAVIO_MATTER SET Width=" + std::to_string(ToLng(row.Item("Width"))) +
               ",Height=" + std::to_string(ToLng(row.Item("Height"))) +
               " WHERE SeqId=" + std::to_string(ToLng(row.Item("SeqId"))));
}

}  // namespace zv::shared
