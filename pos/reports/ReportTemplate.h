#pragma once
#include <QString>
#include <string>

// A printout template: an HTML file in the program folder's Reports/ with mustache fields
// ({{Name_AR}}) and sections ({{#reg_qrcode}} … {{/reg_qrcode}}), shown when their data says so.
// Restaurant owners edit these files with a text editor, so a damaged one must say what is wrong
// instead of printing half a receipt.
class ReportTemplate {
public:
    // Reads Reports/<fileName> below the program folder. Throws ETestException naming the file when
    // it is missing, unreadable or broken.
    static ReportTemplate load(const QString& fileName);
    // A template from text (name is used in messages). Throws ETestException when broken.
    static ReportTemplate fromText(const QString& text, const QString& name);

    const QString& name() const { return m_name; }
    const std::string& text() const { return m_text; }

private:
    ReportTemplate(std::string text, QString name) : m_text(std::move(text)), m_name(std::move(name)) {}
    std::string m_text;
    QString m_name;
};

// The structural faults of a mustache text (a field or section not closed, a section closed by
// another name, partials or changed delimiters, which the till does not provide); empty when sound.
QString CheckTemplateText(const QString& text);
