// ICore: the visitor (a logged-in member from the visitor memory, or the shared guest row), the
// partner that the request names, and the partner section above the current section.
#include <array>
#include <optional>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

// Settles who is visiting and which partner applies, filling user_, coop_ and partner_root_ for
// the rest of the page. An empty UserId in the visitor memory selects the guest row, which
// LoadGuest takes from the application cache or, failing that, from the database; otherwise the
// member's columns are copied from the memory. Guests get a MEMID too. LoadCoop has to run before
// FindCoopRoot, which compares the partner's sections with the current one.
void ICore::LoadVisitor() {
    runtime::IRuntime& kernel = Kernel();
    const std::shared_ptr<runtime::IMemroy> memory = kernel.Memory();
    if (!memory)
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: Memory", "ICore");
    if (shared::ToStr(memory->Content("UserId")).empty()) {
        LoadGuest();
        // Must follow LoadGuest, which fills user_ and makes sure that a guest row found in the
        // database is in the cache for this call to complete.
        if (shared::ToLng(user_->Item("SeqId")) != 0) FillGuestFirstUse();
    } else {
        // A member: the login copied the member's row into the memory, column by column.
        const Variant schema = kernel.TableX("ZAVIO_USER");
        if (schema.IsArray()) {
            for (const Variant& column : schema.AsArray().Items()) {
                const std::string name = shared::ToStr(column.AsArray()(0));
                user_->SetItem(name, memory->Content(name));
            }
        }
    }
    SetQuery("MEMID", Variant(memory->MemoryId()));
}

void ICore::LoadGuest() {
    user_->Clear();
    const Variant record = shared::GetAppCache(kGuestEntry);
    if (!record.IsArray()) {
        if (user_->Exec("*", "UserId=" + std::to_string(runtime::kGuestUserId))) {
            platform::Array built;
            // The order of kGuestColumns is the layout of the cached record: the loop below reads
            // it back by position, and FillGuestFirstUse relies on positions 4, 5 and 6.
            for (const char* column : kGuestColumns) built.Push(user_->Item(column));
            shared::SetAppCache(kGuestEntry, Variant(std::move(built)));
        }
        return;
    }
    guest_from_store_ = true;
    const platform::Array& values = record.AsArray();
    // Stops at the shorter of record and column list: a record whose last index is 4 fills columns
    // 0 to 4 even if the list is longer.
    const int32_t last =
        std::min<int32_t>(values.UBound(), static_cast<int32_t>(kGuestColumns.size()) - 1);
    for (int32_t i = 0; i <= last; ++i)
        user_->SetItem(kGuestColumns[static_cast<std::size_t>(i)], values(i));
}

// Completes the cached record only; user_ and the database row stay as they are. A value already
// present is kept, so the first guest to supply a time, address or browser name settles it.
void ICore::FillGuestFirstUse() {
    if (shared::ToLng(user_->Item("UserId")) != runtime::kGuestUserId) return;
    Variant record = shared::GetAppCache(kGuestEntry);
    if (!record.IsArray() || record.AsArray().UBound() < 6) return;
    // A copy of the stored record: other pages may be reading the one in the store.
    platform::Array& values = record.MutableArray();
    bool changed = false;
    if (shared::ToLng(values(4)) == 0) {
        values(4) = Variant(shared::DateToStamp(platform::Now()));
        changed = true;
    }
    if (shared::ToStr(values(5)).empty() && !ip_addr_.empty()) {
        values(5) = Variant(ip_addr_);
        changed = true;
    }
    if (shared::ToStr(values(6)).empty()) {
        std::string agent = shared::Req().ServerVariables("HTTP_USER_AGENT");
        if (!agent.empty()) {
            values(6) = Variant(std::move(agent));
            changed = true;
        }
    }
    if (changed) shared::SetAppCache(kGuestEntry, std::move(record));
}

void ICore::LoadCoop() {
    const int32_t id = shared::RequestLong(shared::Req().QueryString().Get("CoopId"));
    // The query value drops to 0 first and gets an id back only from a row that was found, so an
    // unknown CoopId is not carried on.
    SetQuery("CoopId", Variant(int32_t{0}));
    if (id <= 0) return;
    coop_ = Kernel().Table("ZAVIO_COOP");
    if (coop_->Exec("*", "CoopId=" + std::to_string(id))) SetQuery("CoopId", coop_->Item("CoopId"));
}

void ICore::FindCoopRoot() {
    if (partner_root_searched_) return;
    // Set before the checks below, so a call made while staple_ or coop_ is still null also counts
    // as the one search, and later calls return at once.
    partner_root_searched_ = true;
    if (!staple_ || !coop_) return;
    const std::string staples = shared::ToStr(coop_->Item("Staple"));
    if (staples.empty()) return;

    std::string ids;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = staples.find(',', start);
        const std::string item =
            staples.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!ids.empty()) ids.push_back(',');
        // Converting each item to an integer lets only numbers into the SQL list. For 3,15 the
        // first pass takes 3 and moves start to 2; the second finds no comma, takes 15 and ends.
        ids += std::to_string(shared::ToLng(Variant(item)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string sql = "SELECT * FROM $(Table) WHERE SeqId IN ($(Array))";
    sql = platform::Replace(sql, "$(Table)", "ZAVIO_STAPLE");
    sql = platform::Replace(sql, "$(Array)", ids);

    // The ids of the current section and of all its ancestors.
    const std::string path = platform::Replace(shared::ToStr(staple_->Item("Mark")), "_", "|");
    platform::db::RecordsetPtr rs =
        Kernel().Execute(sql, nullptr, platform::db::kOptionUnspecified);
    while (!rs->Eof()) {
        const Variant& id = rs->Field("SeqId");
        // A section whose Mark is 3_15 gives the path 3|15, so a listed section 15 or 3 matches.
        // The first match ends the loop; without one, partner_root_ is left unchanged.
        if (shared::InList(path, shared::ToStr(id), true)) {
            partner_root_ = shared::ToLng(id);
            break;
        }
        rs->MoveNext();
    }
    rs->Close();
}

}  // namespace zv::front
