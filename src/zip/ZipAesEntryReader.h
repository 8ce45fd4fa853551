#pragma once

// The data of WinZip AES entries, read straight from the archive file (not
// part of the public interface). Keys come from the password and the entry's
// salt; the password check comes first, the data is authenticated (HMAC-SHA1
// over what is stored) as it is decrypted (AES in counter mode) and
// inflated, and the code at its end is compared before the entry counts as
// read. Extraction lanes read their encrypted entries through it: deriving
// each entry's keys is most of an encrypted restore's work, and done here it
// takes less than half the time.

#include "zip/ZipCentralDirectory.h"

#include <QByteArray>

#include <memory>

namespace wisp::zipsupport {

class ZipAesEntryReader {
public:
    enum class Status {
        Data,          // a block of the entry's bytes
        End,           // all read, and every check passed
        WrongPassword, // the password check failed
        Damaged,       // the authentication code or the CRC does not match
        BadData,       // the compressed data is malformed or of the wrong size
        ReadFailed,    // the archive file could not be read
    };

    explicit ZipAesEntryReader(const QByteArray& password);
    ~ZipAesEntryReader();
    ZipAesEntryReader(const ZipAesEntryReader&) = delete;
    ZipAesEntryReader& operator=(const ZipAesEntryReader&) = delete;

    // Whether the entry of this record is one it reads: WinZip AES, stored
    // or deflated underneath.
    static bool reads(const CentralRecordView& record);

    // Starts on the entry of `record` in the archive open as `fd`, whose data
    // (salt first) starts at `dataOffset`.
    void open(int fd, const CentralRecordView& record, quint64 dataOffset);

    // The next block of the entry's bytes, valid until the next call.
    Status next(const char** data, size_t* size);

    // What went wrong, for the log.
    const char* message() const { return m_message; }

private:
    struct State;
    Status start();
    Status readStored(size_t want);
    Status finish();
    Status failed(Status status, const char* message);

    const QByteArray m_password;
    std::unique_ptr<State> m_state;
    const char* m_message = "";
};

} // namespace wisp::zipsupport
