#include "panelheader.h"

#include <QImage>

std::optional<QVariant> panelHeaderData(int section, Qt::Orientation orientation, int role,
                                        const QString &name, const QString &size, const QString &modified)
{
    switch (role) {
    case Qt::DecorationRole:
        if (section == 0) {
            QImage strip(16, 1, QImage::Format_Mono);
            strip.fill(0);
            strip.setAlphaChannel(strip.createAlphaMask());
            return QVariant(strip);
        }
        break;
    case Qt::TextAlignmentRole:
        return QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::DisplayRole:
        if (orientation != Qt::Horizontal)
            break;
        switch (section) {
        case 0:
            return QVariant(name);
        case 1:
            return QVariant(size);
        case 3:
            return QVariant(modified);
        default:
            return QVariant();
        }
    default:
        break;
    }
    return std::nullopt;
}
