#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The header of a panel's four columns, which both panel models show alike: a transparent 16 x 1
// decoration in section 0 (it keeps the header as tall as the rows' icons), left alignment, and the
// horizontal texts of sections 0, 1 and 3, which the models translate in their own contexts. Nothing
// for what the base model answers.
std::optional<QVariant> panelHeaderData(int section, Qt::Orientation orientation, int role,
                                        const QString &name, const QString &size, const QString &modified);
