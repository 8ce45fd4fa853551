#include "zip/ZipArchiveEntries.h"

#include "zip/ZipReader.h"
#include "zip/ZipTool.h"

#include <numeric>

namespace wisp::zipsupport {

ZipArchiveEntries::ZipArchiveEntries(const QString& path, std::shared_ptr<const ZipEntryIndex> index)
    : m_path(path), m_index(std::move(index)), m_naming(m_index),
      m_view(std::make_unique<ZipStandInView>(m_index, m_naming))
{
}

std::shared_ptr<const ZipArchiveEntries> ZipArchiveEntries::read(const QString& path, ZipError& error, int threads)
{
    auto index = std::make_shared<ZipEntryIndex>();
    switch (index->read(path, threads)) {
    case ZipEntryIndex::Outcome::Read:
        return std::make_shared<const ZipArchiveEntries>(path, std::move(index));
    case ZipEntryIndex::Outcome::NotAnArchive:
        error = ZipError::zip(ZipToolErrorFailedOpenZipFile, QStringLiteral("failed to open zip file"));
        return nullptr;
    case ZipEntryIndex::Outcome::Damaged:
        break;
    }
    error = ZipError::zip(ZipToolErrorFileInfoNotLoadable, QStringLiteral("failed to retrieve info for file"));
    error.damagedEntry = ZipEntryNaming(index).name(index->damagedEntry()).path;
    error.failedEntry = error.damagedEntry;
    return nullptr;
}

std::unique_ptr<ZipReader> ZipArchiveEntries::openReader(const QString& password) const
{
    std::vector<quint32> all(static_cast<size_t>(count()));
    std::iota(all.begin(), all.end(), quint32(0));
    return openReader(password, std::move(all));
}

std::unique_ptr<ZipReader> ZipArchiveEntries::openReader(const QString& password, std::vector<quint32> entries) const
{
    return ZipReader::open(m_path, *m_view, password, std::move(entries));
}

} // namespace wisp::zipsupport
