#include "widgetutils.h"

#include "networkpaths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <cmath>

static void initIconResources()
{
    // The icon lives in a static library: without a reference the linker drops it.
    Q_INIT_RESOURCE(tomlivar_icons);
}

void setAppWindowIcon(QWidget *window)
{
    initIconResources();
    window->setWindowIcon(QIcon(QStringLiteral(":ico/Tomlivar.ico")));
    window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QString nativePathCopy(const QString &path)
{
    QString copy = QDir::toNativeSeparators(path);
    normalizePath(copy);
    return copy;
}

QVariant comboCurrentData(const QComboBox *combo)
{
    if (combo->currentIndex() < 0)
        return QVariant(0);
    return combo->currentData(Qt::UserRole);
}

void selectComboItemByData(QComboBox *combo, const QVariant &value)
{
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        if (data.isValid() && data == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void setChooserButtonPadding(QPushButton *button)
{
    button->setStyleSheet(QStringLiteral("padding-left: 0px; padding-right: 0px;"));
}

void setTextEditAutoHeight(QTextEdit *edit, const QString &text)
{
    edit->setText(text);
    // A text edit that has not been shown yet has not laid its document out.
    QTextDocument *document = edit->document();
    document->setTextWidth(edit->viewport()->width());
    const qreal height = document->size().height();
    edit->setFixedHeight(int(std::lround(height)) + 3);
}

void showInvalidFileNameBox(QWidget *parent, const QString &title, const QString &name,
                            const QString &cannotBeUsed, const QString &hint)
{
    // Rich text: a name may hold "<", ">" or "&".
    const QString text = QStringLiteral("<b>") +
                         QCoreApplication::translate("InvalidFileNameBox", "The name ") + QLatin1Char('"') +
                         name.toHtmlEscaped() + QLatin1Char('"') + cannotBeUsed + QStringLiteral("</b><p>") +
                         hint;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.exec();
}
