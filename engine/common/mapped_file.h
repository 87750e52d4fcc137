#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace pagrove {

// A file's content mapped read-only into memory, read where it is touched. The file must not
// shrink while it is mapped.
class MappedFile {
public:
    // Fails with "ファイル <path> を開けません。<reason>" or "... を読み込めません。<reason>".
    explicit MappedFile(const QString& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    QByteArrayView bytes() const { return {m_data, m_size}; }

    // The pages wholly before byte offset end, from the one holding offset begin on, leave
    // memory; touched again, they are read again.
    void release(qsizetype begin, qsizetype end);

private:
    QFile m_file;  // unmaps when it closes
    const char* m_data = nullptr;
    qsizetype m_size = 0;
};

}  // namespace pagrove
