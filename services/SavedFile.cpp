#include "services/SavedFile.h"

#include <QSaveFile>

bool SavedFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    // Unbuffered: Qt 5.15's QSaveFile loses a failed flush of its buffer at
    // commit(), renames the short file over the old one and says it
    // succeeded (on a full disk the file was left empty). Each write then
    // reaches the system, and its failure is seen before the rename.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
