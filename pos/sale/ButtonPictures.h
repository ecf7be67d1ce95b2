#pragma once
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// Pictures of the article buttons. A picture is looked up as stored in BildPfad (one pair of
// enclosing double quotes removed, trimmed), then below BilderArchiv in the program folder. Pictures
// are decoded scaled to the button and away from the user-interface thread, so a huge file or one
// that is no picture never stalls the sale screen; what cannot be read leaves the button without one.
class ButtonPictures : public QObject {
    Q_OBJECT
public:
    // Pictures are decoded once at this size and drawn smaller where a button is small; the button
    // layout editor scales pictures it brings into BilderArchiv to it.
    static constexpr QSize ButtonBound{128, 96};

    explicit ButtonPictures(QObject* parent = nullptr);
    ~ButtonPictures() override;

    // The file to show for an article, or empty: only when BildAufKasse is 1 and a file exists.
    static QString resolve(int bildAufKasse, const QString& bildPfad);
    // Decodes a picture no larger than bound (aspect kept); a null image when it cannot be read.
    static QImage loadScaled(const QString& file, const QSize& bound);

    // The decoded picture when it is at hand (same file, size and change time), else a null image
    // and a request to decode it; ready() follows.
    QImage request(const QString& file, const QSize& bound);
    // Waits for outstanding decoding (tests and shutdown).
    void waitForDone();

Q_SIGNALS:
    // A requested picture was decoded (image is null when the file could not be read).
    void ready(const QString& file, const QImage& image);

private:
    QString cacheKey(const QString& file, const QSize& bound) const;
    QHash<QString, QImage> m_cache;
    QHash<QString, bool> m_pending;
};
