// Transactions on the page's connection.
#include "shell/transaction.hpp"

#include <string>

#include "shell/env.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/log.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

namespace {

// Sends the transaction statements as plain text without asking for records. open_ tells the
// destructor whether there is anything to roll back: it is set once BEGIN has succeeded and
// cleared once COMMIT has.
void Run(const char* sql) {
    Kernel().Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
}

}  // namespace

bool IsUniqueViolation(const platform::db::DbError& e) {
    const std::string& code = e.EngineCode();
    // SQLite's extended codes of a unique index and of a primary key; PostgreSQL's SQLSTATE.
    return code == "2067" || code == "1555" || code == "23505";
}

Transaction::Transaction() {
    const std::string connection = shared::ToStr(shared::GetAppCache("Zavio.Connection"));
    Run(platform::db::EngineOf(connection) == platform::db::Engine::kSqlite ? "BEGIN IMMEDIATE"
                                                                            : "BEGIN");
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    // A destructor that lets an exception out ends the process, so a failed rollback is only
    // logged.
    try {
        Run("ROLLBACK");
    } catch (const std::exception& e) {
        platform::LogError(std::string("console: the rollback failed: ") + e.what());
    }
}

void Transaction::Commit() {
    // If COMMIT throws, open_ is still true and the destructor rolls back.
    Run("COMMIT");
    open_ = false;
}

}  // namespace zv::admin
