// The site's hit log: hits of sections, contents and media items, and each member's activity,
// counted in memory on the request's path and written by a thread of its own, a few seconds'
// worth per transaction, into ZAVIO_STAPLE_LOG, ZAVIO_CONTENT_LOG, ZAVIO_MATTER_LOG and
// ZAVIO_USER_LOG.
//
// A log row holds one day: one row per title (or member) and day, whose Intime is that day's
// 12:00:00 on the server's clock. Report ranges run from one midnight to another, the end
// included, so a noon stamp puts each day's row into exactly the ranges that cover the day.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zv/platform/host.hpp"
#include "zv/platform/variant.hpp"

namespace zv::server {

struct HitLogOptions {
    std::string connection;                    // the site's database
    std::chrono::milliseconds interval{3000};  // between two writes
};

class HitLog : public platform::Object {
public:
    // The longest title a row keeps, in characters.
    static constexpr std::size_t kTitleLimit = 255;

    enum class Media { kView, kDownload };

    // Starts the writer thread.
    explicit HitLog(HitLogOptions options);
    HitLog(const HitLog&) = delete;
    HitLog& operator=(const HitLog&) = delete;
    // Stop.
    ~HitLog() override;

    // Count now, in memory; nothing here touches the database. member is the visitor's member
    // id, 0 for none. A section or content id that names no row when the counts are written is
    // dropped, with the member's hit on it.
    void CountStaple(int32_t staple_id, int32_t member);
    void CountContent(int32_t content_id, int32_t member);
    void CountMedia(std::string_view title, Media kind, int32_t member);
    // A member seen on a page that counts nothing else: he is active that day.
    void CountVisit(int32_t member);

    // Writes everything counted so far in one transaction; false when the database refused it,
    // and the counts wait for the next write. The writer thread calls it every interval.
    bool Flush();
    // Stops the writer thread after one last write. Hits counted after Stop are not written.
    void Stop() noexcept;

    // The log a server placed in the site's Application store; nullptr when there is none.
    static std::shared_ptr<HitLog> Of(const platform::Application& application);
    static void Place(platform::Application& application, std::shared_ptr<HitLog> log);

    // The Timeval that stands for the moment's day in the logs: that day's 12:00:00.
    static int32_t DayOf(platform::Date moment);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv::server
