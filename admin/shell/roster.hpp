// The administrators as the lock-out rule sees them: who is a super administrator, who is
// disabled, and whether a change to the rows would leave the console without a way in.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace zv::runtime {
class IRuntime;
}

namespace zv::admin {

// What a change would do to the console's super administrators.
enum class Lockout {
    kNone,       // the change is safe
    kSelf,       // the calling administrator would lose his row, his login or his super status
    kLastSuper,  // no enabled super administrator would be left
};

class Roster {
public:
    struct Member {
        int32_t seq_id = 0;
        int32_t group_id = 0;
        bool own_super = false;  // the row's own power string has a status other than 0
        bool forbidden = false;
    };
    struct Group {
        int32_t seq_id = 0;
        bool super = false;
    };

    Roster(std::vector<Member> members, std::vector<Group> groups);
    // Every administrator and group row of the site.
    static Roster Load(runtime::IRuntime& kernel);

    // A super administrator holds a super status in his own power string or in his group's, as
    // the login builds his permission set.
    bool IsSuper(const Member& member) const;
    Lockout Check(int32_t caller) const;

    void Remove(int32_t seq_id);
    void Disable(int32_t seq_id);
    void Enable(int32_t seq_id);
    void MoveToGroup(int32_t seq_id, int32_t group_id);
    void SetGroupSuper(int32_t group_id, bool super);
    // The group and every administrator in it.
    void RemoveGroup(int32_t group_id);

private:
    Member* Find(int32_t seq_id);

    std::vector<Member> members_;
    std::vector<Group> groups_;
};

// Held from reading the roster to the last write of a handler that could lock the console out,
// so that two such requests cannot each pass the check against rows the other is changing.
std::unique_lock<std::mutex> LockRoster();

}  // namespace zv::admin
