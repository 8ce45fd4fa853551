#pragma once

// One entry's data, read by the product itself from the archive file exactly
// where the central directory puts it (not part of the public interface).
//
// Every fact comes from the entry's central record (ZipEntryFacts): the
// method, the encryption, the CRC and both sizes. The local header is read
// only for where the data starts (its name's and extra field's lengths, found
// by ZipEntryIndex); an entry whose local header states its data otherwise
// than the central record is damaged. The data is the central compressed
// size's bytes from there, read with pread on a file the readers of one
// archive share; stored or deflated data is read here (zlib), other methods
// by the archive library given that entry's bytes alone (ZipLibraryDecoder),
// traditional PKWARE and WinZip AES encryption decrypted here first. The
// compressed bytes used must be exactly the central compressed size and the
// output exactly the central size: more or fewer is damage, and nothing past
// the central size is ever handed out. The CRC (not for WinZip AES of the
// second version, which states none) and the authentication code are
// checked before the entry counts as read.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace wisp::zipsupport {

class ZipEntryIndex;

class ZipEntryDataReader {
public:
    enum class Status {
        Data,             // a block of the entry's bytes
        End,              // all read, and every check passed
        WrongPassword,    // none given for an encrypted entry, or its check refuses the one given
        ChecksumMismatch, // the CRC or the authentication code does not match
        BadData,          // malformed, or not filling the central sizes exactly; a local header at odds
        Unsupported,      // a compression method or an encryption not read here
        ReadFailed,       // the archive file could not be read
    };
    enum class Cipher { None, Traditional, WinZipAes };

    explicit ZipEntryDataReader(const QByteArray& password);
    ~ZipEntryDataReader();
    ZipEntryDataReader(const ZipEntryDataReader&) = delete;
    ZipEntryDataReader& operator=(const ZipEntryDataReader&) = delete;

    // Starts on entry `number` (in archive order) of `index`, whose archive
    // is open as `fd` (read with pread only).
    void open(int fd, const ZipEntryIndex& index, qint64 number);

    // The next block of the entry's bytes, valid until the next call. Once
    // anything but Data, the same again.
    Status next(const char** data, size_t* size);

    // Reads no data, only what tells whether the password is the entry's:
    // End when its encryption header passes (or it is not encrypted).
    Status checkPassword();

    // How the entry opened is encrypted.
    Cipher cipher() const;
    // What went wrong, for the log.
    const QString& message() const;

private:
    struct State;
    Status begin();
    Status beginCipher();
    Status beginDecoder();
    Status finish();
    Status hand(const quint8* bytes, size_t size, const char** data, size_t* out);
    Status inflateNext(const char** data, size_t* size);
    Status fail(Status status, const QString& message);
    qint64 pull(quint8* into, size_t max);

    const QByteArray m_password;
    std::unique_ptr<State> m_state;
};

} // namespace wisp::zipsupport
