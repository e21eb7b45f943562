// One database transaction on the page's connection: the writes of a console action either all
// stay or none does.
#pragma once

namespace zv::platform::db {
class DbError;
}

namespace zv::admin {

// A unique index refused the row (another writer has just stored the same key).
bool IsUniqueViolation(const platform::db::DbError& e);

// Begins at construction and rolls back at destruction unless Commit ran. On SQLite it takes the
// write lock at once (BEGIN IMMEDIATE), so that two writers wait for each other instead of one
// failing halfway; on PostgreSQL a failed statement leaves the transaction to be rolled back.
class Transaction {
public:
    Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void Commit();

private:
    bool open_ = false;
};

}  // namespace zv::admin
