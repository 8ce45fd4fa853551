#include "zip/ZipTool.h"

#include <cstring>

namespace wisp {

// Placeholder bodies: the archive work is being built.

struct ZipTool::Writer {};

ZipError ZipError::posix(int errnum) { return {ZipPosixErrorDomain, errnum, QString::fromLocal8Bit(strerror(errnum))}; }

bool ZipTool::createZipFileAtPath(const QString&, const QString&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QString&, const QString&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QString&, bool) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QString&, bool, const QString&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QString&, bool, const QString&, const ZipProgressHandler&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QString&, bool, int, const QString&, bool,
                                  const ZipProgressHandler&, bool, const ZipEntryFilter&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QStringList&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QStringList&, const QString&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QStringList&, const QString&, const ZipProgressHandler&) { return false; }
bool ZipTool::createZipFileAtPath(const QString&, const QStringList&, const QString&, bool) { return false; }

ZipTool::ZipTool(const QString& path) : m_path(path) {}
ZipTool::~ZipTool() = default;
bool ZipTool::open() { return false; }
bool ZipTool::openForAppending() { return false; }
bool ZipTool::writeFolderAtPath(const QString&, const QString&, const QString&) { return false; }
bool ZipTool::writeFile(const QString&, const QString&) { return false; }
bool ZipTool::writeFileAtPath(const QString&, const QString&, const QString&) { return false; }
bool ZipTool::writeFileAtPath(const QString&, const QString&, int, const QString&, bool) { return false; }
bool ZipTool::writeData(const QByteArray&, const QString&, const QString&) { return false; }
bool ZipTool::writeData(const QByteArray&, const QString&, int, const QString&, bool) { return false; }
bool ZipTool::writeSymlinkFileAtPath(const QString&, const QString&, int, const QString&, bool) { return false; }
bool ZipTool::close() { return false; }
bool ZipTool::isOpen() const { return m_zip != nullptr; }

bool ZipTool::unzipFileAtPath(const QString&, const QString&) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, ZipToolUnzipDelegate*) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, bool, const QString&, ZipError*) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, bool, const QString&, ZipError*, ZipToolUnzipDelegate*) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, bool, const QString&, const UnzipProgressHandler&,
                              const UnzipCompletionHandler&) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, const UnzipProgressHandler&, const UnzipCompletionHandler&) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, bool, bool, const QString&, ZipError*, ZipToolUnzipDelegate*) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, bool, bool, const QString&, ZipError*, ZipToolUnzipDelegate*,
                              const UnzipProgressHandler&, const UnzipCompletionHandler&) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, bool, bool, int, const QString&, ZipError*,
                              ZipToolUnzipDelegate*, const UnzipProgressHandler&, const UnzipCompletionHandler&) { return false; }
bool ZipTool::unzipFileAtPath(const QString&, const QString&, bool, bool, const QString&, int, const QString&, ZipError*,
                              ZipToolUnzipDelegate*, const UnzipProgressHandler&, const UnzipCompletionHandler&) { return false; }

bool ZipTool::isFilePasswordProtectedAtPath(const QString&) { return false; }
bool ZipTool::isPasswordValidForArchiveAtPath(const QString&, const QString&, ZipError*) { return false; }
quint64 ZipTool::payloadSizeForArchiveAtPath(const QString&, ZipError*) { return 0; }

QString ZipTool::base64RFC4648(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding));
}
QString ZipTool::hexString(const QByteArray& data) { return QString::fromLatin1(data.toHex().toUpper()); }
QString ZipTool::sanitizedPath(const QString& name) { return name; }
bool ZipTool::escapesTargetDirectory(const QString&, const QString&) { return true; }
QString ZipTool::filenameString(const QByteArray& raw, quint16, quint16) { return QString::fromUtf8(raw); }
QDateTime ZipTool::dateWithMSDOSFormat(quint32) { return {}; }
quint32 ZipTool::msdosDateFromDate(const QDateTime&) { return 0; }

} // namespace wisp
