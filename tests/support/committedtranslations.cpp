/*
 * Reads a translation file once, in the constructor, into a table keyed by context and source
 * text, which lookups then use without touching the file. Parsing relies on the file's order: a
 * context's name comes before its messages, and a source before its translation.
 */
#include "committedtranslations.h"

#include <QFile>
#include <QXmlStreamReader>

CommittedTranslations::CommittedTranslations(const QString &fileName)
{
    QFile file(QStringLiteral(TOMLIVAR_SOURCE_DIR "/resources/lang/") + fileName);
    // Leaves the table empty, which isValid reports as false.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // A type attribute of whatever value, such as "unfinished", keeps the text out of the
            // table.
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            // The text itself, or the first of its plural forms.
            QString text;
            bool firstForm = true;
            while (!(xml.readNext() == QXmlStreamReader::EndElement &&
                     xml.name() == QLatin1String("translation")) &&
                   !xml.atEnd()) {
                if (xml.isCharacters() && firstForm)
                    text += xml.text();
                else if (xml.isEndElement() && xml.name() == QLatin1String("numerusform"))
                    firstForm = false;
                else if (xml.isStartElement())
                    text.clear();
            }
            // A repeated pair of context and source keeps the last text.
            if (finished && !text.isEmpty())
                m_texts.insert(qMakePair(context, source), text);
        }
    }
}

QString CommittedTranslations::russian(const QString &context, const QString &source) const
{
    // Both strings must match exactly, case included.
    return m_texts.value(qMakePair(context, source));
}
