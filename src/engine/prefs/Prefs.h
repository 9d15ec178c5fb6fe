#pragma once
// The engine's key-value preference store: strings, 32-bit integers and floats by key, kept in
// an SQLite database file that the host names (outside the writable data folder).
//
// Durability: every Set and Delete is its own committed transaction (SQLite in WAL mode), so a
// crash of the process right after the call loses nothing, with or without Save. Save()
// additionally checkpoints the log into the database file with fsync, so what was saved also
// survives a power failure. Several processes may use the same file at once; each Get reads
// the file's current state.
//
// Keys are plain text bound as parameters of prepared statements, never pasted into SQL.
// A key holds one type; getting it as another type gives the default (as does a missing key
// or a store that is not open). Setters return false (and log an error) when the store is not
// open or the write failed; nothing throws.
//
// Thread safe: every operation may be called from any thread (one lock around the connection).

#include <string>
#include <string_view>

namespace engine {

class Prefs {
public:
    // Opens (creating it and its folder when missing) the store in `file`, closing any store
    // opened before. False, with a logged error, when the file cannot be used as a store.
    static bool Open(const std::string& file);
    // Closes the store; later calls behave as for a store that was never opened.
    static void Close();
    static bool IsOpen();

    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);

    static bool SetString(std::string_view key, std::string_view value);
    static bool SetInt(std::string_view key, int value);
    static bool SetFloat(std::string_view key, float value);

    static bool HasKey(std::string_view key);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();
    // Makes everything set so far durable on disk (see above).
    static bool Save();
};

}  // namespace engine
