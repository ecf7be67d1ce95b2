#include "DbHelpers.h"
#include "ProgramFolder.h"
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtMath>
#include <cmath>

QString StripQuotes(const QString& s)
{
    QString r = s;
    if (r.startsWith('"')) r.remove(0, 1);
    if (r.endsWith('"')) r.chop(1);
    return r;
}

QString ReplaceAll(const QString& s, const QString& from, const QString& to)
{
    if (from.isEmpty()) return s;
    QString r = s;
    return r.replace(from, to, Qt::CaseSensitive);
}

QString Base64Encode(const QByteArray& data) { return QString::fromLatin1(data.toBase64()); }

QString FindDriveWithFile(const QString& fileName)
{
    for (char c = 'D'; c <= 'Z'; ++c) {
        if (QFileInfo::exists(ProgramFolder::driveFolder(QChar(c)) + fileName)) return QString(QChar(c));
    }
    return {};
}

QString RandomDigits()
{
    QRandomGenerator gen(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch() ^ QRandomGenerator::system()->generate()));
    QString s;
    for (int i = 0; i < 10; ++i) s += QChar('0' + gen.bounded(10));
    return s;
}
