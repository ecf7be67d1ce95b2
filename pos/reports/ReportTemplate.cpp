/*
 * Loads, checks and renders the till's mustache printout templates. load reads the file below
 * Reports/ and decodes it as UTF-8, falling back to Windows-1252, then strips a byte-order mark
 * and hands the text to fromText. fromText refuses the text with the first fault CheckTemplateText
 * reports. RenderTemplate adds each entry of the text table to the report's data before mstch
 * fills in the template.
 */
#include "ReportTemplate.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include "ReportContext.h"
#include "Texts.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

namespace {
// Counts the newlines before pos to get a 1-based line; a pos just after the first '\n' gives 2.
int lineOf(const QString& text, qsizetype pos) {
    return int(text.left(pos).count(QLatin1Char('\n'))) + 1;
}
} // namespace

// Scans the tags from left to right, keeps a stack of open sections and returns the first fault
// found as a German message.
QString CheckTemplateText(const QString& text) {
    struct Open {
        QString name;
        int line;
    };
    // Sections opened by # or ^, innermost last; a closing tag must match the last entry.
    QList<Open> open;
    qsizetype pos = 0;
    while ((pos = text.indexOf(QLatin1String("{{"), pos)) >= 0) {
        // A triple tag must end in "}}}"; beyond being empty, its contents are not checked.
        const bool triple = text.mid(pos, 3) == QLatin1String("{{{");
        const QString closer = triple ? QStringLiteral("}}}") : QStringLiteral("}}");
        const qsizetype start = pos + (triple ? 3 : 2);
        const qsizetype end = text.indexOf(closer, start);
        const int line = lineOf(text, pos);
        if (end < 0)
            return QStringLiteral("Feld in Zeile %1 ist nicht geschlossen (%2 fehlt)").arg(line).arg(closer);
        const QString tag = text.mid(start, end - start).trimmed();
        // Scanning resumes after the closer, so a tag's contents are never searched again for
        // "{{".
        pos = end + closer.size();
        if (tag.isEmpty()) return QStringLiteral("leeres Feld in Zeile %1").arg(line);
        if (triple) continue;
        const QChar kind = tag.at(0);
        const QString name = tag.mid(1).trimmed();
        // Comment tags are skipped.
        if (kind == QLatin1Char('!')) continue;
        // Delimiter changes and partials are refused here instead of being passed to the renderer.
        if (kind == QLatin1Char('=') || kind == QLatin1Char('>'))
            return QStringLiteral("Zeile %1: \"{{%2}}\" wird nicht unterstützt").arg(line).arg(tag);
        if (kind == QLatin1Char('#') || kind == QLatin1Char('^')) {
            if (name.isEmpty()) return QStringLiteral("Abschnitt ohne Namen in Zeile %1").arg(line);
            open.append({name, line});
        } else if (kind == QLatin1Char('/')) {
            if (open.isEmpty())
                return QStringLiteral("Zeile %1: Abschnitt \"%2\" wird geschlossen, aber nicht geöffnet")
                    .arg(line)
                    .arg(name);
            // For {{#a}}{{#b}}{{/a}}, this reports that section b, with its opening line, is
            // closed with "a".
            if (open.last().name != name)
                return QStringLiteral("Zeile %1: Abschnitt \"%2\" (Zeile %3) wird mit \"%4\" geschlossen")
                    .arg(line)
                    .arg(open.last().name)
                    .arg(open.last().line)
                    .arg(name);
            open.removeLast();
        }
    }
    // Of several unclosed sections, only the innermost is named.
    if (!open.isEmpty())
        return QStringLiteral("Abschnitt \"%1\" aus Zeile %2 wird nicht geschlossen")
            .arg(open.last().name)
            .arg(open.last().line);
    return {};
}

ReportTemplate ReportTemplate::fromText(const QString& text, const QString& name) {
    const QString fault = CheckTemplateText(text);
    if (!fault.isEmpty())
        throw ETestException(QStringLiteral("Reportvorlage fehlerhaft: %1: %2").arg(name, fault));
    // The text is stored as std::string for mstch; the name is kept for messages.
    return ReportTemplate(text.toStdString(), name);
}

ReportTemplate ReportTemplate::load(const QString& fileName) {
    const QString path = ProgramFolder::file(QStringLiteral("Reports/") + fileName);
    QFile file(path);
    if (!file.exists()) throw ETestException(QStringLiteral("Reportvorlage nicht gefunden: ") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETestException(
            QStringLiteral("Reportvorlage kann nicht gelesen werden: %1 (%2)").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Editors on a till may save in UTF-8 or in Windows-1252; both read correctly.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1252("Windows-1252");
        // When the Windows-1252 codec is not available, Latin-1 is used, which maps every byte to
        // a character.
        text = cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
    }
    // A leading byte-order mark is removed so it is not printed as text.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // The full path serves as the name, so a fault message says which file is broken.
    return fromText(text, path);
}

QString RenderTemplate(const ReportTemplate& report, const mstch::map& context) {
    // Every entry of the text table is a field of every template ({{sko_14}}, {{lbl_gesamt_e}}), in the
    // language loaded; where the report's data uses the same name, the data wins.
    mstch::map withTexts = context;
    for (const auto& [key, design] : Texts::designTexts())
        withTexts.emplace(key.toStdString(), Text(Texts::get(key)));
    return QString::fromStdString(mstch::render(report.text(), withTexts));
}
