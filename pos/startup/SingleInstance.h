#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

// One till per user: a lock file in the user's runtime folder. The lock of a crashed instance is
// taken over, since its process no longer exists.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name = QStringLiteral("velmora"));
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
