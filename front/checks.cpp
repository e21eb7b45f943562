// ICore: the section and content checks and the list of paid sections.
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/db.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"

namespace zv::front {

namespace {

constexpr const char* kMiscEntry = "Zavio.MISC";
constexpr int32_t kMiscColumns = 8;

}  // namespace

void ICore::LoadMiscStaples() {
    if (!shared::GetAppCache(kMiscEntry).IsEmpty()) return;
    platform::db::RecordsetPtr rs = Kernel().Execute(
        "SELECT SeqId,Title,Mark,MISC_Visit,MISC_Fee,MISC_Type,MISC_Code,MISC_Confirm FROM ZAVIO_STAPLE WHERE IsMISC=1",
        nullptr, platform::db::kOptionUnspecified);
    // A site without paid sections stores a list of no rows, so that it is not asked again.
    platform::Array rows =
        rs->Eof() ? platform::Array::WithBounds({kMiscColumns - 1, -1}) : rs->GetRows();
    rs->Close();
    shared::SetAppCache(kMiscEntry, platform::Variant(std::move(rows)));
}

}  // namespace zv::front
