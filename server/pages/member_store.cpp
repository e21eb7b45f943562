// The member pages' rules and rows: registration checks, new members, the login's lookup, the
// copy into the visitor memory, and site paths.
#include "member_store.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "password.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/schema.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server::pages {

using platform::Variant;

namespace {

// Checks typed registrations, turns them into rows and finds those rows again at login.
// RegisterMember repeats none of CheckRegistration's rules, so the check has to pass first. A
// member is two rows joined by UserId: the login row, which holds the password hash and is written
// first, and the member row, which LoadMember reads for registration and login alike.
// CopyIntoVisitor then spreads a loaded row over the visitor's memory. Nothing is kept here
// between calls, and SitePagePath works on its arguments alone.
constexpr const char* kLoginTable = "ZAVIO_USER_LOGIN";
constexpr const char* kUserTable = "ZAVIO_USER";
constexpr std::size_t kMaxPathBytes = 1024;
// Attempts at a UserId when registrations at the same moment keep taking the one drawn.
constexpr int kUserIdAttempts = 8;

// Works on bytes, so only ASCII digits pass: a full-width digit is several UTF-8 bytes, none of
// them in '0' to '9'. Empty text is refused.
bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A nick goes into pages, messages and the GB2312 memory file: it must be printable there.
bool IsShowable(std::string_view text) {
    for (char32_t cp : platform::DecodeUtf8(text)) {
        // U+FFFD is the replacement character, the usual mark of bytes that could not be decoded.
        if (cp < 0x20 || cp == 0x7F || cp == 0xFFFD ||
            !platform::Encodable(cp, platform::kCodePageGb))
            return false;
    }
    return true;
}

void Run(runtime::IRuntime& kernel, const std::string& sql) {
    kernel.Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
}

bool Exists(runtime::IRuntime& kernel, const std::string& sql) {
    const platform::db::RecordsetPtr rs = kernel.Execute(sql);
    // A null or closed recordset counts as no row. The answer is taken before Close, because the
    // cursor cannot be asked afterwards.
    const bool found = rs && rs->IsOpen() && !rs->Eof();
    if (rs) rs->Close();
    return found;
}

int64_t FirstNumber(runtime::IRuntime& kernel, const std::string& sql) {
    const platform::db::RecordsetPtr rs = kernel.Execute(sql);
    int64_t value = 0;
    if (rs && rs->IsOpen() && !rs->Eof()) value = shared::ToLng(rs->Field(0));
    if (rs) rs->Close();
    return value;
}

std::string Quoted(std::string_view text) { return "'" + shared::QuoteSQL(text) + "'"; }

// With claims_only just the login table is asked, which is enough after a refused insert because
// that table's indexes did the refusing. The column name goes into the SQL unquoted, so callers
// pass fixed names.
bool Taken(runtime::IRuntime& kernel, std::string_view column, std::string_view value,
           bool claims_only) {
    const std::string where = " WHERE " + std::string(column) + "=" + Quoted(value);
    if (Exists(kernel, std::string("SELECT SeqId FROM ") + kLoginTable + where)) return true;
    return !claims_only && Exists(kernel, std::string("SELECT SeqId FROM ") + kUserTable + where);
}

// A unique index refused the row: another registration has just taken one of its values.
bool IsUniqueViolation(const platform::db::DbError& e) {
    // The codes are compared as text. RegisterMember passes on an error with another code instead
    // of trying again.
    const std::string& code = e.EngineCode();
    return code == "2067" || code == "1555" || code == "23505";
}

}  // namespace

// The first broken rule decides the message. Nick and password are counted in code points, so a
// nick of 20 Chinese characters passes although it takes 60 bytes.
std::string CheckRegistration(const Registration& typed) {
    const std::size_t nick_length = platform::CodePointCount(typed.nick);
    if (nick_length == 0) return "请输入昵称";
    if (nick_length > kNickMaxLength)
        return "昵称不能超过" + std::to_string(kNickMaxLength) + "个字";
    if (!IsShowable(typed.nick)) return "昵称中含有不能使用的字符";
    if (typed.mobile.empty()) return "请输入手机号码";
    // Size in bytes equals the number of digits for any value that also passes the digit test
    // below.
    if (typed.mobile.size() > kMobileMaxLength)
        return "手机号码不能超过" + std::to_string(kMobileMaxLength) + "位";
    if (!IsDigits(typed.mobile)) return "手机号码只能由数字组成";
    const std::size_t password_length = platform::CodePointCount(typed.password);
    if (password_length == 0) return "请输入密码";
    if (password_length > kPasswordMaxLength)
        return "密码不能超过" + std::to_string(kPasswordMaxLength) + "位";
    if (password_length < kPasswordMinLength) {
        return "密码太简单，至少需要" + std::to_string(kPasswordMinLength) + "位";
    }
    if (typed.password == typed.mobile) return "密码太简单，不能与手机号码相同";
    return {};
}

NewMember RegisterMember(runtime::IRuntime& kernel, const Registration& typed,
                         std::string_view address) {
    // Members made elsewhere (the guest among them) have no login row, so their numbers and
    // nicks are looked up too; the login table's unique indexes settle registrations that race.
    if (Taken(kernel, "Mobile", typed.mobile, false))
        return {RegisterOutcome::kMobileTaken, nullptr};
    if (Taken(kernel, "Nick", typed.nick, false)) return {RegisterOutcome::kNickTaken, nullptr};
    // Hashed after the lookups, so a taken number or nick costs no hashing, and before the loop,
    // so a new attempt reuses the hash. The one timestamp likewise goes into both rows.
    const std::string hash = HashPassword(typed.password);
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    for (int attempt = 0; attempt < kUserIdAttempts; ++attempt) {
        // Above every member id in use, and above the guest even while no member exists.
        const int64_t next =
            std::max({FirstNumber(kernel, std::string("SELECT MAX(UserId) FROM ") + kUserTable),
                      FirstNumber(kernel, std::string("SELECT MAX(UserId) FROM ") + kLoginTable),
                      int64_t{runtime::kGuestUserId}}) +
            1;
        // LoadMember takes a 32-bit id: 2147483647 can still be given out, 2147483648 ends here
        // before the cast below could change it.
        if (next > std::numeric_limits<int32_t>::max()) {
            throw platform::ComError(platform::err::kOverflow, "会员号已经用完", "members");
        }
        const std::string id = std::to_string(next);
        try {
            Run(kernel, std::string("INSERT INTO ") + kLoginTable +
                            " (UserId,Mobile,Nick,Passwd,Intime) VALUES (" + id + "," +
                            Quoted(typed.mobile) + "," + Quoted(typed.nick) + "," + Quoted(hash) +
                            "," + std::to_string(now) + ")");
        } catch (const platform::db::DbError& e) {
            if (!IsUniqueViolation(e)) throw;
            // The error does not say which value collided, so the claims are looked up again. If
            // neither is found, the id was the cause, or the rival's claim has been withdrawn
            // since.
            if (Taken(kernel, "Mobile", typed.mobile, true))
                return {RegisterOutcome::kMobileTaken, nullptr};
            if (Taken(kernel, "Nick", typed.nick, true))
                return {RegisterOutcome::kNickTaken, nullptr};
            continue;  // the id went to a registration at the same moment: draw the next one
        }
        try {
            Run(kernel, std::string("INSERT INTO ") + kUserTable +
                            " (UserId,Nick,Mobile,Status,RegisterTime,RegisterIP) VALUES (" + id +
                            "," + Quoted(typed.nick) + "," + Quoted(typed.mobile) + "," +
                            std::to_string(kRegisteredLevel) + "," + std::to_string(now) + "," +
                            Quoted(address) + ")");
        } catch (...) {
            // Without its member row the claim would hold the number and the nick for nobody.
            try {
                // A failure of this delete is swallowed so that the caller gets the error of the
                // member insert, which the bare throw below passes on.
                Run(kernel, std::string("DELETE FROM ") + kLoginTable + " WHERE UserId=" + id);
            } catch (const std::exception&) {
            }
            throw;
        }
        return {RegisterOutcome::kRegistered, LoadMember(kernel, static_cast<int32_t>(next))};
    }
    throw platform::ComError(platform::err::kUnspecified, "注册的人太多，请稍后再试", "members");
}

std::shared_ptr<runtime::ITable> FindMember(runtime::IRuntime& kernel, std::string_view mobile,
                                            std::string_view password) {
    const std::shared_ptr<runtime::ITable> login = kernel.Table(kLoginTable);
    // The form of the number is tested first, so text that cannot be a stored number never reaches
    // the database.
    const bool found = IsDigits(mobile) && mobile.size() <= kMobileMaxLength &&
                       login->Exec("UserId,Passwd", "Mobile=" + Quoted(mobile));
    if (!found) {
        // Called only for the time it takes; without it an unknown number would be answered sooner
        // than a wrong password.
        VerifyNobody(password);
        return nullptr;
    }
    if (!VerifyPassword(shared::ToStr(login->Item("Passwd")), password)) return nullptr;
    return LoadMember(kernel, shared::ToLng(login->Item("UserId")));
}

std::shared_ptr<runtime::ITable> LoadMember(runtime::IRuntime& kernel, int32_t user_id) {
    // The guest may have a row in this table, yet is never returned as a member.
    if (user_id <= 0 || user_id == runtime::kGuestUserId) return nullptr;
    std::shared_ptr<runtime::ITable> row = kernel.Table(kUserTable);
    if (!row->Exec("*", "UserId=" + std::to_string(user_id))) return nullptr;
    return row;
}

void CopyIntoVisitor(runtime::IRuntime& kernel, const runtime::ITable& member,
                     runtime::IMemroy& memory, runtime::ITable& visitor) {
    // The schema decides which columns are copied, so the member row must have been loaded with
    // all of them, as LoadMember does with "*".
    const Variant schema = kernel.TableX(kUserTable);
    if (!schema.IsArray())
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: ZAVIO_USER", "members");
    for (const Variant& column : schema.AsArray().Items()) {
        const std::string name = shared::ToStr(column.AsArray()(0));
        const Variant value = member.Item(name);
        memory.SetContent(name, value);
        visitor.SetItem(name, value);
    }
}

std::string SitePagePath(std::string_view address, std::string_view home) {
    if (address.empty() || address.size() > kMaxPathBytes || home.empty() ||
        !address.starts_with(home))
        return {};
    // With a home of "/", the address "//host/x" passes the prefix test, but a browser reads it as
    // another host.
    if (address.size() > 1 && (address[1] == '/' || address[1] == '\\')) return {};
    for (char c : address) {
        // As a signed char, a UTF-8 byte above 0x7F would be negative and fail as a control
        // character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') return {};
    }
    const std::size_t question = address.find('?');
    std::string out(address.substr(0, question));
    if (question != std::string_view::npos) {
        // The same keys that every front page drops from its own address.
        static constexpr std::array<std::string_view, 3> kCarried = {"memid", "coopid", "referer"};
        std::string kept;
        std::string_view rest = address.substr(question + 1);
        while (!rest.empty()) {
            const std::size_t amp = rest.find('&');
            const std::string_view piece = rest.substr(0, amp);
            rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
            if (piece.empty()) continue;
            // The name is decoded and lowercased only for the comparison, so "MemId=5" and
            // "%6Demid=5" are both dropped, while kept pieces are copied as they came.
            // "/a?memid=5&&id=3" becomes "/a?id=3".
            const std::string name = platform::LCase(
                platform::UrlDecode(piece.substr(0, piece.find('=')), platform::kCodePageUtf8));
            if (std::find(kCarried.begin(), kCarried.end(), name) != kCarried.end()) continue;
            kept += (kept.empty() ? "" : "&") + std::string(piece);
        }
        // When every parameter was dropped, the question mark goes too.
        if (!kept.empty()) out += "?" + kept;
    }
    return platform::Replace(out, "$", "%24");
}

}  // namespace zv::server::pages
