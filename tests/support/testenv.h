#pragma once
// A fresh world for one test: an empty settings store, a temporary work folder, and a program
// folder holding the dictionary, so the windows start as they do beside the real program.

#include <QString>
#include <QTemporaryDir>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class TestEnv {
public:
    // withDictionary: copy the shipped Quillbox.stm into the program folder.
    explicit TestEnv(bool withDictionary = true);
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString root() const { return m_root.path(); }
    QString programFolder() const { return m_root.path() + QStringLiteral("/prog"); }
    QString workFolder() const { return m_root.path() + QStringLiteral("/work"); }
    QString configHome() const { return m_root.path() + QStringLiteral("/config"); }

    // Writes a file (folders created) and returns its full path.
    QString writeFile(const QString& path, const QByteArray& content) const;
    // Writes a settings value as text into the store file directly.
    static void storeValue(const QString& key, const QString& name, const QString& value);

private:
    QTemporaryDir m_root;
    QString m_previousCwd;
    QByteArray m_previousConfigHome;
};
