/*
 * Finds the picture file for an article button and decodes it scaled to a bound on one background
 * thread, so the UI thread never waits on a decode. request() is called on the object's thread and
 * returns a cached image or starts a decode. A key made of the path, file size, change time and
 * bound identifies each picture. m_pending stops a second decode of the same key. When a decode
 * finishes, a queued call back on the object's thread fills the cache and emits ready(). The
 * destructor waits until the shared pool is drained.
 */
#include "ButtonPictures.h"
#include "DbHelpers.h"
#include "ProgramFolder.h"
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>

namespace {
// Decoded pictures kept at most; a sale screen shows 28 at a time.
constexpr int CacheLimit = 512;

// Function-local static: every ButtonPictures instance shares this pool, so waitForDone() waits
// for the decodes of all of them.
QThreadPool& pool() {
    static QThreadPool p;
    p.setMaxThreadCount(1); // one decoder: the till's other work keeps the remaining cores
    return p;
}
} // namespace

ButtonPictures::ButtonPictures(QObject* parent) : QObject(parent) {}

ButtonPictures::~ButtonPictures() {
    waitForDone();
}

QString ButtonPictures::resolve(int bildAufKasse, const QString& bildPfad) {
    if (bildAufKasse != 1) return {};
    // One pair of enclosing quotes and surrounding blanks go before the lookup, so a stored value
    // like "pics/a.png" (with its quotes) is checked as pics/a.png, first as given, then below
    // BilderArchiv.
    const QString path = toLocalSeparators(StripQuotes(bildPfad).trimmed());
    if (path.isEmpty()) return {};
    if (QFileInfo(path).isFile()) return path;
    const QString archived = ProgramFolder::file(QStringLiteral("BilderArchiv/") + path);
    if (QFileInfo(archived).isFile()) return archived;
    return {};
}

QImage ButtonPictures::loadScaled(const QString& file, const QSize& bound) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling in the reader avoids decoding the full-size pixels. For example, 1000x500 with bound
    // 128x96 is read as 128x64. A picture already inside the bound, or one whose size is unknown,
    // is read unscaled.
    if (size.isValid() && bound.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    QImage image = reader.read(); // null for a file that is no picture or too large to decode
    // Second check for a reader that ignored the scaled size or could not report a size before
    // reading.
    if (!image.isNull() && bound.isValid() &&
        (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString ButtonPictures::cacheKey(const QString& file, const QSize& bound) const {
    const QFileInfo info(file);
    // File size and change time are part of the key, so a replaced or edited file gets a new key
    // and is decoded again.
    return QStringLiteral("%1|%2|%3|%4x%5")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(bound.width())
        .arg(bound.height());
}

QImage ButtonPictures::request(const QString& file, const QSize& bound) {
    if (file.isEmpty()) return {};
    const QString key = cacheKey(file, bound);
    const auto hit = m_cache.constFind(key);
    if (hit != m_cache.constEnd()) return hit.value();
    // A decode for this key is already queued; the caller gets its picture through ready().
    if (m_pending.contains(key)) return {};
    m_pending.insert(key, true);
    pool().start([this, file, bound, key] {
        const QImage image = loadScaled(file, bound);
        QMetaObject::invokeMethod(
            this,
            [this, file, key, image] {
                m_pending.remove(key);
                // At the limit the whole cache is dropped, not a single entry; the next screen
                // refills it.
                if (m_cache.size() >= CacheLimit) m_cache.clear();
                // A null image is cached too, so an unreadable file is not decoded again until its
                // size or change time changes.
                m_cache.insert(key, image);
                Q_EMIT ready(file, image);
            },
            Qt::QueuedConnection);
    });
    return {};
}

void ButtonPictures::waitForDone() {
    pool().waitForDone();
}
