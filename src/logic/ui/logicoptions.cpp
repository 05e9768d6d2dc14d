/*
 * Passes choices between option lists and combo boxes through the item data, so visible labels are
 * never parsed, and reads typed numbers.
 */
#include "logic/ui/logicoptions.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>

void LogicOptions::fill(QComboBox *box, const Logic::Options &options, const QString &current)
{
    // Refilling can emit currentIndexChanged, so callers with a slot on it need a guard, as
    // OutputSettings has.
    box->clear();
    for (const auto &option : options)
        box->addItem(option.first, option.second);
    box->setCurrentIndex(box->findData(current));
}

QString LogicOptions::keyAt(const QComboBox *box, int index)
{
    return index < 0 ? QString() : box->itemData(index).toString();
}

Logic::TargetId LogicOptions::targetAt(const QComboBox *box, int index)
{
    const QJsonDocument document = QJsonDocument::fromJson(keyAt(box, index).toUtf8());
    return Logic::targetIdFromJson(document.object());
}

bool LogicOptions::readNumber(const QLineEdit *field, int *value)
{
    bool ok = false;
    // " 12 " gives 12, while "12.5" or an empty field leaves the caller's value unchanged.
    const int number = field->text().trimmed().toInt(&ok, 10);
    if (ok)
        *value = number;
    return ok;
}
