#include "export/ExportCellForm.h"

#include "export/ExportTable.h"
#include "widgets/GridColumnModel.h"

namespace tevrok {

namespace {

// Whole numbers up to this many digits keep every digit in a double, which is what a
// spreadsheet holds.
constexpr qsizetype exactDigits = 15;

bool isPlainDecimal(QStringView text, bool& fraction)
{
    qsizetype digits = 0;
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    fraction = false;
    bool digitsAfterPoint = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++digits;
            digitsAfterPoint = fraction;
        } else if (c == u'.' && !fraction && digits > 0) {
            fraction = true;
        } else {
            return false;
        }
    }
    return digits > 0 && digits <= exactDigits && (!fraction || digitsAfterPoint);
}

} // namespace

QVariant ExportCellForm::value(GridColumn::Form form, const QVariant& stored)
{
    switch (form) {
    case GridColumn::Form::NumberText:
        return number(stored);
    case GridColumn::Form::YesNo:
        // As the grid shows it, whichever type the server gives the flag; no value stays empty.
        return ExportTable::isEmpty(stored) ? stored : QVariant(GridColumnModel::yesNoText(stored));
    case GridColumn::Form::Stored:
        break;
    }
    return stored;
}

QVariant ExportCellForm::number(const QVariant& stored)
{
    if (stored.userType() != QMetaType::QString || stored.isNull())
        return stored;
    const QString text = stored.toString();
    bool fraction = false;
    if (!isPlainDecimal(text, fraction))
        return stored;
    bool ok = false;
    if (fraction) {
        const double number = text.toDouble(&ok);
        return ok ? QVariant(number) : stored;
    }
    const qlonglong number = text.toLongLong(&ok);
    return ok ? QVariant(number) : stored;
}

} // namespace tevrok
