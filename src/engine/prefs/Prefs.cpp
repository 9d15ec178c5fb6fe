/*
 * Runs gets, sets and deletes as prepared SQLite statements on one process-wide connection, under
 * one mutex. Open builds the connection with its statements and publishes it only after every step
 * has succeeded. The typed getters go through Lookup and the setters through Write, each passing a
 * small callback for the value column. Without a connection the getters quietly give their
 * default, while setters, deletes and Save log an error and return false.
 */
#include "engine/prefs/Prefs.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include <sqlite3.h>

#include "engine/base/Log.h"

namespace engine {
namespace {

// These numbers are written to the type column of the file, so changing one would hide existing
// rows from their getter. kAny is a lookup argument and is never stored.
enum ValueType { kAny = -1, kInt = 0, kFloat = 1, kString = 2 };

class Statement {
public:
    Statement() = default;
    // Finalizing null does nothing in SQLite, so a Statement that was never prepared, or whose
    // Prepare failed, can be destroyed too.
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) ==
               SQLITE_OK;
    }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Resets and clears a statement's bindings when a use of it ends, however it ends.
class Use {
public:
    explicit Use(const Statement& statement) : statement_(statement.get()) {}
    ~Use() {
        // Without the reset, a select that stopped on its row would hold its read transaction
        // open, and the next bind on the same statement would be refused.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    sqlite3_stmt* operator->() const { return statement_; }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_;
};

std::mutex gMutex;

// Destroying a Connection finalizes its statements but does not close db. Whoever deletes one must
// keep the handle and close it afterwards.
struct Connection {
    sqlite3* db = nullptr;
    Statement select, upsert, remove, removeAll;
};

Connection* gConnection = nullptr;  // guarded by gMutex

// The caller must hold gMutex. Does nothing when no store is open.
void CloseLocked() {
    if (!gConnection) return;
    sqlite3* db = gConnection->db;
    delete gConnection;  // finalizes the statements first
    gConnection = nullptr;
    sqlite3_close_v2(db);
}

bool Bind(sqlite3_stmt* statement, int position, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call. The
    // length is passed because a string_view has no terminating zero to rely on.
    return sqlite3_bind_text(statement, position, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

// Call it with gMutex held and before the next call on the connection, which could replace the
// error text that SQLite keeps there.
void LogFailure(const char* operation, std::string_view key) {
    const char* reason = gConnection ? sqlite3_errmsg(gConnection->db) : "the store is not open";
    Log::Error(std::string("Prefs.") + operation + "(" + std::string(key) + "): " + reason);
}

bool Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        Log::Error(std::string("Prefs: ") + (message ? message : sqlite3_errstr(rc)));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Runs the select for `key`; calls `read` with the row when it exists and has `type` (any type
// for kAny).
template <class Read>
void Lookup(std::string_view key, int type, Read read) {
    std::lock_guard lock(gMutex);
    if (!gConnection) return;
    // Declared after the lock and so destroyed before it: the statement is reset before another
    // thread can use it.
    Use use(gConnection->select);
    if (!Bind(use.get(), 1, key)) return;
    const int rc = sqlite3_step(use.get());
    if (rc == SQLITE_ROW) {
        // After SetInt a row has type 0, so GetFloat, asking for 1, never runs `read` and its
        // default stands.
        if (type == kAny || sqlite3_column_int(use.get(), 0) == type) read(use.get());
    } else if (rc != SQLITE_DONE) {
        LogFailure("Get", key);
    }
}

// Binds the key as ?1 and the type as ?2, and leaves ?3 to `bindValue`. The chain of tests stops
// at the first failure, so the logged reason belongs to the step that failed.
template <class BindValue>
bool Write(std::string_view key, int type, BindValue bindValue) {
    std::lock_guard lock(gMutex);
    if (!gConnection) {
        LogFailure("Set", key);
        return false;
    }
    Use use(gConnection->upsert);
    if (!Bind(use.get(), 1, key) || sqlite3_bind_int(use.get(), 2, type) != SQLITE_OK ||
        !bindValue(use.get()) || sqlite3_step(use.get()) != SQLITE_DONE) {
        LogFailure("Set", key);
        return false;
    }
    return true;
}

}  // namespace

bool Prefs::Open(const std::string& file) {
    std::lock_guard lock(gMutex);
    // The old store is closed before the new one is tried, so after a failed Open no store is
    // open.
    CloseLocked();
    std::error_code ignored;
    const auto folder = std::filesystem::path(file).parent_path();
    // An error here is dropped because a folder that is still missing makes the open below fail,
    // and that is reported.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

    auto connection = std::make_unique<Connection>();
    // NOMUTEX turns off SQLite's own locking of the connection; gMutex must therefore be held
    // around each use of it.
    const int rc =
        sqlite3_open_v2(file.c_str(), &connection->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand out a handle even when opening fails, so it is closed here, after reset has
    // finalized the statements. `why` is already a copy of the error text, which belongs to the
    // handle.
    auto fail = [&](const std::string& why) {
        Log::Error("Prefs.Open(" + file + "): " + why);
        sqlite3* db = connection->db;
        connection.reset();
        sqlite3_close_v2(db);
        return false;
    };
    if (rc != SQLITE_OK) {
        return fail(connection->db ? sqlite3_errmsg(connection->db) : sqlite3_errstr(rc));
    }
    // Lets a statement wait up to 5000 ms for another process's lock before it fails as busy.
    sqlite3_busy_timeout(connection->db, 5000);
    // WAL: a committed write is in the log file before the call returns, so a crash of the
    // process cannot lose it; NORMAL leaves the fsync to checkpoints (Save).
    if (!Exec(connection->db, "PRAGMA journal_mode=WAL") ||
        !Exec(connection->db, "PRAGMA synchronous=NORMAL") ||
        !Exec(connection->db,
              "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
              "type INTEGER NOT NULL, value)")) {
        return fail("not a usable preference store");
    }
    // Prepared after the table is created, because preparing SQL against a missing table fails.
    if (!connection->select.Prepare(connection->db,
                                    "SELECT type, value FROM prefs WHERE key = ?1") ||
        !connection->upsert.Prepare(connection->db,
                                    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                                    "ON CONFLICT(key) DO UPDATE SET type = ?2, value = ?3") ||
        !connection->remove.Prepare(connection->db, "DELETE FROM prefs WHERE key = ?1") ||
        !connection->removeAll.Prepare(connection->db, "DELETE FROM prefs")) {
        return fail(sqlite3_errmsg(connection->db));
    }
    gConnection = connection.release();
    return true;
}

void Prefs::Close() {
    std::lock_guard lock(gMutex);
    CloseLocked();
}

bool Prefs::IsOpen() {
    std::lock_guard lock(gMutex);
    return gConnection != nullptr;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string result(defaultValue);
    Lookup(key, kString, [&](sqlite3_stmt* row) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        // The text is fetched before its byte count, so the count is that of the UTF-8 form.
        // Passing the length keeps embedded zeros, and a NULL value reads as an empty string.
        result.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(row, 1)));
    });
    return result;
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    int result = defaultValue;
    Lookup(key, kInt, [&](sqlite3_stmt* row) { result = sqlite3_column_int(row, 1); });
    return result;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    float result = defaultValue;
    Lookup(key, kFloat,
           [&](sqlite3_stmt* row) { result = static_cast<float>(sqlite3_column_double(row, 1)); });
    return result;
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
    return Write(key, kString, [&](sqlite3_stmt* statement) { return Bind(statement, 3, value); });
}

bool Prefs::SetInt(std::string_view key, int value) {
    return Write(key, kInt, [&](sqlite3_stmt* statement) {
        return sqlite3_bind_int(statement, 3, value) == SQLITE_OK;
    });
}

bool Prefs::SetFloat(std::string_view key, float value) {
    return Write(key, kFloat, [&](sqlite3_stmt* statement) {
        return sqlite3_bind_double(statement, 3, value) == SQLITE_OK;
    });
}

bool Prefs::HasKey(std::string_view key) {
    bool found = false;
    Lookup(key, kAny, [&](sqlite3_stmt*) { found = true; });
    return found;
}

bool Prefs::DeleteKey(std::string_view key) {
    std::lock_guard lock(gMutex);
    if (!gConnection) {
        LogFailure("DeleteKey", key);
        return false;
    }
    Use use(gConnection->remove);
    // Deleting a key that does not exist also ends in SQLITE_DONE, so it returns true.
    if (!Bind(use.get(), 1, key) || sqlite3_step(use.get()) != SQLITE_DONE) {
        LogFailure("DeleteKey", key);
        return false;
    }
    return true;
}

bool Prefs::DeleteAll() {
    std::lock_guard lock(gMutex);
    if (!gConnection) {
        LogFailure("DeleteAll", "");
        return false;
    }
    Use use(gConnection->removeAll);
    if (sqlite3_step(use.get()) != SQLITE_DONE) {
        LogFailure("DeleteAll", "");
        return false;
    }
    return true;
}

bool Prefs::Save() {
    std::lock_guard lock(gMutex);
    if (!gConnection) {
        LogFailure("Save", "");
        return false;
    }
    int logFrames = 0, copied = 0;
    // A FULL checkpoint waits, within the busy timeout, for writers and for readers of older
    // states before it copies the log.
    const int rc = sqlite3_wal_checkpoint_v2(gConnection->db, nullptr, SQLITE_CHECKPOINT_FULL,
                                             &logFrames, &copied);
    // BUSY means another process is reading or writing the same store: the changes are
    // committed and that process (or a later Save) moves them into the database file.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        LogFailure("Save", "");
        return false;
    }
    return true;
}

}  // namespace engine
