// IMemroy: the visitor's named values kept across requests in one GB2312 file per visitor,
// memory/<MEMID>.mem, found by the "MEMID" cookie or query parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zv/platform/variant.hpp"
#include "zv/runtime/export.hpp"

namespace zv::runtime {

class IRuntime;

class ZV_RUNTIME_API IMemroy : public platform::Object {
public:
    // Identifies the visitor from the page's request (IRuntime.OnStartPage must have run on this
    // thread) and loads the memory file, or starts a new memory with a fresh id and cookie.
    IMemroy();
    // Saves or deletes the file when the memory changed and IRuntime has not done so yet.
    ~IMemroy() override;

    // 0: the site's idle limit; more than 0: lapses that many minutes after the latest page, and
    // the cookie is kept as long; less than 0: the cookie expires now and the file goes at the end.
    void SetExpires(int32_t minutes);

    // Names are compared lower-cased. Read: the value, "" for an absent name.
    platform::Variant Content(std::string_view key) const;
    // The empty value (Empty, Null or "") removes the entry; any other value is stored.
    void SetContent(std::string_view key, const platform::Variant& value);

    const std::string& MemoryId() const noexcept { return memory_id_; }
    // True when the page's request names a memory file that exists: the visitor may bring values
    // of his own (a login), so a page cannot be answered as for a new visitor.
    static bool RequestNamesStoredMemory();
    // True when the memory was found by the "MEMID" cookie: not by a MEMID in the query, and not
    // new.
    bool FoundByCookie() const noexcept { return found_by_cookie_; }

    // Deletes the memory file now (the file error when it cannot be deleted); the entries stay,
    // so a changed memory is written again at the end of the page.
    void FreeMemory();

    // Moves the memory to a fresh id, with a new cookie, and deletes the old file now: an id that
    // was known before a login is worth nothing after it. The entries and Expires stay.
    void Renew();

private:
    friend class IRuntime;
    // The end-of-page rule: a changed memory with entries and Expires >= 0 is saved, any other
    // changed memory deleted. Failures are logged, never thrown.
    void Finish() noexcept;

    bool LoadMemory();
    void NewMemory();
    bool SaveMemory();
    // The "MEMID" cookie with the id; without expiry it lasts the browser's session.
    void SendCookie(std::optional<platform::Date> expires);
    std::vector<std::pair<std::string, platform::Variant>>::iterator Find(std::string_view name);

    std::vector<std::pair<std::string, platform::Variant>> entries_;  // in insertion order
    std::string memory_id_;
    std::string ip_addr_;
    std::string path_;  // physical path of the memory file, fixed once the id is known
    int32_t expires_ = 0;
    int32_t timeout_ = 60;
    bool changed_ = false;
    bool found_by_cookie_ = false;
    // False while the id is one this page made and no file has been written for it: nobody else
    // knows such an id yet, so there is no file to look for.
    bool file_may_exist_ = true;
};

}  // namespace zv::runtime
