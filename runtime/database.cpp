// The page's database connection, IRuntime's database members and the katakana escape.
#include <array>
#include <unordered_map>
#include <utility>

#include "database_internal.hpp"
#include "module_state.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/database.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::runtime {

using platform::Variant;
namespace db = platform::db;

namespace {

thread_local ModuleState t_state;

// The letters of the escape table; entry i has the token "Jn<i>;".
constexpr std::array<char32_t, 26> kKatakana = {
    0x30B4, 0x30AC, 0x30AE, 0x30B0, 0x30B2, 0x30B6, 0x30B8, 0x30BA, 0x30C5,
    0x30C7, 0x30C9, 0x30DD, 0x30D9, 0x30D7, 0x30D3, 0x30D1, 0x30F4, 0x30DC,
    0x30DA, 0x30D6, 0x30D4, 0x30D0, 0x30C2, 0x30C0, 0x30BE, 0x30BC,
};

int KatakanaIndex(char32_t cp) noexcept {
    for (std::size_t i = 0; i < kKatakana.size(); ++i) {
        if (kKatakana[i] == cp) return static_cast<int>(i);
    }
    return -1;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

ModuleState& State() noexcept { return t_state; }

std::string EscapeKatakana(std::string_view text) {
    if (text.find('\xE3') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Every letter of the table is U+30xx, three bytes beginning with 0xE3 in UTF-8.
        if (static_cast<unsigned char>(text[pos]) != 0xE3) {
            out.push_back(text[pos++]);
            continue;
        }
        const std::size_t begin = pos;
        const char32_t cp = platform::NextCodePoint(text, pos);
        const int i = KatakanaIndex(cp);
        if (i < 0) {
            out.append(text.substr(begin, pos - begin));
        } else {
            out += "Jn" + std::to_string(i) + ";";
        }
    }
    return out;
}

std::string UnescapeKatakana(std::string_view text) {
    std::string out;
    UnescapeKatakanaTo(text, out);
    return out;
}

void UnescapeKatakanaTo(std::string_view text, std::string& out) {
    if (text.find("Jn") == std::string_view::npos) {
        out.assign(text);
        return;
    }
    out.clear();
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text.compare(pos, 2, "Jn") == 0 && pos + 3 < text.size() && IsDigit(text[pos + 2])) {
            // A token is "Jn", a number 0 to 25 written without leading zero, and ";".
            int value = text[pos + 2] - '0';
            std::size_t end = pos + 3;
            if (IsDigit(text[end]) && value != 0) {
                value = value * 10 + (text[end] - '0');
                ++end;
            }
            if (end < text.size() && text[end] == ';' && value <= 25) {
                platform::AppendUtf8(out, kKatakana[static_cast<std::size_t>(value)]);
                pos = end + 1;
                continue;
            }
        }
        out.push_back(text[pos++]);
    }
}

Variant GetTableSchema(std::string_view name) {
    return TableSchemaIn(shared::GetAppCache("Zavio.Table"), name);
}

Variant TableSchemaIn(const Variant& schema, std::string_view name) {
    if (!schema.IsArray()) return Variant();
    const platform::Array& tables = schema.AsArray();
    if (tables.Rank() != 2) return Variant();
    // Each page makes several rows: the tables are looked up by name once per version of the
    // setting (arrays compare by identity) on each thread.
    thread_local Variant indexed;
    thread_local std::unordered_map<std::string, Variant> by_name;
    if (!(indexed == schema)) {
        by_name.clear();
        for (int32_t i = 0; i <= tables.UBound(1); ++i) {
            by_name.emplace(platform::UCase(shared::ToStr(tables(i, 0))), tables(i, 1));
        }
        indexed = schema;
    }
    const auto it = by_name.find(platform::UCase(name));
    return it == by_name.end() ? Variant() : it->second;
}

void OpenConnection() {
    ModuleState& st = State();
    if (st.connected) return;
    // An open connection from the pool, kept open between pages; when none can be had, a fresh
    // closed object, so that the statement fails with the closed object's error and the page's
    // next query tries again cleanly.
    try {
        st.connection = db::ConnectionPool::Shared().Take(
            shared::ToStr(shared::GetAppCache("Zavio.Connection")));
        st.connected = true;
    } catch (const std::exception& e) {
        st.connection = std::make_shared<db::Connection>();
        st.connected = false;
        platform::LogWarning(std::string("database connection failed: ") + e.what());
    }
}

db::Connection& PageConnection() {
    OpenConnection();
    ModuleState& st = State();
    if (!st.connection)
        throw platform::ComError(db::err::kObjectClosed, "对象关闭时，不允许操作。", "IRuntime");
    return *st.connection;
}

db::RecordsetPtr ExecuteQuery(std::string_view sql, Variant* affected, int32_t options) {
    db::Connection& connection = PageConnection();
    return connection.Execute(EscapeKatakana(sql), affected, options);
}

const db::ConnectionPtr& IRuntime::ActiveConnection() const noexcept { return State().connection; }

void IRuntime::SetActiveConnection(db::ConnectionPtr connection) {
    State().connection = std::move(connection);
}

bool IRuntime::Connect() const noexcept { return State().connected; }

db::RecordsetPtr IRuntime::Execute(std::string_view sql, Variant* affect, int32_t options) {
    db::RecordsetPtr rs = ExecuteQuery(sql, affect, options);
    ++count_;
    return rs;
}

void IRuntime::ResetConnectionState() noexcept {
    State().connected = false;
    count_ = 0;
}

void IRuntime::CloseConnection() noexcept {
    ModuleState& st = State();
    // The pool resets the connection (an open transaction is rolled back) before any other page
    // may take it, and closes it when that fails or the page still holds the object.
    if (st.connected && st.connection) db::ConnectionPool::Shared().Give(std::move(st.connection));
    st.connection.reset();
    st.connected = false;
}

}  // namespace zv::runtime
