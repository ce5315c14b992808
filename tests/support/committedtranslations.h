#pragma once

#include <QHash>
#include <QPair>
#include <QString>

// The Russian texts as the committed translation files hold them, read straight from the files, so
// that a test compares what a window shows with what the translator wrote rather than with what the
// program's own translator answers.
class CommittedTranslations
{
public:
    // A file below resources/lang, such as "Tomlivar_ru.ts".
    explicit CommittedTranslations(const QString &fileName = QStringLiteral("Tomlivar_ru.ts"));

    bool isValid() const { return !m_texts.isEmpty(); }
    // The finished translation of source in context; empty when there is none. A message with plural
    // forms answers its first form.
    QString russian(const QString &context, const QString &source) const;

private:
    QHash<QPair<QString, QString>, QString> m_texts;
};
