/*
 * Maps a whole file for reading and lets callers drop the parts they have finished with. The
 * mapping lasts as long as the QFile member stays open.
 */
#include "engine/common/mapped_file.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

#include "engine/common/error.h"

namespace pagrove {

MappedFile::MappedFile(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("ファイル %1 を開けません。%2").arg(path, m_file.errorString()));
    const qint64 size = m_file.size();
    // A mapping of length zero is refused by the system, so an empty file keeps the null pointer
    // and size 0, and bytes() is empty.
    if (size == 0) return;
    uchar* data = m_file.map(0, size);
    if (!data) throw Error(QStringLiteral("ファイル %1 を読み込めません。%2").arg(path, m_file.errorString()));
    m_data = reinterpret_cast<const char*>(data);
    m_size = size;
    // Every byte is read: page tables filled in one call cost less than a fault every few pages.
    if (::madvise(data, size_t(size), MADV_POPULATE_READ) != 0) ::madvise(data, size_t(size), MADV_SEQUENTIAL);
}

void MappedFile::release(qsizetype begin, qsizetype end) {
    static const qsizetype pageSize = ::sysconf(_SC_PAGESIZE);
    begin = std::max<qsizetype>(begin, 0) / pageSize * pageSize;
    // Rounding down spares the page that holds end: with 4096-byte pages, release(5000, 10000)
    // drops bytes 4096 to 8191.
    end = std::min(end, m_size) / pageSize * pageSize;
    if (end > begin) ::madvise(const_cast<char*>(m_data) + begin, size_t(end - begin), MADV_DONTNEED);
}

}  // namespace pagrove
