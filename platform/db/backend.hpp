// The engine behind a Connection: runs one SQL text and returns its rows, buffered.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zv/platform/db.hpp"

namespace zv::platform::db {

class Backend {
public:
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;
    // Runs the one statement of the text (blanks, ";" and comments may follow it). Text holding
    // a second statement is refused with a DbError, and nothing of it runs.
    virtual ResultData Run(std::string_view sql) = 0;
    // Ends what a page may have left open (a transaction) so that the next page finds the
    // connection as a new one; false when the connection is no longer usable.
    virtual bool ResetForReuse() noexcept = 0;
};

// Whether the statement's first word, after blanks and opening brackets, is the keyword
// (upper-case), in any letter case.
bool BeginsWithKeyword(std::string_view sql, std::string_view keyword) noexcept;

// The description of the error for text that holds more than one statement.
inline constexpr const char* kOneStatement = "一次只能执行一条语句";

// Opens the engine; raises a ComError with the engine's message when it refuses.
std::unique_ptr<Backend> OpenSqlite(const std::string& path, OpenMode mode);
std::unique_ptr<Backend> OpenPostgresql(const std::string& conninfo);

}  // namespace zv::platform::db
