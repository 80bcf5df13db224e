// A settings file: a flat text-to-text dictionary stored as key{value}
// lines, UTF-8, TEA-encrypted as a whole with a key derived from a password
// (an empty password stores it in the clear). Values may hold "%APP_DIR%",
// which reads back as the program's folder.
#pragma once

#include "gt/core/lang/Binary.h"
#include "gt/core/lang/String.h"
#include "gt/core/util/Dictionary.h"

namespace tunnel {

class EncryptedProperties {
public:
    // A file larger than this is not read: settings files are small, and
    // another process may write them.
    static constexpr int MAX_FILE_BYTES = 4 * 1024 * 1024;
    // Copies of bytes that did not load, kept beside the file: "<file>.bak",
    // then ".bak2" up to this.
    static constexpr int MAX_KEPT_COPIES = 20;

    // Keeps both and loads the file at once.
    EncryptedProperties(gt::core::String const& path, gt::core::String const& password);
    EncryptedProperties(EncryptedProperties const&) = delete;
    EncryptedProperties& operator=(EncryptedProperties const&) = delete;
    virtual ~EncryptedProperties();

    // Reads the file again; a missing, unreadable or undecryptable file
    // gives an empty store, a damaged one the entries that survive in it.
    void load();
    // Why the last load did not load the file that is there cleanly: it
    // cannot be read, is no regular file, is too large, was enciphered with
    // another computer's key, or is damaged. Begins with the file's path;
    // empty after a clean load and when the file is missing.
    gt::core::String const& lastLoadError() const { return m_loadError; }
    // The last load could not read the file that is there: every save is
    // refused until a load reads it.
    bool isUnreadable() const { return m_unreadable; }
    // The last load read bytes that did not load cleanly, and no save has
    // replaced them yet: the first save keeps them in a copy beside the file
    // (see keepUnloaded) before it writes.
    bool hasUnloadedBytes() const { return !m_unloaded.isEmpty(); }
    // Keeps the bytes of the last load that did not load cleanly in a new
    // file beside this one, "<file>.bak" (or ".bak2", ".bak3", ... when that
    // holds other bytes; one that holds these bytes already is used), so that
    // they are never lost to a save. True when there is nothing to keep or
    // the copy holds them (see keptCopy); else false, with the reason in
    // words when reason is given.
    bool keepUnloaded(gt::core::String* reason);
    // The copy that keepUnloaded made or found since the last load; empty
    // when there is none.
    gt::core::String const& keptCopy() const { return m_keptCopy; }
    // When nothing of the file loaded (a computer renamed, and renamed back
    // since a save replaced its file under the other name), puts back the
    // newest kept copy beside it that loads cleanly with this store's key:
    // the file's present bytes are kept first (see keepUnloaded), then the
    // copy's bytes replace it and the file is loaded again. True when it
    // did, with the copy's path in restored and that of the copy of the
    // replaced bytes in kept; false when there is no such copy or it could
    // not be put back (the file is then as it was).
    bool restoreKeptCopy(gt::core::String* restored, gt::core::String* kept);
    // The value with "%APP_DIR%" expanded, or an empty text.
    gt::core::String get(gt::core::String const& key) const;
    // Replaces every entry and writes the file (creating its folder); true
    // when the file now reads back with them. Refused, with false and neither
    // the store nor the file changed: an entry that the file cannot hold (see
    // canStore), entries that would make the file larger than
    // MAX_FILE_BYTES, any save while the last load could not read the file
    // that is there (see lastLoadError; load() again once it can be read),
    // and a save whose copy of bytes that did not load cannot be kept (see
    // keepUnloaded). A failed write keeps the entries in memory.
    bool setAll(gt::core::Dictionary<gt::core::String> const& values);
    // Stores one entry and writes the file with all entries; false as setAll.
    bool set(gt::core::String const& key, gt::core::String const& value);
    // Stores several entries and writes the file once, so that another
    // process reads all of them or none; false as setAll (one refused entry
    // refuses them all).
    bool set(gt::core::Dictionary<gt::core::String> const& entries);

    gt::core::Dictionary<gt::core::String> const& values() const { return m_values; }
    gt::core::String const& path() const { return m_path; }
    // Whether the last set or setAll reached the file.
    bool lastSaveSucceeded() const { return m_saved; }
    // Why the last set or setAll failed, in words for the user who typed
    // the value (which key, what is wrong) or the file's path and the
    // system's error text; empty after a success.
    gt::core::String const& lastSaveError() const { return m_saveError; }

    // Whether an entry reads back from the file as it is: a key of
    // characters above 32 without braces, and a value whose braces pair up
    // and that holds no U+0000; neither with an unpaired surrogate (UTF-8 has
    // none: it reads back as U+FFFD).
    static bool canStore(gt::core::String const& key, gt::core::String const& value);

    // The file's bytes for a dictionary, and the dictionary of a file's bytes.
    static gt::core::Binary encode(gt::core::Dictionary<gt::core::String> const& raw,
                                   gt::core::String const& password);
    static gt::core::Dictionary<gt::core::String> decode(gt::core::Binary const& bytes,
                                                         gt::core::String const& password);

private:
    void _expand();
    gt::core::String _read(gt::core::Binary* bytes) const;
    gt::core::String _copyName(int n) const;
    // decode, telling why the bytes did not load cleanly (empty when they did).
    static gt::core::String _decode(gt::core::Binary const& bytes, gt::core::String const& password,
                                    gt::core::Dictionary<gt::core::String>* raw);
    // Why the entry cannot be stored, in words; empty when it can.
    static gt::core::String _refusal(gt::core::String const& key, gt::core::String const& value);
    bool _refuse(gt::core::Dictionary<gt::core::String> const& values);
    bool _store(gt::core::Dictionary<gt::core::String> const& raw,
                gt::core::Dictionary<gt::core::String> const& changed);
    bool _save(gt::core::Binary const& bytes);

    gt::core::String m_path;
    gt::core::String m_password;
    gt::core::Dictionary<gt::core::String> m_values;
    gt::core::Dictionary<gt::core::String> m_raw;
    bool m_saved;
    gt::core::String m_saveError;
    gt::core::String m_loadError;
    // The last load found a file it could not read (not one it could not
    // decipher): saves are refused until a load reads it.
    bool m_unreadable;
    // The bytes of the last load when they did not load cleanly, until a
    // save replaces them (after keeping them in m_keptCopy).
    gt::core::Binary m_unloaded;
    gt::core::String m_keptCopy;
};

}  // namespace tunnel
