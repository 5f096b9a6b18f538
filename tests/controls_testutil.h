#pragma once
// Helpers of the control tests: a scratch folder that is also restored as the current folder.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for texts and lists of them.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (const QString& text : texts) {
        PrintTo(text, out);
        *out << ' ';
    }
    *out << '}';
}

// A temporary folder; the process's current folder is put back when it goes.
class ScratchFolder {
public:
    ScratchFolder() : m_previous(QDir::currentPath())
    {
        EXPECT_TRUE(m_dir.isValid());
        // The tree and the file list show paths as the file system names them.
        m_path = QDir(m_dir.path()).canonicalPath();
    }
    ~ScratchFolder() { QDir::setCurrent(m_previous); }

    const QString& path() const { return m_path; }
    QString at(const QString& relative) const { return m_path + QLatin1Char('/') + relative; }

    void makeFolder(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(at(relative))); }
    void makeFile(const QString& relative) const
    {
        QFile file(at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
    QString m_path;
};
