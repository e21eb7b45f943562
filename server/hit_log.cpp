// The hit log: sharded in-memory counts and the writer thread that turns them into day rows.
#include "zv/server/hit_log.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/database.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {

namespace db = platform::db;

namespace {

constexpr int64_t kDay = 86400;
// The name under which Place stores the log in the application and Of finds it again.
constexpr const char* kApplicationKey = "ZV_HITLOG";
// Ids per lookup statement.
constexpr std::size_t kIdsPerLookup = 500;

// What a request counted, before section and content ids are turned into titles.
enum class Kind : uint8_t { kStaple, kContent, kVisit };
using IdKey = std::tuple<Kind, int32_t, int32_t, int32_t>;  // kind, id, member, day
using MediaKey =
    std::tuple<std::string, HitLog::Media, int32_t, int32_t>;  // title, kind, member, day

// The day is part of each key, so hits counted before midnight and written after it still go to
// the day on which they happened.
struct Counts {
    std::map<IdKey, int64_t> ids;
    std::map<MediaKey, int64_t> media;

    bool Empty() const noexcept { return ids.empty() && media.empty(); }
    // Adds the other counts to these. When nothing is held yet, the maps are moved over whole,
    // which spares the copying of keys.
    void Merge(Counts&& other) {
        if (Empty()) {
            *this = std::move(other);
            return;
        }
        for (const auto& [key, n] : other.ids) ids[key] += n;
        for (auto& [key, n] : other.media) media[key] += n;
        other = {};
    }
};

// The rows as they are written: per title and day, per member and day.
using TitleDay = std::pair<std::string, int32_t>;
using MemberDay = std::pair<int32_t, int32_t>;
// Keyed by title and no longer by id: two sections of the same title share one row per day, and
// their hits add up.
struct Rows {
    std::map<TitleDay, int64_t> staples;
    std::map<TitleDay, int64_t> contents;
    std::map<TitleDay, std::array<int64_t, 2>> media;     // views, downloads
    std::map<MemberDay, std::array<int64_t, 4>> members;  // section, content, media view, download

    bool Empty() const noexcept {
        return staples.empty() && contents.empty() && media.empty() && members.empty();
    }
    // The member rows are left out because they repeat hits already held under the titles; adding
    // them would count a member's hit twice.
    int64_t Hits() const noexcept {
        int64_t n = 0;
        for (const auto& [k, v] : staples) n += v;
        for (const auto& [k, v] : contents) n += v;
        for (const auto& [k, v] : media) n += v[0] + v[1];
        return n;
    }
};

// The title as a row keeps it: valid UTF-8 without NUL, at most kTitleLimit characters.
std::string RowTitle(std::string_view title) {
    std::string out;
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < title.size() && count < HitLog::kTitleLimit) {
        const char32_t cp = platform::NextCodePoint(title, pos);
        // A NUL is left out and does not use up the limit. The limit counts code points, so a
        // Chinese character of three bytes counts as one.
        if (cp == 0) continue;
        platform::AppendUtf8(out, cp);
        ++count;
    }
    return out;
}

// A text value of a statement, written as the system writes its texts: quotes doubled.
std::string Quoted(std::string_view text) { return "'" + platform::Replace(text, "'", "''") + "'"; }

// A real member: not nobody, not the shared guest.
bool IsMember(int32_t member) noexcept { return member > 0 && member != runtime::kGuestUserId; }

}  // namespace

// Requests count into the shards and touch no database. Flush, called by the writer thread or from
// outside, gathers the shards, turns ids into titles and writes day rows; what fails on the way
// waits in unresolved or unwritten. Locks are taken in the order flush_mu, then a shard's mu, and
// run_mu is not held during a flush.
struct HitLog::Impl {
    explicit Impl(HitLogOptions o) : options(std::move(o)) {}

    struct Shard {
        std::mutex mu;
        Counts counts;
    };
    // Counting threads are spread over the shards so that they seldom wait for one another.
    static constexpr std::size_t kShards = 16;

    // The index is worked out once per thread. Two threads can fall on the same shard, so the
    // shard still needs its lock.
    Shard& MyShard() noexcept {
        thread_local const std::size_t index =
            std::hash<std::thread::id>{}(std::this_thread::get_id()) % kShards;
        return shards[index];
    }
    template <class F>
    void Count(F&& add) {
        // After the stop hits are dropped, since no later write would take them. The relaxed read
        // is enough because the flag hands over no data; the counts are guarded by the shard's
        // lock.
        if (stopped.load(std::memory_order_relaxed)) return;
        Shard& shard = MyShard();
        const std::lock_guard lock(shard.mu);
        add(shard.counts);
    }
    void CountId(Kind kind, int32_t id, int32_t member) {
        const int32_t day = DayOf(platform::Now());
        Count([&](Counts& c) { ++c.ids[IdKey{kind, id, member, day}]; });
    }

    bool Flush();
    void Run();
    db::Connection& Database();
    // Makes the next statement open a new connection. The caller holds flush_mu.
    void Drop() noexcept { db.reset(); }
    void Exec(const std::string& sql, platform::Variant* affected = nullptr);
    std::map<int32_t, std::string> Titles(std::string_view table, const std::vector<int32_t>& ids);
    void AddRows(const Counts& counts, const std::map<int32_t, std::string>& staples,
                 const std::map<int32_t, std::string>& contents, Rows& into) const;
    void Write(const Rows& rows);
    void Warn(std::string_view what, const std::exception& e);

    HitLogOptions options;
    std::array<Shard, kShards> shards;
    std::atomic<bool> stopped{false};

    std::mutex flush_mu;  // one write at a time; guards the four members below
    std::unique_ptr<db::Connection> db;
    Counts unresolved;  // counts whose titles could not be looked up yet
    Rows unwritten;     // rows that the database has not taken yet
    // Set by the first failure and cleared by the next successful write, so a long outage logs one
    // warning instead of one per interval.
    bool warned = false;

    std::mutex run_mu;
    std::condition_variable wake;
    // Guarded by run_mu and ends the writer's loop, whereas stopped closes the counting. Hits that
    // come between the two still reach the last write.
    bool stopping = false;
    std::thread writer;
};

// Opens the connection on first use and again after Drop. If Open throws, the object left behind
// is not open, so the next call starts with a fresh one.
db::Connection& HitLog::Impl::Database() {
    if (!db || !db->IsOpen()) {
        db = std::make_unique<db::Connection>();
        db->Open(options.connection);
    }
    return *db;
}

void HitLog::Impl::Exec(const std::string& sql, platform::Variant* affected) {
    // As every statement of the system: the katakana letters in their stored form.
    Database().Execute(runtime::EscapeKatakana(sql), affected,
                       db::kCmdText | db::kExecuteNoRecords);
}

// Ids without a row are simply absent from the result, and an empty list runs no statement. 1200
// ids take three statements, of 500, 500 and 200.
std::map<int32_t, std::string> HitLog::Impl::Titles(std::string_view table,
                                                    const std::vector<int32_t>& ids) {
    std::map<int32_t, std::string> out;
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerLookup) {
        std::string list;
        for (std::size_t i = start; i < ids.size() && i < start + kIdsPerLookup; ++i) {
            if (!list.empty()) list.push_back(',');
            list += std::to_string(ids[i]);
        }
        db::RecordsetPtr rs = Database().Execute("SELECT SeqId,Title FROM " + std::string(table) +
                                                 " WHERE SeqId IN (" + list + ")");
        while (!rs->Eof()) {
            out.emplace(shared::ToLng(rs->Field(0)), RowTitle(shared::ToStr(rs->Field(1))));
            rs->MoveNext();
        }
        rs->Close();
    }
    return out;
}

// Adds to rows that may still be waiting from a failed write. If member 7 opens section 5 three
// times and the guest twice on one day, the section's title gets 5 and member 7 gets 3 in column
// 0.
void HitLog::Impl::AddRows(const Counts& counts, const std::map<int32_t, std::string>& staples,
                           const std::map<int32_t, std::string>& contents, Rows& into) const {
    for (const auto& [key, n] : counts.ids) {
        const auto& [kind, id, member, day] = key;
        std::size_t column = 0;
        if (kind == Kind::kStaple) {
            const auto it = staples.find(id);
            // The section has no row any more, so there is no title to book the hits under; the
            // member's share is dropped with them.
            if (it == staples.end()) continue;
            into.staples[{it->second, day}] += n;
            column = 0;
        } else if (kind == Kind::kContent) {
            const auto it = contents.find(id);
            if (it == contents.end()) continue;
            into.contents[{it->second, day}] += n;
            column = 1;
        }
        if (!IsMember(member)) continue;
        // The lookup itself creates the row. A visit adds nothing to it, so a member who only came
        // by still gets a row of four zeros for that day.
        std::array<int64_t, 4>& row = into.members[{member, day}];
        if (kind != Kind::kVisit) row[column] += n;
    }
    for (const auto& [key, n] : counts.media) {
        const auto& [title, kind, member, day] = key;
        into.media[{title, day}][kind == Media::kView ? 0 : 1] += n;
        if (IsMember(member)) into.members[{member, day}][kind == Media::kView ? 2 : 3] += n;
    }
}

// All rows go in one transaction: after a failure none of them counts as written, and the caller
// can repeat the whole set without adding any hit twice.
void HitLog::Impl::Write(const Rows& rows) {
    db::Connection& c = Database();
    // SQLite: take the write lock at once, waiting out other writers, rather than failing on the
    // first update when a page wrote in between.
    Exec(c.EngineKind() == db::Engine::kSqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        // One row per title and day: add to it, or make it.
        const auto titled = [&](std::string_view table, const std::map<TitleDay, int64_t>& counts) {
            for (const auto& [key, n] : counts) {
                const std::string where = " WHERE Title=" + Quoted(key.first) +
                                          " AND Intime=" + std::to_string(key.second);
                platform::Variant affected;
                Exec("UPDATE " + std::string(table) + " SET Hit=Hit+" + std::to_string(n) + where,
                     &affected);
                // The update found the row of that title and day. With zero rows affected there is
                // none yet, and the insert starts it with these hits.
                if (shared::ToLng(affected) > 0) continue;
                Exec("INSERT INTO " + std::string(table) + " (Title,Hit,Intime) VALUES (" +
                     Quoted(key.first) + "," + std::to_string(n) + "," +
                     std::to_string(key.second) + ")");
            }
        };
        titled("ZAVIO_STAPLE_LOG", rows.staples);
        titled("ZAVIO_CONTENT_LOG", rows.contents);
        for (const auto& [key, n] : rows.media) {
            platform::Variant affected;
            Exec("UPDATE ZAVIO_MATTER_LOG SET Hit=Hit+" + std::to_string(n[0]) +
                     ",Download=Download+" + std::to_string(n[1]) + " WHERE Title=" +
                     Quoted(key.first) + " AND Intime=" + std::to_string(key.second),
                 &affected);
            if (shared::ToLng(affected) > 0) continue;
            Exec("INSERT INTO ZAVIO_MATTER_LOG (Title,Hit,Download,Intime) VALUES (" +
                 Quoted(key.first) + "," + std::to_string(n[0]) + "," + std::to_string(n[1]) + "," +
                 std::to_string(key.second) + ")");
        }
        // A row of zeros from a visit is written too: it creates the member's row for the day, or
        // leaves the numbers of an existing one as they are.
        for (const auto& [key, n] : rows.members) {
            platform::Variant affected;
            Exec("UPDATE ZAVIO_USER_LOG SET SHit=SHit+" + std::to_string(n[0]) + ",CHit=CHit+" +
                     std::to_string(n[1]) + ",VHit=VHit+" + std::to_string(n[2]) + ",DHit=DHit+" +
                     std::to_string(n[3]) + " WHERE UserId=" + std::to_string(key.first) +
                     " AND Intime=" + std::to_string(key.second),
                 &affected);
            if (shared::ToLng(affected) > 0) continue;
            Exec("INSERT INTO ZAVIO_USER_LOG (UserId,SHit,CHit,VHit,DHit,Intime) VALUES (" +
                 std::to_string(key.first) + "," + std::to_string(n[0]) + "," +
                 std::to_string(n[1]) + "," + std::to_string(n[2]) + "," + std::to_string(n[3]) +
                 "," + std::to_string(key.second) + ")");
        }
        Exec("COMMIT");
    } catch (...) {
        // A failing rollback must not replace the first error: its exception ends here, and the
        // throw below passes on the one that broke the write.
        try {
            Exec("ROLLBACK");
        } catch (...) {
            // The connection is dropped below either way.
        }
        throw;
    }
}

void HitLog::Impl::Warn(std::string_view what, const std::exception& e) {
    // Done before the test of warned, because each failure needs a new connection, including those
    // that are not logged.
    Drop();
    if (warned) return;
    warned = true;
    platform::LogWarning("hit log: " + std::string(what) +
                         " (kept for the next write): " + e.what());
}

// Returns true when nothing is left to write. On false the hits are kept and go with the next
// call.
bool HitLog::Impl::Flush() {
    const std::lock_guard lock(flush_mu);
    Counts taken = std::move(unresolved);
    unresolved = {};
    for (Shard& shard : shards) {
        Counts counts;
        {
            // Held just long enough to move the maps out, so counting threads do not wait for the
            // database.
            const std::lock_guard shard_lock(shard.mu);
            counts = std::move(shard.counts);
            shard.counts = {};
        }
        taken.Merge(std::move(counts));
    }

    if (!taken.Empty()) {
        try {
            std::vector<int32_t> staple_ids, content_ids;
            // The same id appears once per member and day, hence the removal of duplicates below.
            // Visits have no title to look up.
            for (const auto& [key, n] : taken.ids) {
                if (std::get<0>(key) == Kind::kStaple) staple_ids.push_back(std::get<1>(key));
                if (std::get<0>(key) == Kind::kContent) content_ids.push_back(std::get<1>(key));
            }
            const auto unique = [](std::vector<int32_t>& v) {
                std::sort(v.begin(), v.end());
                v.erase(std::unique(v.begin(), v.end()), v.end());
            };
            unique(staple_ids);
            unique(content_ids);
            const auto staples = Titles("ZAVIO_STAPLE", staple_ids);
            const auto contents = Titles("ZAVIO_CONTENT", content_ids);
            // Runs after both lookups have succeeded. A failed lookup thus leaves unwritten
            // untouched, and the counts return whole to unresolved without being booked twice.
            AddRows(taken, staples, contents, unwritten);
        } catch (const std::exception& e) {
            unresolved = std::move(taken);
            Warn("the titles of the counted hits could not be read", e);
            return false;
        }
    }
    // Tested apart from the new counts: rows of an earlier failed write are tried again even if no
    // hit has come in since.
    if (unwritten.Empty()) return true;
    try {
        Write(unwritten);
    } catch (const std::exception& e) {
        Warn("the counted hits could not be written", e);
        return false;
    }
    // Cleared only once Write has returned, which means after the commit.
    unwritten = {};
    warned = false;
    return true;
}

void HitLog::Impl::Run() {
    std::unique_lock lock(run_mu);
    while (!stopping) {
        // True means that the stop was asked for; false means that the interval has passed and a
        // write is due.
        if (wake.wait_for(lock, options.interval, [this] { return stopping; })) break;
        // Released during the write so that Stop can set its flag meanwhile. A wake-up sent in
        // that time is not lost, as the loop tests the flag again.
        lock.unlock();
        Flush();
        lock.lock();
    }
}

HitLog::HitLog(HitLogOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    // Started last, when Impl is complete. The thread holds a plain pointer to it, so it must be
    // joined before Impl goes; the destructor sees to that through Stop.
    impl_->writer = std::thread([impl = impl_.get()] { impl->Run(); });
}

HitLog::~HitLog() { Stop(); }

void HitLog::CountStaple(int32_t staple_id, int32_t member) {
    impl_->CountId(Kind::kStaple, staple_id, member);
}

void HitLog::CountContent(int32_t content_id, int32_t member) {
    impl_->CountId(Kind::kContent, content_id, member);
}

void HitLog::CountVisit(int32_t member) {
    // Visits leave a trace in member rows alone, so those of guests are not counted at all. The id
    // 0 just fills the key.
    if (IsMember(member)) impl_->CountId(Kind::kVisit, 0, member);
}

void HitLog::CountMedia(std::string_view title, Media kind, int32_t member) {
    const int32_t day = DayOf(platform::Now());
    std::string row_title = RowTitle(title);
    // Moving the title out is fine because Count calls the function at most once. The title is cut
    // before the lock is taken, which keeps the lock short.
    impl_->Count([&](Counts& c) { ++c.media[MediaKey{std::move(row_title), kind, member, day}]; });
}

bool HitLog::Flush() { return impl_->Flush(); }

void HitLog::Stop() noexcept {
    {
        const std::lock_guard lock(impl_->run_mu);
        // A second call, such as the destructor's after an explicit stop, has nothing left to do.
        if (impl_->stopping) return;
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    // Joined before the counting closes and the last flush starts, so hits counted while the
    // writer finishes are still taken.
    if (impl_->writer.joinable()) impl_->writer.join();
    impl_->stopped.store(true);
    // The last write: every hit of the requests that have been answered.
    try {
        if (!impl_->Flush()) {
            const std::lock_guard lock(impl_->flush_mu);
            platform::LogError("hit log: " + std::to_string(impl_->unwritten.Hits()) +
                               " counted hits could not be written at the stop");
        }
    } catch (const std::exception& e) {
        platform::LogError(std::string("hit log: the last write failed: ") + e.what());
    }
    const std::lock_guard lock(impl_->flush_mu);
    impl_->Drop();
}

std::shared_ptr<HitLog> HitLog::Of(const platform::Application& application) {
    return application.Get(kApplicationKey).ObjectAs<HitLog>();
}

void HitLog::Place(platform::Application& application, std::shared_ptr<HitLog> log) {
    application.Set(kApplicationKey, platform::Variant(std::move(log)));
}

int32_t HitLog::DayOf(platform::Date moment) {
    const int64_t s = moment.seconds;
    // Rounds down for negative seconds too: -1 gives -((1 + 86399) / 86400) = -1 and so the
    // midnight at -86400, where plain division would give 0 and the wrong day.
    const int64_t midnight = (s >= 0 ? s / kDay : -((-s + kDay - 1) / kDay)) * kDay;
    // Noon stands for the whole day, so all its moments give the same key: 90000 seconds lead to
    // midnight 86400 and then to 129600, which is turned into a stamp.
    return shared::DateToStamp(platform::Date{midnight + kDay / 2});
}

}  // namespace zv::server
