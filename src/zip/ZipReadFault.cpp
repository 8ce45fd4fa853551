#include "zip/ZipReadFault.h"

#include "zip/ZipEntryIndex.h"
#include "zip/ZipEntryFacts.h"

namespace wisp::zipsupport {

namespace {

constexpr int kEntriesJudgedOn = 16;
constexpr quint16 kWinZipAesMethod = 99;

// Whether another encrypted entry than `failed`, one with data, reads whole
// and sound with `password`: the smallest of the first kEntriesJudgedOn
// others whose encryption header passes.
bool anotherEntryReads(int fd, const ZipEntryIndex& index, qint64 failed, const QByteArray& password)
{
    ZipEntryDataReader reader(password);
    qint64 witness = -1;
    quint64 witnessSize = 0;
    int judged = 0;
    for (qint64 n = 0; n < index.entryCount() && judged < kEntriesJudgedOn; ++n) {
        ZipEntryFacts facts;
        // An empty traditional entry has nothing to check past its header
        // (an empty WinZip AES entry still has its authentication code).
        if (n == failed || !ZipEntryFacts::read(index, n, facts) || !facts.encrypted()
            || (facts.record.uncompressedSize == 0 && facts.record.method != kWinZipAesMethod))
            continue;
        ++judged;
        reader.open(fd, index, n);
        if (reader.checkPassword() == ZipEntryDataReader::Status::End
            && (witness < 0 || facts.record.compressedSize < witnessSize)) {
            witness = n;
            witnessSize = facts.record.compressedSize;
        }
    }
    if (witness < 0)
        return false;
    reader.open(fd, index, witness);
    const char* data = nullptr;
    size_t size = 0;
    ZipEntryDataReader::Status status;
    while ((status = reader.next(&data, &size)) == ZipEntryDataReader::Status::Data) {
    }
    return status == ZipEntryDataReader::Status::End;
}

} // namespace

ReadFault readFault(ZipEntryDataReader::Status status, ZipEntryDataReader::Cipher cipher, int fd,
                    const ZipEntryIndex& index, qint64 number, const QByteArray& password)
{
    using Status = ZipEntryDataReader::Status;
    using Cipher = ZipEntryDataReader::Cipher;
    switch (status) {
    case Status::Unsupported:
        return ReadFault::Unsupported;
    case Status::WrongPassword:
        // The entry's header refused it: its own check, or damage to it.
        if (password.isEmpty())
            return ReadFault::WrongPassword;
        return anotherEntryReads(fd, index, number, password) ? ReadFault::Damaged : ReadFault::WrongPassword;
    case Status::ChecksumMismatch:
    case Status::BadData:
        // Past a traditional check byte, a wrong password reads as damage.
        if (cipher == Cipher::Traditional && !password.isEmpty())
            return anotherEntryReads(fd, index, number, password) ? ReadFault::Damaged : ReadFault::WrongPassword;
        return ReadFault::Damaged;
    case Status::ReadFailed:
    case Status::Data:
    case Status::End:
        break;
    }
    return ReadFault::Damaged;
}

} // namespace wisp::zipsupport
