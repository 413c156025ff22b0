#include "withdrawal/webengine/WithdrawalProtocol.h"

#include <cstring>

namespace tevrok {

// Each field carries the text's UTF-16 code units, so that any text, a lone surrogate
// included, arrives exactly as it was.
QByteArray WithdrawalProtocol::line(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        const QString& field = fields[i];
        line += QByteArray(reinterpret_cast<const char*>(field.utf16()), 2 * field.size()).toPercentEncoding();
    }
    line += '\n';
    return line;
}

QStringList WithdrawalProtocol::fields(const QByteArray& line)
{
    QStringList fields;
    for (const QByteArray& field : line.split('\t')) {
        const QByteArray units = QByteArray::fromPercentEncoding(field);
        QString text(units.size() / 2, Qt::Uninitialized);
        std::memcpy(text.data(), units.constData(), size_t(text.size()) * 2);
        fields.append(text);
    }
    return fields;
}

} // namespace tevrok
