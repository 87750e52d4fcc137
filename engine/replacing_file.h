#pragma once

#include <memory>

#include <QString>

class QFileDevice;

namespace pagrove {

// A download target that is written to a temporary file in the same folder and replaces
// the target only on commit(), so a failed transfer never destroys an earlier copy and
// never leaves a partial file. Without commit() the temporary file is removed.
class ReplacingFile {
public:
    // Fails with "ファイル <path> を作成できません。<reason>" when the target cannot be made.
    explicit ReplacingFile(const QString& targetPath);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    QFileDevice& device();
    void commit();

private:
    class Temp;
    QString m_target;
    std::unique_ptr<Temp> m_temp;
    bool m_committed = false;
};

}  // namespace pagrove
