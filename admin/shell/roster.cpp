// The lock-out rule over the administrator and group rows.
#include "shell/roster.hpp"

#include <algorithm>
#include <string>

#include "zv/admin/power.hpp"
#include "zv/platform/db.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

namespace {

// Works on a copy of the administrator and group rows held in memory, so that a planned change can
// be tried before it is written. Load reads both tables and reduces each power string to one super
// flag; the changing methods then alter the copy, and Check judges the state they leave. Nothing
// here writes to the database, so a handler's own statements have to match the changes it tried on
// the copy.
bool SuperStatus(const platform::Variant& power) {
    IPower parsed;
    parsed.setPower(shared::ToStr(power));
    return parsed.Status() != 0;
}

}  // namespace

Roster::Roster(std::vector<Member> members, std::vector<Group> groups)
    : members_(std::move(members)), groups_(std::move(groups)) {}

Roster Roster::Load(runtime::IRuntime& kernel) {
    std::vector<Member> members;
    const auto admins = kernel.Execute("SELECT SeqId,GroupId,Power,Forbid FROM ZAVIO_ADMIN");
    for (; !admins->Eof(); admins->MoveNext()) {
        members.push_back(Member{
            shared::ToLng(admins->Field("SeqId")), shared::ToLng(admins->Field("GroupId")),
            SuperStatus(admins->Field("Power")), shared::ToLng(admins->Field("Forbid")) == 1});
    }
    std::vector<Group> groups;
    const auto rows = kernel.Execute("SELECT SeqId,Power FROM ZAVIO_ADMIN_GROUP");
    for (; !rows->Eof(); rows->MoveNext()) {
        groups.push_back(
            Group{shared::ToLng(rows->Field("SeqId")), SuperStatus(rows->Field("Power"))});
    }
    return Roster(std::move(members), std::move(groups));
}

// Group membership is looked up at each call, so SetGroupSuper or MoveToGroup changes the answer
// without touching own_super. A group_id that matches no group row grants nothing.
bool Roster::IsSuper(const Member& member) const {
    if (member.own_super) return true;
    return std::any_of(groups_.begin(), groups_.end(),
                       [&](const Group& g) { return g.seq_id == member.group_id && g.super; });
}

Lockout Roster::Check(int32_t caller) const {
    const auto self = std::find_if(members_.begin(), members_.end(),
                                   [&](const Member& m) { return m.seq_id == caller; });
    // A missing caller counts as kSelf, which is how Remove or RemoveGroup on his own row shows up
    // here.
    if (self == members_.end() || self->forbidden || !IsSuper(*self)) return Lockout::kSelf;
    // The caller is kept, yet another request may have disabled him meanwhile: count anyway.
    const bool someone = std::any_of(members_.begin(), members_.end(),
                                     [&](const Member& m) { return !m.forbidden && IsSuper(m); });
    return someone ? Lockout::kNone : Lockout::kLastSuper;
}

Roster::Member* Roster::Find(int32_t seq_id) {
    // The pointer leads into members_, so it must not be kept across Remove or RemoveGroup, which
    // shift the elements. An unknown id gives nullptr, and the callers then change nothing.
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const Member& m) { return m.seq_id == seq_id; });
    return it == members_.end() ? nullptr : &*it;
}

void Roster::Remove(int32_t seq_id) {
    std::erase_if(members_, [&](const Member& m) { return m.seq_id == seq_id; });
}

void Roster::Disable(int32_t seq_id) {
    if (Member* m = Find(seq_id)) m->forbidden = true;
}

void Roster::Enable(int32_t seq_id) {
    if (Member* m = Find(seq_id)) m->forbidden = false;
}

void Roster::MoveToGroup(int32_t seq_id, int32_t group_id) {
    if (Member* m = Find(seq_id)) m->group_id = group_id;
}

void Roster::SetGroupSuper(int32_t group_id, bool super) {
    for (Group& g : groups_) {
        if (g.seq_id == group_id) g.super = super;
    }
}

void Roster::RemoveGroup(int32_t group_id) {
    std::erase_if(members_, [&](const Member& m) { return m.group_id == group_id; });
    std::erase_if(groups_, [&](const Group& g) { return g.seq_id == group_id; });
}

// The mutex is shared by the whole process and the caller owns the returned lock: dropping the
// result releases it at once, and a second call on a thread that still holds it must not happen.
std::unique_lock<std::mutex> LockRoster() {
    static std::mutex mutex;
    return std::unique_lock<std::mutex>(mutex);
}

}  // namespace zv::admin
